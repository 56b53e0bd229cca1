// Alpha-channel checks shared by the decoders of formats whose alpha byte
// is often left zero by programs that did not mean it as transparency.
#pragma once

#include <algorithm>

#include "ui/picture/rgba_image.h"

namespace zipsetup {

inline bool IsAllAlphaZero(const RgbaImage& image) {
    return std::all_of(image.pixels.begin(), image.pixels.end(),
                       [](std::uint32_t p) { return ExtractAlpha(p) == 0; });
}

inline void MakeOpaque(RgbaImage* image) {
    for (std::uint32_t& p : image->pixels) p |= 0xFF000000u;
}

}  // namespace zipsetup
