// PCX pictures: 8-bit with the 256-colour palette at the end of the file,
// 24-bit as three 8-bit planes, monochrome (1 bit, 1 plane), and 16 colours
// as 4 bits in 1 plane or 1 bit in 4 planes using the header palette.
#pragma once

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

bool DecodePcx(ByteSpan bytes, RgbaImage* out);

}  // namespace zipsetup
