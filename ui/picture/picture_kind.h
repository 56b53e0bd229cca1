// Which decoder a cover picture or icon needs, told by its first bytes.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

enum class PictureKind {
    kNone,    // not a picture the installer shows
    kBitmap,  // Windows bitmap file
    kJpeg,
    kPng,
    kGif,     // first image only
    kIcon,    // icon or cursor file; its large-icon image is shown
    kPcx,
};

// Looks only at the first 8 bytes; fewer than 8 bytes is no picture.
PictureKind RecognisePictureKind(ByteSpan bytes);

}  // namespace zipsetup
