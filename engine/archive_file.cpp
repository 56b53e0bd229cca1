#include "engine/archive_file.h"

#include <cstring>

#include "platform/platform.h"

namespace zipsetup {

namespace {
// Reads this large or larger are not worth a window of their own.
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

std::size_t ArchiveFile::ReadThrough(std::int64_t offset, void* into, std::size_t count) {
    if (count == 0) return 0;
    auto* out = static_cast<char*>(into);
    std::size_t copied = 0;
    // What a window already holds of the start is copied; the file then goes
    // on from the window's end, where its position already stands.
    for (const Window& window : windows_) {
        const std::int64_t end = window.start + static_cast<std::int64_t>(window.length);
        if (window.start >= 0 && offset >= window.start && offset < end) {
            const auto held = static_cast<std::size_t>(end - offset);
            copied = count < held ? count : held;
            std::memcpy(out, window.bytes.data() + (offset - window.start), copied);
            break;
        }
    }
    if (copied == count) return count;
    return copied + ReadFromFile(offset + static_cast<std::int64_t>(copied), out + copied, count - copied);
}

std::size_t ArchiveFile::ReadAt(std::int64_t offset, void* into, std::size_t count) {
    if (count == 0) return 0;
    for (Window& window : windows_) {
        if (window.start >= 0 && offset >= window.start &&
            offset + static_cast<std::int64_t>(count) <= window.start + static_cast<std::int64_t>(window.length)) {
            window.lastUse = ++uses_;
            std::memcpy(into, window.bytes.data() + (offset - window.start), count);
            return count;
        }
    }
    if (count >= kDirectReadBytes) return ReadThrough(offset, into, count);
    // Not cached: the least recently used window moves here. Near the end of
    // the file it ends at the end, so the reader's backward search for the
    // end records stays inside it.
    Window& window = windows_[0].lastUse <= windows_[1].lastUse ? windows_[0] : windows_[1];
    std::int64_t start = offset;
    if (size_ >= 0 && offset < size_ && offset + static_cast<std::int64_t>(kWindowBytes) > size_) {
        start = size_ > static_cast<std::int64_t>(kWindowBytes) ? size_ - static_cast<std::int64_t>(kWindowBytes) : 0;
    }
    window.bytes.resize(kWindowBytes);
    window.start = -1;
    window.length = ReadFromFile(start, window.bytes.data(), kWindowBytes);
    if (window.length == 0) return 0;
    window.start = start;
    window.lastUse = ++uses_;
    const std::int64_t end = start + static_cast<std::int64_t>(window.length);
    if (offset >= end) return 0;
    const auto held = static_cast<std::size_t>(end - offset);
    const std::size_t copied = count < held ? count : held;
    std::memcpy(into, window.bytes.data() + (offset - start), copied);
    return copied;
}

}  // namespace zipsetup
