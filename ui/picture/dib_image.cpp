/*
 * Turns a device-independent bitmap in memory into ARGB pixels in two steps. ReadDibLayout parses
 * the header, the colour masks and the palette in the order they are stored and adds up
 * headerBytes on the way. DecodeDibPixels then takes that layout with a separate span of pixel
 * bytes, so the caller decides where the pixels start. Uncompressed and masked rows go through
 * RowUnpacker, run-length data through a moving paint position. The picture size is compared with
 * the amount of data before pixel memory is allocated, and the output argument is written only on
 * success.
 */
#include "ui/picture/dib_image.h"

#include "common/byte_reader.h"
#include "ui/picture/picture_limits.h"

namespace zipsetup {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;

bool IsUncompressedDepth(int bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

// Reads the colour masks: inside headers of 52 bytes and more, otherwise
// right after the 40-byte header.
bool ReadMasks(ByteSpan dib, std::uint32_t headerSize, std::uint32_t compression,
               DibLayout* layout) {
    // This count matters only for masks stored after the header; a header of 52 bytes or more sets
    // its own count below.
    int count = compression == kBiAlphaBitfields ? 4 : 3;
    std::uint64_t at = kInfoHeaderSize;
    if (headerSize < 52) {
        if (!HasBytes(dib, headerSize, 4u * count)) return false;
        at = headerSize;
        // The masks sit between header and palette, so the palette start moves back by 12 or 16
        // bytes.
        layout->headerBytes += 4u * count;
    } else {
        count = headerSize >= 56 ? 4 : 3;  // only the masks the header has room for
    }
    for (int i = 0; i < count; ++i) layout->masks[i] = ReadU32(dib, at + 4u * i);
    // With three masks read, masks[3] still holds the zero from SetDefaultMasks, and the bitmap
    // counts as having no alpha.
    layout->alphaFromMask = layout->masks[3] != 0;
    return true;
}

// Uncompressed 16-bit pixels are unpacked through these masks too, as 5 bits per channel with the
// top bit ignored.
void SetDefaultMasks(DibLayout* layout) {
    if (layout->bitCount == 16) {
        layout->masks[0] = 0x7C00;
        layout->masks[1] = 0x03E0;
        layout->masks[2] = 0x001F;
    } else {
        layout->masks[0] = 0x00FF0000;
        layout->masks[1] = 0x0000FF00;
        layout->masks[2] = 0x000000FF;
    }
    layout->masks[3] = 0;
    layout->alphaFromMask = false;
}

// Expects headerBytes to stand at the first palette entry and leaves it just past the table. For
// high-colour bitmaps that end is not compared with the data here, so it must be checked before
// use as an offset.
bool ReadPalette(ByteSpan dib, std::uint32_t colorsUsed, std::uint64_t entrySize,
                 DibLayout* layout) {
    if (layout->bitCount > 8) {
        // High-colour bitmaps may still carry an (unused) colour table.
        layout->headerBytes += std::uint64_t{colorsUsed} * entrySize;
        return true;
    }
    std::uint32_t full = 1u << layout->bitCount;
    // A 4-bit bitmap with colorsUsed 0 or 20 reads 16 entries, which also keeps the index inside
    // the palette array.
    std::uint32_t count = (colorsUsed == 0 || colorsUsed > full) ? full : colorsUsed;
    if (!HasBytes(dib, layout->headerBytes, std::uint64_t{count} * entrySize)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t at = static_cast<std::size_t>(layout->headerBytes + i * entrySize);
        // Entries are stored blue, green, red; the fourth byte of a 4-byte entry is ignored.
        layout->palette[i] = PackOpaqueRgb(dib[at + 2], dib[at + 1], dib[at]);
    }
    layout->headerBytes += std::uint64_t{count} * entrySize;
    return true;
}

// One colour channel described by a bit mask, scaled to 0..255.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit MaskChannel(std::uint32_t m) : mask(m) {
        // Without a set bit the loop below would never end. For mask 0x03E0 it stops at shift 5,
        // and max becomes 31.
        if (mask == 0) return;
        while (((mask >> shift) & 1u) == 0) ++shift;
        max = mask >> shift;
    }
    std::uint32_t Scale(std::uint32_t value, std::uint32_t absent) const {
        // The caller picks the value for a missing channel: FromMasks passes 255 for alpha, so the
        // pixel is opaque, and 0 for colours.
        if (mask == 0) return absent;
        std::uint64_t v = (value & mask) >> shift;
        // Adding max / 2 rounds to nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The product is
        // 64-bit because a wide mask times 255 overflows 32 bits.
        return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
    }
};

