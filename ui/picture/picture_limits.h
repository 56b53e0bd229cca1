// Bounds on decoded pictures. Picture bytes come from the package and may be
// damaged or forged, so no header may make a decoder allocate beyond these.
#pragma once

#include <cstdint>

namespace zipsetup {

// Largest width or height accepted, in pixels.
constexpr std::int64_t kMaxPictureSide = 16384;
// Largest pixel count accepted (a 256 MiB image): a 32-bit installer cannot
// hold a full 16384 x 16384 picture beside its package anyway.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{64} * 1024 * 1024;

inline bool IsPictureSizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

}  // namespace zipsetup
