// The cover picture as the canvas draws it: opaque, its transparent parts
// showing the background colour (the button face).
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

// Blends one 0xAARRGGBB pixel over a 0x00RRGGBB background, per channel
//   alpha/255 * picture + (1 - alpha/255) * background,
// in exact integers rounded to nearest: alpha 0 gives the background and
// alpha 255 the picture exactly. The result is opaque.
std::uint32_t BlendOverBackground(std::uint32_t argb, std::uint32_t backgroundRgb);

// Decodes any picture kind and blends it over the background. False for no
// picture.
bool DecodeCoverPicture(ByteSpan bytes, std::uint32_t backgroundRgb, RgbaImage* out);

}  // namespace zipsetup
