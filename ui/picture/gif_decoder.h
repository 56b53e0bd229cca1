// GIF pictures, shown still: the first image of the stream with its
// transparent colour, placed at its offset on the logical screen. Screen
// pixels the image does not cover are transparent.
#pragma once

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

bool DecodeGif(ByteSpan bytes, RgbaImage* out);

}  // namespace zipsetup
