/*
 * Checks DecodePcx against small files built by MakePcx, comparing pixels exactly since PCX loses
 * nothing. A fixture is described by Pcx, optionally given a palette by WithTail or
 * WithHeaderPalette, and then encoded to bytes. Layouts that must decode are paired with the
 * expected image; damaged or unsupported files must make the decoder return false. Where a run has
 * to break the encoder's own habits, its bytes are appended by hand to a bare header.
 */
#include "ui/picture/pcx_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/picture/picture_fixtures.h"

namespace zipsetup {
namespace {

using fixtures::ImageFromRows;
using fixtures::PcxFixture;

// Expected pixels are 0xAARRGGBB and opaque, while the palettes given to the fixtures are plain
// 0xRRGGBB.
constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// bytesPerLine is the stored length of one plane's line and may exceed what the width needs; each
// entry of scanLines holds the lines of all planes, one after another.
PcxFixture Pcx(int version, int bitsPerPixel, int planes, int width, int height, int bytesPerLine,
               std::vector<Bytes> scanLines) {
    PcxFixture pcx;
    pcx.version = version;
    pcx.bitsPerPixel = bitsPerPixel;
    pcx.planes = planes;
    pcx.width = width;
    pcx.height = height;
    pcx.bytesPerLine = bytesPerLine;
    pcx.scanLines = std::move(scanLines);
    return pcx;
}

// Takes the fixture by value and returns the changed copy, so calls can be nested inside a table
// row.
PcxFixture WithTail(PcxFixture pcx, std::vector<std::uint32_t> palette) {
    pcx.tailPalette = std::move(palette);
    return pcx;
}

PcxFixture WithHeaderPalette(PcxFixture pcx, std::vector<std::uint32_t> palette) {
    pcx.headerPalette = std::move(palette);
    return pcx;
}

struct PcxCase {
    const char* name;
    Bytes file;
    RgbaImage expected;
};

TEST(DecodePcx, DecodesEachSupportedLayout) {
    const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // In the first row the fourth byte of each line is padding beyond width 3 and must not become
    // a pixel. Monochrome bits run from the top down with 1 as white: C5 is 11000101, giving two
    // white, three black, white, black, white. Four-bit pixels take the high half first, so 21 30
    // gives indices 2, 1, 3. In the version 3 row, pixel 0 has all four plane bits set (index 15)
    // and pixel 1 has bits 1 and 3 (index 10).
    const PcxCase cases[] = {
        {"8-bit with the palette at the end",
         fixtures::MakePcx(WithTail(Pcx(5, 8, 1, 3, 2, 4, {Bytes("\x00\x01\x02\x00", 4), Bytes("\x03\x03\x03\x03", 4)}), colours)),
         ImageFromRows({{kRed, kGreen, kBlue}, {kWhite, kWhite, kWhite}})},
        {"8-bit without a palette is grey",
         fixtures::MakePcx(Pcx(5, 8, 1, 2, 1, 2, {Bytes("\x10\xF0", 2)})),
         ImageFromRows({{0xFF101010u, 0xFFF0F0F0u}})},
        {"24-bit as three planes",
         fixtures::MakePcx(Pcx(5, 8, 3, 2, 1, 2, {Bytes("\xFF\x12" "\x00\x34" "\x00\x56", 6)})),
         ImageFromRows({{kRed, 0xFF123456u}})},
        {"monochrome",
         fixtures::MakePcx(Pcx(3, 1, 1, 10, 1, 2, {Bytes("\xC5\x40", 2)})),
         ImageFromRows({{kWhite, kWhite, kBlack, kBlack, kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}})},
        {"4 bits in one plane with the header palette",
         fixtures::MakePcx(WithHeaderPalette(Pcx(5, 4, 1, 3, 1, 2, {Bytes("\x21\x30", 2)}), colours)),
         ImageFromRows({{kBlue, kGreen, kWhite}})},
        // Plane p holds bit p of the index: pixel 0 has index 0b0101, pixel 1 0b1010.
        {"16 colours as four 1-bit planes",
         fixtures::MakePcx(WithHeaderPalette(Pcx(5, 1, 4, 2, 1, 2, {Bytes("\x80\x00" "\x40\x00" "\x80\x00" "\x40\x00", 8)}),
                                             {0, 0, 0, 0, 0, 0x112233, 0, 0, 0, 0, 0x445566})),
         ImageFromRows({{0xFF112233u, 0xFF445566u}})},
        {"version 3 takes the standard 16 colours",
         fixtures::MakePcx(Pcx(3, 1, 4, 2, 1, 2, {Bytes("\x80\x00" "\xC0\x00" "\x80\x00" "\xC0\x00", 8)})),
         ImageFromRows({{0xFFFFFFFFu, 0xFF55FF55u}})},
    };
    for (const PcxCase& c : cases) {
        RgbaImage image;
        // A refused picture ends the test, since the comparisons below would then say nothing
        // about decoding.
        ASSERT_TRUE(DecodePcx(c.file, &image)) << c.name;
        EXPECT_EQ(image.width, c.expected.width) << c.name;
        EXPECT_EQ(image.height, c.expected.height) << c.name;
        EXPECT_EQ(image.pixels, c.expected.pixels) << c.name;
    }
}

TEST(DecodePcx, FollowsARunIntoTheNextScanLine) {
    // Two lines of two bytes, written as one run of four bytes of 0xFF and a
    // one-byte run of index 0x7F (which alone would be taken literally).
    const Bytes header = fixtures::MakePcx(Pcx(5, 8, 1, 2, 3, 2, {}));
    RgbaImage image;
    ASSERT_TRUE(DecodePcx(header + Bytes("\xC4\xFF\xC1\x7F\x7F", 5), &image));
    EXPECT_EQ(image.pixels, ImageFromRows({{kWhite, kWhite}, {kWhite, kWhite}, {0xFF7F7F7Fu, 0xFF7F7F7Fu}}).pixels);
}

TEST(DecodePcx, RefusesDamagedAndUnsupportedPictures) {
    // The eight scan bytes are all below 0xC0 and contain no run of three, so they are stored one
    // for one. Dropping two bytes therefore loses 07, a real pixel, as well as the padding byte
    // 08.
    const Bytes good = fixtures::MakePcx(Pcx(5, 8, 1, 3, 2, 4, {Bytes("\x00\x01\x02\x00", 4), Bytes("\x05\x06\x07\x08", 4)}));
    // Carries complete data for its single line, so the width is the only reason left to refuse
    // it.
    Bytes tooWide = fixtures::MakePcx(Pcx(5, 8, 1, 16385, 1, 16385, {Bytes(16385, '\x01')}));
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"garbage after the signature", Bytes("\x0A\x05\x01\x08", 4) + Bytes(300, '\xFF')},
        {"header only", good.substr(0, 128)},
        {"header cut short", good.substr(0, 100)},
        {"scan lines cut short", good.substr(0, good.size() - 2)},
        {"run cut after its count", fixtures::MakePcx(Pcx(5, 8, 1, 2, 1, 2, {})) + Bytes("\xC2", 1)},
        {"line shorter than the width", fixtures::MakePcx(Pcx(5, 8, 1, 5, 1, 4, {Bytes(4, '\x01')}))},
        {"2 bits per pixel", fixtures::MakePcx(Pcx(5, 2, 1, 4, 1, 2, {Bytes(2, '\x01')}))},
        {"8 bits in two planes", fixtures::MakePcx(Pcx(5, 8, 2, 2, 1, 2, {Bytes(4, '\x01')}))},
        {"wider than the limit", tooWide},
        {"far more lines than the data holds", fixtures::MakePcx(Pcx(5, 8, 1, 4000, 4000, 4000, {})) + Bytes("\xC1\x00", 2)},
    };
    for (const auto& c : cases) {
        RgbaImage image;
        EXPECT_FALSE(DecodePcx(c.bytes, &image)) << c.name;
    }
    // The undamaged picture must still decode, or the refusals above would prove nothing.
    RgbaImage image;
    EXPECT_TRUE(DecodePcx(good, &image));
}

}  // namespace
}  // namespace zipsetup
