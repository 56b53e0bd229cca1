// PNG pictures of any colour type and depth, converted to 8-bit ARGB with
// their transparency kept.
#pragma once

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

bool DecodePng(ByteSpan bytes, RgbaImage* out);

}  // namespace zipsetup

namespace zipsetup {

// The full 8-byte PNG signature (icon entries are told apart by it).
inline bool HasPngSignature(ByteSpan bytes) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (bytes[i] != kSignature[i]) return false;
    return true;
}

}  // namespace zipsetup
