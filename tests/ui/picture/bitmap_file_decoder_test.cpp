/*
 * Builds bitmap files in memory, decodes them and compares the result with pictures written out as
 * rows of colours, top row first. A header description from Dib and pixel bytes from Bgr, Words16
 * or Words32 are joined into a file by Bmp, which pads the rows, or by RawBmp, which takes the
 * bytes as they are. One table covers the layouts that must decode and another the files that must
 * be refused. Two further tests cover where the pixels start and how long a side may be.
 */
#include "ui/picture/bitmap_file_decoder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/ui/picture/picture_fixtures.h"

namespace zipsetup {
namespace {

using fixtures::DibFixture;
using fixtures::ImageFromRows;

// Pixels are 0xAARRGGBB. The last colour, kOdd, has three different channels, so a swap of red and
// blue, which white, black or green would hide, shows up.
constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kOdd = 0xFF123456u;

// Writes blue, green, red and drops the alpha, so 0xFF123456 becomes 56 34 12. The shifted values
// are not masked; each call is meant to write just the lowest byte.
Bytes Bgr(std::initializer_list<std::uint32_t> colours) {
    Bytes out;
    for (std::uint32_t c : colours) {
        fixtures::PutU8(&out, c);
        fixtures::PutU8(&out, c >> 8);
        fixtures::PutU8(&out, c >> 16);
    }
    return out;
}

Bytes Words16(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (std::uint32_t v : values) fixtures::PutU16(&out, v);
    return out;
}

Bytes Words32(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (std::uint32_t v : values) fixtures::PutU32(&out, v);
    return out;
}

// A negative height means that the top row is stored first. Palette entries are 0xRRGGBB without
// alpha, and masks are given in the order red, green, blue and, where there is one, alpha.
DibFixture Dib(int width, int height, int bitCount, std::uint32_t compression = 0,
               std::vector<std::uint32_t> palette = {}, std::vector<std::uint32_t> masks = {}) {
    DibFixture dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = bitCount;
    dib.compression = compression;
    dib.palette = std::move(palette);
    dib.masks = std::move(masks);
    return dib;
}

// The rows are given in the order they are stored, so for a positive height the first is the
// bottom one. Each is padded to a multiple of four bytes, as the format demands.
Bytes Bmp(const DibFixture& dib, const std::vector<Bytes>& storedRows) {
    return fixtures::MakeBitmapFile(fixtures::MakeDibHeader(dib), fixtures::PadRows(storedRows));
}

// For run-length data, which has no row padding, and for pixels whose exact length the test sets
// itself.
Bytes RawBmp(const DibFixture& dib, const Bytes& pixels) {
    return fixtures::MakeBitmapFile(fixtures::MakeDibHeader(dib), pixels);
}

// A 52-byte header holds the three colour masks but no alpha mask.
Bytes HeaderWithMasksBmp(std::uint32_t compression) {
    Bytes header = fixtures::MakeDibHeader(Dib(1, 1, 32, compression, {}, {0x00FF0000, 0x0000FF00, 0x000000FF}));
    // The three masks already follow the 40-byte header; raising the size field to 40 + 12 = 52
    // makes them part of the header without moving a byte.
    header[0] = 52;
    return fixtures::MakeBitmapFile(header, Words32({0x80123456}));
}

// Written by hand because this older header has 16-bit fields: size 12, width 2, height 1, one
// plane, 24 bits.
Bytes CoreHeaderBmp() {
    Bytes header;
    fixtures::PutU32(&header, 12);
    fixtures::PutU16(&header, 2);
    fixtures::PutU16(&header, 1);
    fixtures::PutU16(&header, 1);
    fixtures::PutU16(&header, 24);
    return fixtures::MakeBitmapFile(header, fixtures::PadRows({Bgr({kOdd, kBlue})}));
}

struct DecodeCase {
    const char* name;
    Bytes file;
    RgbaImage expected;
};

// Alpha counts only when a mask declares it, and even then a picture whose alpha is zero
// throughout is taken as opaque. In run-length pictures, pixels that the data skips or never
// reaches stay 0, which is fully transparent, unlike the opaque black of an index past the colour
// table.
TEST(DecodeBitmapFile, DecodesEveryDepthAndLayout) {
    const std::vector<std::uint32_t> twoColours = {0x000000, 0xFFFFFF};
    const std::vector<std::uint32_t> fourColours = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    // Narrow channels are widened by repeating their top bits: 16 of 5 bits gives 128 + 4 = 0x84,
    // and 32 of 6 bits gives 128 + 2 = 0x82. Packed pixels start at the high end of a byte, so the
    // 4-bit bytes 31 20 are the indices 3, 1, 2 and a filler. An absolute run is filled up to an
    // even number of bytes: the three indices 02 00 01 in the RLE8 case are followed by a 00 that
    // is no pixel.
    const DecodeCase cases[] = {
        {"24-bit bottom-up", Bmp(Dib(3, 2, 24), {Bgr({kWhite, kBlack, kOdd}), Bgr({kRed, kGreen, kBlue})}),
         ImageFromRows({{kRed, kGreen, kBlue}, {kWhite, kBlack, kOdd}})},
        {"24-bit top-down", Bmp(Dib(3, -2, 24), {Bgr({kWhite, kBlack, kOdd}), Bgr({kRed, kGreen, kBlue})}),
         ImageFromRows({{kWhite, kBlack, kOdd}, {kRed, kGreen, kBlue}})},
        {"1-bit across a byte", Bmp(Dib(10, 1, 1, 0, twoColours), {Bytes("\xA5\x40", 2)}),
         ImageFromRows({{kWhite, kBlack, kWhite, kBlack, kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}})},
        {"4-bit odd width", Bmp(Dib(3, 1, 4, 0, fourColours), {Bytes("\x31\x20", 2)}),
         ImageFromRows({{kOdd, kGreen, kBlue}})},
        {"8-bit", Bmp(Dib(5, 1, 8, 0, fourColours), {Bytes("\x00\x01\x02\x03\x02", 5)}),
         ImageFromRows({{kRed, kGreen, kBlue, kOdd, kBlue}})},
        {"8-bit index past the table is black", Bmp(Dib(2, 1, 8, 0, fourColours), {Bytes("\x03\x09", 2)}),
         ImageFromRows({{kOdd, kBlack}})},
        {"16-bit 5-5-5", Bmp(Dib(4, 1, 16), {Words16({0x7C00, 0x03E0, 0x001F, 0x4210})}),
         ImageFromRows({{kRed, kGreen, kBlue, 0xFF848484u}})},
        {"16-bit 5-6-5 bit fields", Bmp(Dib(3, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}), {Words16({0xF800, 0x0400, 0x001F})}),
         ImageFromRows({{kRed, 0xFF008200u, kBlue}})},
        {"32-bit: the fourth byte is not alpha", Bmp(Dib(2, 1, 32), {Words32({0x00FF0000, 0x80123456})}),
         ImageFromRows({{kRed, kOdd}})},
        {"32-bit alpha bit fields",
         Bmp(Dib(2, 1, 32, 6, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}), {Words32({0x80FF0000, 0x00123456})}),
         ImageFromRows({{0x80FF0000u, 0x00123456u}})},
        {"32-bit alpha bit fields all zero: opaque",
         Bmp(Dib(2, 1, 32, 6, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}), {Words32({0x00FF0000, 0x00123456})}),
         ImageFromRows({{kRed, kOdd}})},
        {"32-bit swapped bit fields",
         Bmp(Dib(1, 1, 32, 3, {}, {0x000000FF, 0x0000FF00, 0x00FF0000}), {Words32({0x00563412})}),
         ImageFromRows({{kOdd}})},
        {"core header", CoreHeaderBmp(), ImageFromRows({{kOdd, kBlue}})},
        {"masks inside a 52-byte header", HeaderWithMasksBmp(3), ImageFromRows({{kOdd}})},
        {"alpha bit fields with a 52-byte header", HeaderWithMasksBmp(6), ImageFromRows({{kOdd}})},
        // Bottom row: a run of four 1s; top row: indices 2 0 1 and the end of the bitmap.
        {"RLE8", RawBmp(Dib(4, 2, 8, 1, fourColours), Bytes("\x04\x01\x00\x00\x00\x03\x02\x00\x01\x00\x00\x01", 12)),
         ImageFromRows({{kBlue, kRed, kGreen, 0}, {kGreen, kGreen, kGreen, kGreen}})},
        // Bottom row: five pixels alternating 3 and 0; top row: skip two, then
        // absolute 1 2 0.
        {"RLE4 with a skip", RawBmp(Dib(5, 2, 4, 2, fourColours), Bytes("\x05\x30\x00\x00\x00\x02\x02\x00\x00\x03\x12\x00\x00\x01", 14)),
         ImageFromRows({{0, 0, kGreen, kBlue, kRed}, {kOdd, kRed, kOdd, kRed, kOdd}})},
        {"RLE8 ends with the data", RawBmp(Dib(2, 2, 8, 1, fourColours), Bytes("\x02\x03", 2)),
         ImageFromRows({{0, 0}, {kOdd, kOdd}})},
    };
    for (const DecodeCase& c : cases) {
        // A new image for each case, so nothing from an earlier picture can make a comparison
        // pass.
        RgbaImage image;
        ASSERT_TRUE(DecodeBitmapFile(c.file, &image)) << c.name;
        EXPECT_EQ(image.width, c.expected.width) << c.name;
        EXPECT_EQ(image.height, c.expected.height) << c.name;
        EXPECT_EQ(image.pixels, c.expected.pixels) << c.name;
    }
}

