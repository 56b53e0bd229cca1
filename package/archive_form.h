// The two forms of the archive field: a ZIP archive, or one XZ stream whose
// decompression is the ZIP archive (the solid form, much smaller).
#pragma once

#include <cstring>

#include "common/bytes.h"

namespace zipsetup {

// The XZ stream header's magic bytes; no ZIP archive begins with them.
inline constexpr unsigned char kXzMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};

inline bool IsSolidArchive(ByteSpan archive) {
    return archive.size >= sizeof kXzMagic && std::memcmp(archive.data, kXzMagic, sizeof kXzMagic) == 0;
}

}  // namespace zipsetup
