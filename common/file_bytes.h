// Reading a whole file into memory, for the packaging tool and the
// simulator. (The installer itself reads files only through the platform
// layer.)
#pragma once

#include <cstdint>
#include <filesystem>

#include "common/bytes.h"

namespace zipsetup {

enum class FileReadResult { Read, Missing, Folder, CannotOpen, TooLarge, CannotRead };

// The file's bytes into `bytes`, read at the file's known size straight
// into the result (an input can be most of the memory a run uses). A file
// of more than `maxBytes` bytes is not read.
FileReadResult ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes, Bytes* bytes);

}  // namespace zipsetup
