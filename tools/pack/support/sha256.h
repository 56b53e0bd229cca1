// SHA-256, which package managers and stores name files by (the installer's
// InstallerSha256, an installed program's FileSha256, SHA256SUMS).
#pragma once

#include <string>

#include "common/bytes.h"

namespace zipsetup::pack {

// 64 hexadecimal digits, upper case as winget's manifests write them.
std::string Sha256Hex(ByteSpan data);

}  // namespace zipsetup::pack
