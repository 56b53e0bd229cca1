// JPEG pictures: colour, greyscale and CMYK (including inverted Adobe CMYK).
#pragma once

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

bool DecodeJpeg(ByteSpan bytes, RgbaImage* out);

}  // namespace zipsetup
