/*
 * Turns one stored icon image, or the image chosen from a whole icon file, into ARGB pixels. A
 * file is first reduced to its large entry, which then takes the same route as a lone image: the
 * PNG signature selects the PNG decoder, and other bytes are read as a DIB. The DIB route decodes
 * the colour rows first and settles transparency afterwards.
 */
#include "ui/picture/icon_decoder.h"

#include "common/byte_reader.h"
#include "ui/picture/dib_image.h"
#include "ui/picture/icon_choice.h"
#include "ui/picture/image_alpha.h"
#include "ui/picture/png_decoder.h"

namespace zipsetup {

namespace {

// Masked pixels (AND bit set) become transparent, the others opaque.
void ApplyAndMask(const DibLayout& layout, ByteSpan mask, RgbaImage* image) {
    const std::uint64_t stride = ComputeDibStride(layout.width, 1);
    for (int row = 0; row < layout.height; ++row) {
        // Output rows run top down, so in a bottom-up image 32 rows high the first stored mask row
        // belongs to y = 31.
        const int y = layout.topDown ? row : layout.height - 1 - row;
        const std::uint8_t* bits = mask.data + stride * row;
        std::uint32_t* line = &image->pixels[static_cast<std::size_t>(y) * layout.width];
        for (int x = 0; x < layout.width; ++x) {
            // The leftmost pixel sits in the highest bit: x = 10 reads byte 1, bit 5.
            const bool masked = (bits[x >> 3] >> (7 - (x & 7))) & 1;
            line[x] = masked ? 0 : (line[x] | 0xFF000000u);
        }
    }
}

bool DecodeIconDib(ByteSpan dib, RgbaImage* out) {
    DibLayout layout;
    if (!ReadDibLayout(dib, DibHeight::kIconHalves, &layout)) return false;
    if (layout.compression != DibCompression::kNone &&
        layout.compression != DibCompression::kBitfields)
        return false;
    const std::uint64_t xorOffset = layout.headerBytes;
    if (!HasBytes(dib, xorOffset, 0)) return false;
    RgbaImage image;
    if (!DecodeDibPixels(layout, dib.Sub(xorOffset, dib.size), true, &image)) return false;

    const bool hasAlpha = layout.bitCount == 32 && !IsAllAlphaZero(image);
    if (!hasAlpha) {
        // The mask follows the padded colour rows directly. At 32 x 32 and 4 bits these take 16 *
        // 32 = 512 bytes, and the mask 4 * 32 = 128.
        const std::uint64_t maskOffset =
            xorOffset + ComputeDibStride(layout.width, layout.bitCount) * layout.height;
        const std::uint64_t maskSize = ComputeDibStride(layout.width, 1) * layout.height;
        if (HasBytes(dib, maskOffset, maskSize)) {
            ApplyAndMask(layout, dib.Sub(maskOffset, maskSize), &image);
        } else if (layout.bitCount == 32) {
            MakeOpaque(&image);  // a 32-bit image may leave out its unused mask
        } else {
            return false;
        }
    }
    *out = std::move(image);
    return true;
}

}  // namespace

bool DecodeIconImage(ByteSpan image, RgbaImage* out) {
    if (HasPngSignature(image)) return DecodePng(image, out);
    return DecodeIconDib(image, out);
}

bool DecodeIconFile(ByteSpan file, RgbaImage* out) {
    const IconChoice choice = ChooseIconImages(file);
    return choice.valid && DecodeIconImage(choice.large.bytes, out);
}

}  // namespace zipsetup
