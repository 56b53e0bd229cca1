// Windows bitmap files ("BM"): 1/4/8/16/24/32 bits per pixel, uncompressed,
// bit fields or RLE, bottom-up or top-down.
#pragma once

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

// False when the bytes are not a bitmap file this decoder can show in full.
bool DecodeBitmapFile(ByteSpan bytes, RgbaImage* out);

}  // namespace zipsetup
