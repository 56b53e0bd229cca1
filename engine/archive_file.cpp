#include "engine/archive_file.h"

#include <cstring>

#include "platform/platform.h"

namespace zipsetup {

namespace {
// Reads this large or larger skip the windows: member data, which is read
// once, in order.
constexpr std::size_t kDirectReadBytes = 16384;
}  // namespace

ArchiveFile::ArchiveFile(std::FILE* file) : file_(file) {
    // The windows are the buffering; the stream's own buffer would only be
    // thrown away at every seek.
    if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);
}

ArchiveFile::~ArchiveFile() {
    if (file_) std::fclose(file_);
}

std::int64_t ArchiveFile::Size() {
    if (size_ == -2) {
        size_ = -1;
        if (file_ && platform::SeekFile(file_, 0, SEEK_END) == 0) size_ = platform::TellFile(file_);
        filePosition_ = -1;
    }
    return size_;
}

std::size_t ArchiveFile::ReadFromFile(std::int64_t offset, void* into, std::size_t count) {
    if (!file_ || offset < 0) return 0;
    if (filePosition_ != offset) {
        if (platform::SeekFile(file_, offset, SEEK_SET) != 0) {
            filePosition_ = -1;
            failed_ = true;
            return 0;
        }
        filePosition_ = offset;
    }
    const std::size_t got = std::fread(into, 1, count, file_);
    if (got < count && std::ferror(file_)) {
        failed_ = true;
        std::clearerr(file_);
        filePosition_ = -1;
        return got;
    }
    filePosition_ += static_cast<std::int64_t>(got);
    return got;
}

std::size_t ArchiveFile::ReadAt(std::int64_t offset, void* into, std::size_t count) {
    if (count == 0) return 0;
    if (count >= kDirectReadBytes) return ReadFromFile(offset, into, count);
    for (Window& window : windows_) {
        if (window.start >= 0 && offset >= window.start &&
            offset + static_cast<std::int64_t>(count) <= window.start + static_cast<std::int64_t>(window.length)) {
            window.lastUse = ++uses_;
            std::memcpy(into, window.bytes.data() + (offset - window.start), count);
            return count;
        }
    }
    // Not cached: the least recently used window moves here.
    Window& window = windows_[0].lastUse <= windows_[1].lastUse ? windows_[0] : windows_[1];
    window.bytes.resize(kWindowBytes);
    window.start = -1;
    window.length = ReadFromFile(offset, window.bytes.data(), kWindowBytes);
    if (window.length == 0) return 0;
    window.start = offset;
    window.lastUse = ++uses_;
    const std::size_t copied = count < window.length ? count : window.length;
    std::memcpy(into, window.bytes.data(), copied);
    return copied;
}

}  // namespace zipsetup
