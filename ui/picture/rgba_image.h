// A decoded picture in the one pixel layout the installer window draws.
#pragma once

#include <cstdint>
#include <vector>

namespace zipsetup {

// Row-major, top row first; each pixel is 0xAARRGGBB (alpha 0 = transparent).
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

inline std::uint32_t PackArgb(std::uint32_t alpha, std::uint32_t red, std::uint32_t green,
                              std::uint32_t blue) {
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

inline std::uint32_t PackOpaqueRgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return PackArgb(0xFF, red, green, blue);
}

inline std::uint32_t ExtractAlpha(std::uint32_t argb) { return argb >> 24; }

}  // namespace zipsetup
