// Any picture the installer shows, decoded with its transparency kept.
#pragma once

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

// Recognises the kind from the first bytes and decodes it. False ("no
// picture") for an unknown kind or bytes that cannot be decoded.
bool DecodePicture(ByteSpan bytes, RgbaImage* out);

}  // namespace zipsetup
