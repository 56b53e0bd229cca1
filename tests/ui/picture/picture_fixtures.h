// Small pictures made in the tests, written with the format libraries'
// own encoders (PNG, JPEG, GIF) or laid out by hand (bitmap, icon, PCX).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "ui/picture/rgba_image.h"

namespace zipsetup {
namespace fixtures {

// Little-endian layout helpers.
void PutU8(Bytes* out, std::uint32_t value);
void PutU16(Bytes* out, std::uint32_t value);
void PutU32(Bytes* out, std::uint32_t value);

// An image from rows of ARGB pixels, all rows the same length.
RgbaImage ImageFromRows(const std::vector<std::vector<std::uint32_t>>& rows);

enum class PngColour { kRgba, kRgb, kGrey, kPaletteWithTransparency, kRgba16 };
Bytes MakePng(const RgbaImage& image, PngColour colour, bool interlaced = false);

enum class JpegColour { kRgb, kGrey, kCmyk, kCmykAdobe };
// Every pixel the same colour (so lossy coding keeps it within a few levels).
Bytes MakeSolidJpeg(int width, int height, std::uint32_t rgb, JpegColour colour);
// Left half one colour, right half another; optionally in progressive scans.
Bytes MakeTwoColourJpeg(int width, int height, std::uint32_t leftRgb, std::uint32_t rightRgb,
                        bool progressive = false);

struct GifFixture {
    int screenWidth = 0, screenHeight = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint32_t> colours;  // RGB; padded to a power of two
    std::vector<std::uint8_t> indices;   // width x height, top row first
    int transparentIndex = -1;
    bool interlaced = false;
    bool localColourMap = false;
};
Bytes MakeGif(const GifFixture& gif);

// A bitmap info header (40 bytes) followed by its colour table.
struct DibFixture {
    int width = 0, height = 0;  // height as stored: negative for top-down
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> palette;  // RGB entries written as B, G, R, 0
    std::vector<std::uint32_t> masks;    // written after the header when present
};
Bytes MakeDibHeader(const DibFixture& dib);
// Rows of bytes, each padded to a multiple of 4.
Bytes PadRows(const std::vector<Bytes>& rows);
// "BM" file header pointing at pixels right after the header and table.
Bytes MakeBitmapFile(const Bytes& dibHeader, const Bytes& pixels);

struct IconEntryFixture {
    std::uint8_t widthByte = 32, heightByte = 32, colourCount = 16;
    std::uint16_t bitCount = 4;
    Bytes image;
};
// Directory with the images laid out after it, in order.
Bytes MakeIconFile(const std::vector<IconEntryFixture>& entries, std::uint16_t type = 1);
// A classic icon image: header with doubled height, XOR rows, AND mask rows.
Bytes MakeIconDib(int width, int height, int bitCount, const std::vector<std::uint32_t>& palette,
                  const std::vector<Bytes>& xorRowsBottomUp, const std::vector<Bytes>& andRowsBottomUp);

struct PcxFixture {
    int version = 5;
    int bitsPerPixel = 8, planes = 1;
    int width = 0, height = 0;
    int bytesPerLine = 0;
    std::vector<std::uint32_t> headerPalette;  // up to 16 RGB entries
    std::vector<Bytes> scanLines;              // each planes x bytesPerLine bytes
    std::vector<std::uint32_t> tailPalette;    // written after 0x0C when not empty
};
// Encodes the scan lines with PCX runs (runs of 3 and more, and bytes >= 0xC0).
Bytes MakePcx(const PcxFixture& pcx);

}  // namespace fixtures
}  // namespace zipsetup
