// Icon and cursor images as pictures: the image chosen as the large icon,
// with its AND mask (or its alpha channel) made transparency.
#pragma once

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

// One stored image: a DIB whose header height covers the XOR bitmap and the
// 1-bit AND mask, or a PNG. A 32-bit DIB uses its alpha unless it is all 0.
bool DecodeIconImage(ByteSpan image, RgbaImage* out);

// The whole icon or cursor file, shown as its large-icon image.
bool DecodeIconFile(ByteSpan file, RgbaImage* out);

}  // namespace zipsetup