// Keeps a reference to the layout, which must outlive the unpacker. The channels are worked out
// once here rather than for every pixel.
struct RowUnpacker {
    const DibLayout& layout;
    bool alphaByte;
    MaskChannel red, green, blue, alpha;

    RowUnpacker(const DibLayout& l, bool useAlphaByte)
        : layout(l),
          alphaByte(useAlphaByte),
          red(l.masks[0]),
          green(l.masks[1]),
          blue(l.masks[2]),
          alpha(l.masks[3]) {}

    std::uint32_t FromMasks(std::uint32_t value) const {
        return PackArgb(alpha.Scale(value, 0xFF), red.Scale(value, 0), green.Scale(value, 0),
                        blue.Scale(value, 0));
    }

    void Unpack(const std::uint8_t* src, int width, std::uint32_t* dst) const {
        for (int x = 0; x < width; ++x) dst[x] = ReadPixel(src, x);
    }

    std::uint32_t ReadPixel(const std::uint8_t* src, int x) const {
        switch (layout.bitCount) {
            case 1:
                // The leftmost pixel is in the highest bit: x = 10 reads bit 5 of byte 1.
                return layout.palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
            case 4:
                // The even pixel of a pair is in the high four bits.
                return layout.palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
            case 8:
                return layout.palette[src[x]];
            case 16:
                return FromMasks(static_cast<std::uint32_t>(src[2 * x] | (src[2 * x + 1] << 8)));
            case 24:
                return PackOpaqueRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            default: {
                const std::uint8_t* p = src + 4 * x;
                std::uint32_t value = static_cast<std::uint32_t>(p[0]) | (p[1] << 8) |
                                      (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
                // Bit fields take alpha from the masks alone; alphaByte counts only for plain
                // 32-bit pixels.
                if (layout.compression == DibCompression::kBitfields) return FromMasks(value);
                return PackArgb(alphaByte ? p[3] : 0xFF, p[2], p[1], p[0]);
            }
        }
    }
};

bool DecodeUncompressed(const DibLayout& layout, ByteSpan pixels, bool alphaByte,
                        RgbaImage* out) {
    const std::int64_t width = layout.width, height = layout.height;
    const std::uint64_t stride = ComputeDibStride(width, layout.bitCount);
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * layout.bitCount + 7) / 8;
    // The last row may lack its padding: two rows of three 24-bit pixels have a stride of 12 but
    // need only 12 + 9 = 21 bytes.
    if (!HasBytes(pixels, 0, stride * (height - 1) + rowBytes)) return false;

    RgbaImage image;
    image.width = layout.width;
    image.height = layout.height;
    image.pixels.resize(static_cast<std::size_t>(width * height));
    RowUnpacker unpacker(layout, alphaByte);
    for (std::int64_t row = 0; row < height; ++row) {
        // Image rows run top to bottom, so the first stored row of a bottom-up bitmap goes to the
        // last image row.
        std::int64_t y = layout.topDown ? row : height - 1 - row;
        unpacker.Unpack(pixels.data + stride * row, layout.width, &image.pixels[y * width]);
    }
    *out = std::move(image);
    return true;
}

