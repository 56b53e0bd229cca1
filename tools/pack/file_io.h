// Reading inputs whole and writing outputs without ever leaving a partial
// file under the final name.
#pragma once

#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "tools/files/file_bytes.h"

namespace zipsetup::pack {

// The whole file; InputError naming `what` (e.g. "--license") when it
// cannot be read.
Bytes ReadWholeFile(const std::filesystem::path& path, const std::string& what);
// The same, read-only and never copied (mapped where the system maps files).
FileView ViewWholeFile(const std::filesystem::path& path, const std::string& what);

// Writes `bytes` to a temporary file in the folder of `path`, then renames
// it to `path`. On any failure the temporary file is removed and
// OutputError is thrown; `path` is then untouched.
void WriteFileAtomically(const std::filesystem::path& path, ByteSpan bytes, bool executable);

}  // namespace zipsetup::pack
