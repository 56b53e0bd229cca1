// The archive file as the extraction reads it: the ZIP reader's many small
// reads of the central directory and local headers, all over the file, and
// the member data read once, in order. Small reads are served from two
// cached windows of the file, so walking the directory and opening each
// member costs no system call per member; member data and other large reads
// go straight from the file into the caller's buffer, after what a window
// already holds of them, with a seek only where the file position is not
// already right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zipsetup {

class ArchiveFile {
public:
    // Takes over `file` (may be null: nothing can be read).
    explicit ArchiveFile(std::FILE* file);
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    bool Usable() const { return file_ != nullptr; }
    // The file's size, or -1 when it cannot be told.
    std::int64_t Size();
    // Up to `count` bytes from `offset`; fewer at the end of the file or
    // after a read error (then Failed() is true).
    std::size_t ReadAt(std::int64_t offset, void* into, std::size_t count);
    // The same for data read once, in order (member data): taken from a
    // window as far as one holds it, never loaded into one, so the windows
    // keep the directory and the headers.
    std::size_t ReadThrough(std::int64_t offset, void* into, std::size_t count);
    bool Failed() const { return failed_; }

    static constexpr std::size_t kWindowBytes = 65536;

private:
    struct Window {
        std::int64_t start = -1;
        std::size_t length = 0;
        std::uint64_t lastUse = 0;
        std::vector<char> bytes;
    };
    std::size_t ReadFromFile(std::int64_t offset, void* into, std::size_t count);

    std::FILE* file_;
    std::int64_t filePosition_ = -1;  // -1: not known
    std::int64_t size_ = -2;          // -2: not asked yet
    bool failed_ = false;
    Window windows_[2];
    std::uint64_t uses_ = 0;
};

}  // namespace zipsetup
