/*
 * Loads a whole file in one read, with the size found at opening checked against the limit before
 * any memory is taken; on every failure the result is left empty.
 */
#include "common/file_bytes.h"

#include <algorithm>
#include <fstream>

namespace zipsetup {

FileReadResult ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, Bytes* bytes) {
    bytes->clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return FileReadResult::Missing;
    if (std::filesystem::is_directory(path, ec)) return FileReadResult::Folder;
    // Opening at the end makes tellg give the size, so the seek back must come before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return FileReadResult::CannotOpen;
    const std::streamoff size = in.tellg();
    if (size < 0) return FileReadResult::CannotRead;
    if (static_cast<std::uint64_t>(size) > std::min<std::uint64_t>(maxBytes, bytes->max_size())) {
        return FileReadResult::TooLarge;
    }
    if (size > 0) {
        bytes->resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(&(*bytes)[0], static_cast<std::streamsize>(size));
        if (!in) {
            bytes->clear();
            return FileReadResult::CannotRead;
        }
    }
    return FileReadResult::Read;
}

}  // namespace zipsetup