TEST(DecodeBitmapFile, TakesPixelsFromTheFileHeaderOffset) {
    const Bytes header = fixtures::MakeDibHeader(Dib(1, 1, 24));
    // Four bytes that belong to nothing stand between header and pixels. A decoder that reads on
    // straight after the header would take them for the colour.
    Bytes file = fixtures::MakeBitmapFile(header, Bytes("gap!", 4) + fixtures::PadRows({Bgr({kOdd})}));
    // The low byte of the pixel offset in the file header: 14 + 40 + 4 = 58, which fits in one
    // byte.
    file[10] = static_cast<char>(14 + header.size() + 4);
    RgbaImage image;
    ASSERT_TRUE(DecodeBitmapFile(file, &image));
    EXPECT_EQ(image.pixels, std::vector<std::uint32_t>{kOdd});
}

// The data is complete in each call, so only the side length can be the reason for a refusal. Rows
// are multiples of four bytes: 16384 needs no padding, 16385 becomes 16388, and a picture one
// pixel wide takes four bytes per row.
TEST(DecodeBitmapFile, AcceptsTheLargestSideAndRefusesOneMore) {
    RgbaImage image;
    EXPECT_TRUE(DecodeBitmapFile(RawBmp(Dib(16384, 1, 8, 0, {0x010203}), Bytes(16384, '\0')), &image));
    EXPECT_EQ(image.width, 16384);
    EXPECT_EQ(image.pixels[16383], 0xFF010203u);
    EXPECT_FALSE(DecodeBitmapFile(RawBmp(Dib(16385, 1, 8, 0, {0x010203}), Bytes(16388, '\0')), &image));
    EXPECT_FALSE(DecodeBitmapFile(RawBmp(Dib(1, 16385, 8, 0, {0x010203}), Bytes(4 * 16385, '\0')), &image));
}

