/*
 * Loads a whole regular file into a caller's byte buffer or into a FileView, which owns either a
 * memory mapping or a heap buffer. Both ways check the kind of path first, then hold the size
 * against the limit, before taking memory for the contents. OpenForWholeRead does this for stream
 * reads, and the POSIX view takes the same steps around a file descriptor. The output is emptied
 * at the start and stays empty on any result but Read, so Read with no bytes means an empty file.
 */
#include "tools/files/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zipsetup {

namespace {

// Missing, Folder, NotAFile or Read (the path names a regular file, through
// any links).
FileReadResult CheckPath(const std::filesystem::path& path) {
    std::error_code ec;
    // The error code overload does not throw on a failed query. A status of type none also fails
    // exists(), so such a failure is reported as Missing.
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return FileReadResult::Missing;
    if (std::filesystem::is_directory(status)) return FileReadResult::Folder;
    if (!std::filesystem::is_regular_file(status)) return FileReadResult::NotAFile;
    return FileReadResult::Read;
}

bool TooLarge(std::uint64_t size, std::uint64_t maxBytes) {
    // The second bound keeps later casts to size_t and streamsize in range whatever limit the
    // caller gives. With maxBytes 100 a file of 100 bytes passes and one of 101 does not; where
    // size_t has 32 bits the cap is 0x7FFFFFFF.
    return size > std::min<std::uint64_t>(maxBytes, std::numeric_limits<std::size_t>::max() / 2);
}

// Opens the file for one whole read, positioned at its start: its size, or
// why it cannot be read.
FileReadResult OpenForWholeRead(const std::filesystem::path& path, std::uint64_t maxBytes, std::ifstream* in,
                                std::uint64_t* size) {
    const FileReadResult checked = CheckPath(path);
    if (checked != FileReadResult::Read) return checked;
    // Opening at the end lets tellg() give the size from the same open file that is then read.
    in->open(path, std::ios::binary | std::ios::ate);
    if (!*in) return FileReadResult::CannotOpen;
    const std::streamoff end = in->tellg();
    if (end < 0) return FileReadResult::CannotRead;
    *size = static_cast<std::uint64_t>(end);
    if (TooLarge(*size, maxBytes)) return FileReadResult::TooLarge;
    in->seekg(0, std::ios::beg);
    return FileReadResult::Read;
}

}  // namespace

FileReadResult ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, Bytes* bytes) {
    bytes->clear();
    std::ifstream in;
    std::uint64_t size = 0;
    const FileReadResult opened = OpenForWholeRead(path, maxBytes, &in, &size);
    if (opened != FileReadResult::Read) return opened;
    if (size > 0) {
        bytes->resize(static_cast<std::size_t>(size));
        in.read(&(*bytes)[0], static_cast<std::streamsize>(size));
        // A file that shrank after it was measured gives a short read, which sets the fail state;
        // the partly filled buffer is dropped.
        if (!in) {
            bytes->clear();
            return FileReadResult::CannotRead;
        }
    }
    return FileReadResult::Read;
}

// The member initialisers have already made this view empty, so the Release() inside the
// assignment finds nothing to free.
FileView::FileView(FileView&& other) noexcept { *this = std::move(other); }

FileView& FileView::operator=(FileView&& other) noexcept {
    if (this != &other) {
        Release();
        // The source must end up empty, or both destructors would unmap the same range. A heap
        // buffer keeps its address when buffer_ moves, so the copied pointer stays valid.
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

FileView::~FileView() { Release(); }

void FileView::Release() {
#ifndef _WIN32
    // Unmapping needs the address and length, so it comes before the fields are reset. Calling
    // Release() again does nothing, as mapped_ is then false.
    if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
#endif
    buffer_.reset();
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

#ifndef _WIN32

FileReadResult ViewFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, FileView* view) {
    view->Release();
    const FileReadResult checked = CheckPath(path);
    if (checked != FileReadResult::Read) return checked;
    // CheckPath has to come before this, as opening a FIFO for reading can block until a writer
    // appears.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileReadResult::CannotOpen;
    struct stat info;
    FileReadResult result = FileReadResult::Read;
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        result = FileReadResult::CannotRead;
    } else if (TooLarge(static_cast<std::uint64_t>(info.st_size), maxBytes)) {
        result = FileReadResult::TooLarge;
    } else if (info.st_size > 0) {
        const std::size_t size = static_cast<std::size_t>(info.st_size);
        // mmap refuses a length of zero, so an empty file skips this branch and returns Read with
        // an empty view. The mapping outlives the descriptor, which is closed on every way out
        // from here.
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            result = FileReadResult::CannotRead;
        } else {
            view->data_ = static_cast<const std::uint8_t*>(mapped);
            view->size_ = size;
            view->mapped_ = true;
        }
    }
    ::close(fd);
    return result;
}

#else

FileReadResult ViewFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, FileView* view) {
    view->Release();
    std::ifstream in;
    std::uint64_t size = 0;
    const FileReadResult opened = OpenForWholeRead(path, maxBytes, &in, &size);
    if (opened != FileReadResult::Read || size == 0) return opened;
    // new[] of a plain byte array leaves it uncleared: the read is its only pass.
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[static_cast<std::size_t>(size)]);
    in.read(reinterpret_cast<char*>(buffer.get()), static_cast<std::streamsize>(size));
    if (!in) return FileReadResult::CannotRead;
    // The pointer is taken before the move, which leaves the local unique_ptr null.
    view->data_ = buffer.get();
    view->size_ = static_cast<std::size_t>(size);
    view->buffer_ = std::move(buffer);
    return FileReadResult::Read;
}

#endif

}  // namespace zipsetup