// Run-length encoded 8- or 4-bit bitmaps, always stored bottom-up. The
// stream ending without an end-of-bitmap code ends the picture there.
bool DecodeRunLength(const DibLayout& layout, ByteSpan data, RgbaImage* out) {
    const std::int64_t width = layout.width, height = layout.height;
    // Two bytes paint at most 255 pixels; a larger picture from fewer bytes
    // is a forged header, not a picture.
    if (static_cast<std::uint64_t>(width * height) > data.size * std::uint64_t{128} + 255)
        return false;
    const bool fourBit = layout.compression == DibCompression::kRle4;

    RgbaImage image;
    image.width = layout.width;
    image.height = layout.height;
    image.pixels.assign(static_cast<std::size_t>(width * height), 0);
    std::int64_t x = 0, y = 0;  // y counts rows from the bottom
    // Painting outside the picture is dropped, yet x still advances, so a run keeps its place in
    // the data and does not wrap to the next row.
    auto paint = [&](std::uint32_t index) {
        if (x < width && y < height) image.pixels[(height - 1 - y) * width + x] = layout.palette[index];
        ++x;
    };

    std::size_t pos = 0;
    while (HasBytes(data, pos, 2) && y < height) {
        const std::uint8_t count = data[pos], code = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // A run repeats one byte. In 4-bit data its two halves alternate: count 5 with code
            // 0x12 paints 1, 2, 1, 2, 1.
            for (int i = 0; i < count && x < width; ++i)
                paint(fourBit ? ((i & 1) ? (code & 0x0F) : (code >> 4)) : code);
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            break;
        } else if (code == 2) {
            // This code moves the position right and up by two byte offsets; the pixels passed
            // over stay transparent.
            if (!HasBytes(data, pos, 2)) return false;
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {
            // Here code counts literal pixels. Five 4-bit pixels take 3 bytes, and pos then moves
            // on by 4.
            const std::size_t bytes = fourBit ? (code + 1u) / 2 : code;
            if (!HasBytes(data, pos, bytes)) return false;
            for (int i = 0; i < code; ++i) {
                const std::uint8_t b = data[pos + (fourBit ? i / 2 : i)];
                paint(fourBit ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            pos += (bytes + 1) & ~std::size_t{1};  // absolute runs are padded to 16 bits
        }
    }
    *out = std::move(image);
    return true;
}

}  // namespace

// Rows are padded to 4 bytes: three 24-bit pixels are 72 bits, which rounds up to 96 bits or 12
// bytes.
std::uint64_t ComputeDibStride(std::int64_t width, int bitCount) {
    return ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
}

bool ReadDibLayout(ByteSpan dib, DibHeight heightKind, DibLayout* layout) {
    if (!HasBytes(dib, 0, 4)) return false;
    const std::uint32_t headerSize = ReadU32(dib, 0);
    DibLayout l;
    l.palette.fill(PackOpaqueRgb(0, 0, 0));  // indices past the colour table show black
    std::int64_t width = 0, height = 0;
    std::uint32_t compression = kBiRgb, colorsUsed = 0;
    std::uint64_t entrySize = 4;
    // The 12-byte header has unsigned 16-bit sizes and 3-byte palette entries, and no compression
    // or colour count fields, so those keep their defaults.
    if (headerSize == kCoreHeaderSize) {
        if (!HasBytes(dib, 0, kCoreHeaderSize)) return false;
        width = ReadU16(dib, 4);
        height = ReadU16(dib, 6);
        l.bitCount = ReadU16(dib, 10);
        entrySize = 3;
    } else if (headerSize >= kInfoHeaderSize) {
        if (!HasBytes(dib, 0, headerSize)) return false;
        width = ReadS32(dib, 4);
        height = ReadS32(dib, 8);
        l.bitCount = ReadU16(dib, 14);
        compression = ReadU32(dib, 16);
        colorsUsed = ReadU32(dib, 32);
    } else {
        return false;
    }
    l.headerBytes = headerSize;
    if (height < 0) {
        l.topDown = true;
        // The height is held in 64 bits, so even the lowest 32-bit value can be negated.
        height = -height;
    }
    // Halving comes before the limit check, so the limit applies to the image alone: a stored
    // height of 64 means 32 rows.
    if (heightKind == DibHeight::kIconHalves) height /= 2;
    if (!IsPictureSizeAllowed(width, height)) return false;
    l.width = static_cast<int>(width);
    l.height = static_cast<int>(height);

    // Must come before ReadMasks, which may replace only the three colour masks.
    SetDefaultMasks(&l);
    switch (compression) {
        case kBiRgb:
            if (!IsUncompressedDepth(l.bitCount)) return false;
            break;
        case kBiRle8:
        case kBiRle4:
            // Run-length data is accepted only bottom-up and at its own depth; DecodeRunLength
            // relies on both.
            if (l.topDown || l.bitCount != (compression == kBiRle8 ? 8 : 4)) return false;
            l.compression = compression == kBiRle8 ? DibCompression::kRle8 : DibCompression::kRle4;
            break;
        case kBiBitfields:
        case kBiAlphaBitfields:
            if (l.bitCount != 16 && l.bitCount != 32) return false;
            l.compression = DibCompression::kBitfields;
            if (!ReadMasks(dib, headerSize, compression, &l)) return false;
            break;
        default:
            return false;
    }
    // Must follow ReadMasks, since masks stored after the header shift the palette.
    if (!ReadPalette(dib, colorsUsed, entrySize, &l)) return false;
    *layout = l;
    return true;
}

bool DecodeDibPixels(const DibLayout& layout, ByteSpan pixels, bool alphaByte, RgbaImage* out) {
    // A layout can be filled or changed by its caller, so the size is checked again before the
    // decoders multiply width by height.
    if (!IsPictureSizeAllowed(layout.width, layout.height)) return false;
    if (layout.compression == DibCompression::kRle8 || layout.compression == DibCompression::kRle4)
        return DecodeRunLength(layout, pixels, out);
    return DecodeUncompressed(layout, pixels, alphaByte, out);
}

}  // namespace zipsetup
