// Reading inputs whole and writing outputs without ever leaving a partial
// file under the final name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "tools/files/file_bytes.h"

namespace zipsetup::pack {

// Inputs held in memory and put into a package as they are stay within what
// a 32-bit image holds.
constexpr std::uint64_t kLargestInput = 0x7FFFFFFF;
// A file of software in the solid form goes into the package only
// compressed, so it may be as large as memory allows.
constexpr std::uint64_t kLargestSolidInput = ~0ull;

// The whole file; InputError naming `what` (e.g. "--license") when it
// cannot be read or is above `largest` bytes (or what memory holds).
Bytes ReadWholeFile(const std::filesystem::path& path, const std::string& what,
                    std::uint64_t largest = kLargestInput);
// The same, read-only and never copied (mapped where the system maps files).
FileView ViewWholeFile(const std::filesystem::path& path, const std::string& what);

// Writes `bytes` to a temporary file in the folder of `path`, then renames
// it to `path`. On any failure the temporary file is removed and
// OutputError is thrown; `path` is then untouched.
void WriteFileAtomically(const std::filesystem::path& path, ByteSpan bytes, bool executable);

}  // namespace zipsetup::pack
