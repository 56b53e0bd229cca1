/*
 * Flattens a decoded picture onto a solid background: DecodeCoverPicture decodes the bytes, passes
 * the pixels one by one through BlendOverBackground and hands the result over only on success.
 */
#include "ui/picture/cover_picture.h"

#include "ui/picture/picture_decoder.h"

namespace zipsetup {

std::uint32_t BlendOverBackground(std::uint32_t argb, std::uint32_t backgroundRgb) {
    const std::uint32_t alpha = ExtractAlpha(argb);
    std::uint32_t result = 0xFF000000u;
    // Shifts 0, 8 and 16 visit blue, green and red. Alpha 128 with picture 255 over background 0
    // gives (32640 + 127) / 255 = 128.
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t picture = (argb >> shift) & 0xFF;
        const std::uint32_t background = (backgroundRgb >> shift) & 0xFF;
        // The numerator over 255 never ends in exactly one half, so +127
        // rounds to nearest.
        const std::uint32_t channel = (alpha * picture + (255 - alpha) * background + 127) / 255;
        result |= channel << shift;
    }
    return result;
}

bool DecodeCoverPicture(ByteSpan bytes, std::uint32_t backgroundRgb, RgbaImage* out) {
    RgbaImage image;
    if (!DecodePicture(bytes, &image)) return false;
    for (std::uint32_t& pixel : image.pixels) pixel = BlendOverBackground(pixel, backgroundRgb);
    *out = std::move(image);
    return true;
}

}  // namespace zipsetup
