// Device-independent bitmaps: the pixel data of bitmap files and of the
// classic (non-PNG) images inside icon and cursor files.
#pragma once

#include <array>
#include <cstdint>

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {

enum class DibCompression { kNone, kBitfields, kRle8, kRle4 };

// What the info header (plus its colour masks and palette) says.
struct DibLayout {
    int width = 0;
    int height = 0;        // rows of the image (for icons: the XOR bitmap only)
    bool topDown = false;  // first stored row is the top row
    int bitCount = 0;
    DibCompression compression = DibCompression::kNone;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    bool alphaFromMask = false;             // the masks define an alpha channel
    std::array<std::uint32_t, 256> palette{};  // opaque ARGB, unused entries black
    std::uint64_t headerBytes = 0;  // header + masks + palette: where an icon's pixels start
};

// Whether the stored height counts one bitmap or an icon's XOR bitmap plus
// its AND mask, which share one header of twice the image height.
enum class DibHeight { kWhole, kIconHalves };

// Reads the header at the start of dib. False for anything not supported or
// not fully present, and for sizes beyond the picture limits.
bool ReadDibLayout(ByteSpan dib, DibHeight heightKind, DibLayout* layout);

// Row stride in bytes of an uncompressed bitmap of this width and depth.
std::uint64_t ComputeDibStride(std::int64_t width, int bitCount);

// Unpacks the pixels. A 32-bit uncompressed bitmap takes its alpha from the
// fourth byte when alphaByte is set, and is opaque otherwise. Pixels an RLE
// bitmap leaves unpainted are transparent.
bool DecodeDibPixels(const DibLayout& layout, ByteSpan pixels, bool alphaByte, RgbaImage* out);

}  // namespace zipsetup
