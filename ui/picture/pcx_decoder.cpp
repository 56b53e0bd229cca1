/*
 * Decodes PCX bytes into opaque ARGB pixels. The header is checked first and reduced to a layout,
 * which then steers both the palette set-up and the pixel lookup. All scan lines are unpacked into
 * one buffer before the first pixel is read, each line holding its colour planes one after
 * another. The later steps index without bounds checks of their own, so they rely on the header
 * check having passed.
 */
#include "ui/picture/pcx_decoder.h"

#include <array>
#include <new>
#include <vector>

#include "common/byte_reader.h"
#include "ui/picture/picture_limits.h"

namespace zipsetup {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kTailPaletteSize = 1 + 768;  // 0x0C marker, then 256 RGB triples
constexpr std::uint8_t kTailPaletteMarker = 0x0C;
// A run of two bytes gives at most 63 bytes of scan lines.
constexpr std::uint64_t kMaxRunExpansion = 32;

enum class PcxLayout { kIndexed8, kTrueColour, kMonochrome, kIndexed4, kPlanar16 };

struct PcxHeader {
    int version = 0;
    int width = 0, height = 0;
    int bitsPerPixel = 0, planes = 0;
    // Length of one plane's part of a line; it may exceed what the width needs, because writers
    // pad lines.
    std::size_t bytesPerLine = 0;
    PcxLayout layout = PcxLayout::kIndexed8;
};

// Version 3 files carry no header palette; the standard 16 colours apply.
const std::uint32_t kDefaultSixteen[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

bool ReadHeader(ByteSpan bytes, PcxHeader* header) {
    if (!HasBytes(bytes, 0, kHeaderSize) || bytes[0] != 0x0A || bytes[2] != 1) return false;
    PcxHeader h;
    h.version = bytes[1];
    h.bitsPerPixel = bytes[3];
    // The header stores inclusive corners, hence the + 1: 0 to 639 is 640 pixels. Signed 64-bit
    // arithmetic lets swapped corners come out as zero or negative, which the size check refuses.
    const std::int64_t width = std::int64_t{ReadU16(bytes, 8)} - ReadU16(bytes, 4) + 1;
    const std::int64_t height = std::int64_t{ReadU16(bytes, 10)} - ReadU16(bytes, 6) + 1;
    if (!IsPictureSizeAllowed(width, height)) return false;
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);
    h.planes = bytes[65];
    h.bytesPerLine = ReadU16(bytes, 66);

    std::uint64_t neededBytesPerLine = 0;
    if (h.bitsPerPixel == 8 && h.planes == 1) {
        h.layout = PcxLayout::kIndexed8;
        neededBytesPerLine = h.width;
    } else if (h.bitsPerPixel == 8 && h.planes == 3) {
        h.layout = PcxLayout::kTrueColour;
        neededBytesPerLine = h.width;
    } else if (h.bitsPerPixel == 1 && h.planes == 1) {
        h.layout = PcxLayout::kMonochrome;
        neededBytesPerLine = (h.width + 7) / 8;
    } else if (h.bitsPerPixel == 4 && h.planes == 1) {
        h.layout = PcxLayout::kIndexed4;
        neededBytesPerLine = (h.width + 1) / 2;
    } else if (h.bitsPerPixel == 1 && h.planes == 4) {
        h.layout = PcxLayout::kPlanar16;
        neededBytesPerLine = (h.width + 7) / 8;
    } else {
        return false;
    }
    // Padding is accepted, but a shorter line is not: ReadPixel would run into the next plane or
    // past the buffer. A 1-bit picture 10 pixels wide needs (10 + 7) / 8 = 2 bytes.
    if (h.bytesPerLine < neededBytesPerLine) return false;
    *header = h;
    return true;
}

// Fills the colours that ReadPixel looks up by index. True colour passes through as well, but its
// pixels never consult the palette.
void ReadPalette(ByteSpan bytes, const PcxHeader& header, std::array<std::uint32_t, 256>* palette) {
    palette->fill(PackOpaqueRgb(0, 0, 0));
    if (header.layout == PcxLayout::kIndexed8) {
        // Without the palette at the end the indices are taken as grey levels.
        const bool tail = bytes.size >= kHeaderSize + kTailPaletteSize &&
                          bytes[bytes.size - kTailPaletteSize] == kTailPaletteMarker;
        for (int i = 0; i < 256; ++i) {
            if (!tail) {
                (*palette)[i] = PackOpaqueRgb(i, i, i);
                continue;
            }
            // The triples are the last 768 bytes of the file, so entry 255 starts at size - 3.
            const std::size_t at = bytes.size - 768 + 3 * i;
            (*palette)[i] = PackOpaqueRgb(bytes[at], bytes[at + 1], bytes[at + 2]);
        }
    } else if (header.layout == PcxLayout::kMonochrome) {
        (*palette)[0] = PackOpaqueRgb(0, 0, 0);
        (*palette)[1] = PackOpaqueRgb(0xFF, 0xFF, 0xFF);
    } else if (header.version == 3) {
        for (int i = 0; i < 16; ++i) (*palette)[i] = 0xFF000000u | kDefaultSixteen[i];
    } else {
        // The header palette occupies bytes 16 to 63, which ReadHeader has already found to be
        // present.
        for (int i = 0; i < 16; ++i)
            (*palette)[i] = PackOpaqueRgb(bytes[16 + 3 * i], bytes[17 + 3 * i], bytes[18 + 3 * i]);
    }
}

// Run-length decoding of all scan lines as one stream: some writers let a
// run carry on into the next line.
bool DecodeScanLines(ByteSpan data, std::size_t total, std::vector<std::uint8_t>* out) {
    out->assign(total, 0);
    std::size_t pos = 0, written = 0;
    while (written < total) {
        if (pos >= data.size) return false;
        std::uint8_t value = data[pos++];
        std::size_t count = 1;
        // Two set top bits mark a run, with its length in the low six: 0xC5 0x20 gives five bytes
        // of 0x20. A literal of 0xC0 or above must therefore be stored as a run of one. A zero
        // length writes nothing but still consumes its two bytes, so the loop cannot stall.
        if ((value & 0xC0) == 0xC0) {
            count = value & 0x3F;
            if (pos >= data.size) return false;
            value = data[pos++];
        }
        // A run reaching past the last line is cut off at total instead of writing beyond the
        // buffer.
        for (std::size_t i = 0; i < count && written < total; ++i) (*out)[written++] = value;
    }
    return true;
}

// Expects x within the width and line at the start of an unpacked line with all its planes.
std::uint32_t ReadPixel(const PcxHeader& h, const std::uint8_t* line,
                      const std::array<std::uint32_t, 256>& palette, int x) {
    const std::size_t bpl = h.bytesPerLine;
    switch (h.layout) {
        case PcxLayout::kIndexed8:
            return palette[line[x]];
        case PcxLayout::kTrueColour:
            return PackOpaqueRgb(line[x], line[bpl + x], line[2 * bpl + x]);
        case PcxLayout::kMonochrome:
            return palette[(line[x >> 3] >> (7 - (x & 7))) & 1];
        case PcxLayout::kIndexed4:
            // An even x takes the high half of the byte, an odd x the low half.
            return palette[(line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        case PcxLayout::kPlanar16: {
            int index = 0;
            // Each plane supplies one bit of the index, plane 0 the lowest: bits set in planes 0
            // and 2 give 1 + 4 = colour 5.
            for (int plane = 0; plane < 4; ++plane)
                index |= ((line[plane * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << plane;
            return palette[index];
        }
    }
    return 0;
}

}  // namespace

bool DecodePcx(ByteSpan bytes, RgbaImage* out) {
    PcxHeader header;
    if (!ReadHeader(bytes, &header)) return false;
    const std::size_t lineBytes = header.bytesPerLine * header.planes;
    const std::uint64_t total = std::uint64_t{lineBytes} * header.height;
    const ByteSpan data = bytes.Sub(kHeaderSize, bytes.size);
    // Refuses impossible sizes before the line buffer is allocated: 1000 bytes of data can justify
    // at most 32000 unpacked bytes.
    if (total > data.size * kMaxRunExpansion) return false;

    try {
        std::array<std::uint32_t, 256> palette;
        ReadPalette(bytes, header, &palette);
        std::vector<std::uint8_t> lines;
        if (!DecodeScanLines(data, static_cast<std::size_t>(total), &lines)) return false;
        RgbaImage image;
        image.width = header.width;
        image.height = header.height;
        image.pixels.resize(static_cast<std::size_t>(header.width) * header.height);
        for (int y = 0; y < header.height; ++y) {
            const std::uint8_t* line = &lines[static_cast<std::size_t>(y) * lineBytes];
            for (int x = 0; x < header.width; ++x)
                image.pixels[static_cast<std::size_t>(y) * header.width + x] =
                    ReadPixel(header, line, palette, x);
        }
        *out = std::move(image);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace zipsetup
