// Compressing one member's data for the archive.
#pragma once

#include "tools/pack/zip_member.h"

namespace zipsetup::pack {

constexpr int kDeflateLevel = 6;

// Fills the member's data, method, level, size and CRC from the
// uncompressed bytes: deflated, or stored when deflating does not make it
// smaller, unless `avoidStoring` (data that must not appear as it is).
void CompressMemberData(ByteSpan uncompressed, bool avoidStoring, ZipMember* member);

}  // namespace zipsetup::pack
