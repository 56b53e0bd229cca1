// Reading a whole file into memory, for the packaging tool and the
// simulator. (The installer itself reads files only through the platform
// layer.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "common/bytes.h"

namespace zipsetup {

// NotAFile: something other than a regular file (a FIFO, a device, a
// socket), which is never read: it could block or read as empty.
enum class FileReadResult { Read, Missing, Folder, NotAFile, CannotOpen, TooLarge, CannotRead };

// The file's bytes into `bytes`, read at the file's known size straight
// into the result (an input can be most of the memory a run uses). A file
// of more than `maxBytes` bytes is not read.
FileReadResult ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, Bytes* bytes);

// A whole file's bytes, read-only and never copied: mapped into memory where
// the system maps files (POSIX), else read once into a buffer of the file's
// size that is not cleared first. The bytes live as long as the view.
class FileView {
public:
    FileView() = default;
    FileView(FileView&& other) noexcept;
    FileView& operator=(FileView&& other) noexcept;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView();

    ByteSpan bytes() const { return ByteSpan(data_, size_); }

private:
    friend FileReadResult ViewFileBytes(const std::filesystem::path&, std::uint64_t, FileView*);
    void Release();

    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

// As ReadFileBytes, into a view (emptied first).
FileReadResult ViewFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, FileView* view);

}  // namespace zipsetup
