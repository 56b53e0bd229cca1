#include "ui/picture/bitmap_file_decoder.h"

#include "common/byte_reader.h"
#include "ui/picture/dib_image.h"
#include "ui/picture/image_alpha.h"

namespace zipsetup {

namespace {

constexpr std::size_t kFileHeaderSize = 14;

}  // namespace

bool DecodeBitmapFile(ByteSpan bytes, RgbaImage* out) {
    if (!HasBytes(bytes, 0, kFileHeaderSize) || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const ByteSpan dib = bytes.Sub(kFileHeaderSize, bytes.size);
    DibLayout layout;
    if (!ReadDibLayout(dib, DibHeight::kWhole, &layout)) return false;

    // The pixel offset is trusted only when it points past the header;
    // otherwise the pixels are taken to follow the colour table.
    std::uint64_t pixelOffset = ReadU32(bytes, 10);
    if (pixelOffset < kFileHeaderSize + layout.headerBytes || pixelOffset > bytes.size)
        pixelOffset = kFileHeaderSize + layout.headerBytes;
    if (pixelOffset > bytes.size) return false;

    // The fourth byte of an uncompressed 32-bit pixel is reserved in a
    // bitmap file; only an alpha mask makes it transparency.
    RgbaImage image;
    if (!DecodeDibPixels(layout, bytes.Sub(pixelOffset, bytes.size), false, &image)) return false;
    if (layout.alphaFromMask && IsAllAlphaZero(image)) MakeOpaque(&image);
    *out = std::move(image);
    return true;
}

}  // namespace zipsetup