TEST(DecodeBitmapFile, RefusesDamagedOrUnsupportedFiles) {
    // 14 + 40 bytes of headers and two rows of 9 bytes, each padded to 12, make 78 bytes. Cutting
    // off four takes the three padding bytes and one real one, so the last pixel is incomplete.
    const Bytes good = Bmp(Dib(3, 2, 24), {Bgr({kWhite, kBlack, kOdd}), Bgr({kRed, kGreen, kBlue})});
    // Each file breaks one rule. The lowest height is written as -2147483647 - 1 because
    // 2147483648 doesn't fit an int; its sign can't be turned round without overflow. The 8000 x
    // 8000 picture claims 64 million pixels with two bytes of data. The files with a short colour
    // table or missing masks get a hand-made file header of 2 + 12 bytes, so they end inside the
    // part being tested.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"garbage after the signature", "BM" + Bytes(60, '\x5A')},
        {"file header only", good.substr(0, 14)},
        {"info header cut short", good.substr(0, 14 + 39)},
        {"last row one byte short", good.substr(0, good.size() - 4)},
        {"no pixels", good.substr(0, 14 + 40)},
        {"zero width", Bmp(Dib(0, 2, 24), {Bgr({kRed})})},
        {"negative width", Bmp(Dib(-3, 2, 24), {Bgr({kRed})})},
        {"zero height", Bmp(Dib(3, 0, 24), {Bgr({kRed})})},
        {"lowest height", Bmp(Dib(3, -2147483647 - 1, 24), {Bgr({kRed})})},
        {"2 bits per pixel", Bmp(Dib(4, 1, 2, 0, {0, 0, 0, 0}), {Bytes("\x1B", 1)})},
        {"embedded JPEG", Bmp(Dib(1, 1, 24, 4), {Bgr({kRed})})},
        {"RLE8 of 4 bits", RawBmp(Dib(2, 1, 4, 1, {0}), Bytes("\x02\x00\x00\x01", 4))},
        {"top-down RLE", RawBmp(Dib(2, -1, 8, 1, {0}), Bytes("\x02\x00\x00\x01", 4))},
        {"RLE absolute run past the data", RawBmp(Dib(8, 1, 8, 1, {0}), Bytes("\x00\x08\x01\x02", 4))},
        {"RLE skip past the data", RawBmp(Dib(8, 1, 8, 1, {0}), Bytes("\x00\x02\x01", 3))},
        {"RLE picture far larger than its data", RawBmp(Dib(8000, 8000, 8, 1, {0}), Bytes("\x00\x01", 2))},
        {"colour table cut short", Bytes("BM", 2) + Bytes(12, '\0') + fixtures::MakeDibHeader(Dib(1, 1, 8, 0, {1, 2, 3})).substr(0, 40 + 10)},
        {"bit field masks missing", Bytes("BM", 2) + Bytes(12, '\0') + fixtures::MakeDibHeader(Dib(1, 1, 16, 3))},
        {"bit fields at 24 bits", Bmp(Dib(1, 1, 24, 3, {}, {0xFF0000, 0xFF00, 0xFF}), {Bgr({kRed})})},
    };
    for (const auto& c : cases) {
        RgbaImage image;
        // Only the refusal is checked; what the image holds afterwards is left open.
        EXPECT_FALSE(DecodeBitmapFile(c.file, &image)) << c.name;
    }
}

}  // namespace
}  // namespace zipsetup
