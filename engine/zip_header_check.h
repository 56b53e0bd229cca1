// The quick test of an archive's first bytes before it is opened as a ZIP.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// The file opens for reading, its first 32 bytes can be read, they begin
// with the local file header signature 50 4B 03 04, and the signed 32-bit
// little-endian integer at offset 24 (the first member's uncompressed size's
// upper half and name length) is at least 1.
bool ArchiveHeaderPasses(const Text& archivePath);

}  // namespace zipsetup
