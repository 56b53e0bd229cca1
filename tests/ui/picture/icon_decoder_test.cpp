/*
 * Checks how a single icon image becomes ARGB pixels, and that decoding a whole file shows its
 * large image. Transparency comes from the AND mask for palette images, from the alpha channel for
 * 32-bit images that use it, and from the PNG itself for PNG images. The inputs are written as raw
 * row bytes, bottom row first, so each case can be worked out by hand.
 */
#include "ui/picture/icon_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/picture/picture_fixtures.h"

namespace zipsetup {
namespace {

using fixtures::ImageFromRows;
using fixtures::MakeIconDib;

constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// Palette entries carry no alpha, while the expected constants above do; the decoder has to add
// it.
const std::vector<std::uint32_t> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

struct IconImageCase {
    const char* name;
    Bytes image;
    RgbaImage expected;
};

TEST(DecodeIconImage, MakesTheAndMaskOrTheAlphaChannelTransparency) {
    RgbaImage pngPicture = ImageFromRows({{kRed, 0x00000000u}, {0x40112233u, kBlue}});
    // In the first case, bottom byte 0x23 gives blue and white, and mask 0x40 clears the white
    // pixel. In the 1-bit case, 0xA0 is binary 101, so white, black, white, and mask 0x20 clears
    // the third. 32-bit pixels are stored blue, green, red, alpha, so 11 22 33 80 reads as
    // 0x80332211. If every alpha is zero, the channel counts as unused and the mask decides; with
    // no mask either, the pixels are opaque.
    const IconImageCase cases[] = {
        // Stored rows run bottom-up; the AND bit of the bottom-right pixel is set.
        {"4-bit with mask", MakeIconDib(2, 2, 4, kPalette, {Bytes("\x23", 1), Bytes("\x01", 1)}, {Bytes("\x40", 1), Bytes("\0", 1)}),
         ImageFromRows({{kRed, kGreen}, {kBlue, 0}})},
        {"1-bit with mask", MakeIconDib(3, 1, 1, {0x000000, 0xFFFFFF}, {Bytes("\xA0", 1)}, {Bytes("\x20", 1)}),
         ImageFromRows({{kWhite, 0xFF000000u, 0}})},
        {"8-bit without masked pixels", MakeIconDib(2, 1, 8, kPalette, {Bytes("\x03\x01", 2)}, {Bytes("\0", 1)}),
         ImageFromRows({{kWhite, kGreen}})},
        {"32-bit alpha wins over the mask",
         MakeIconDib(2, 1, 32, {}, {Bytes("\x11\x22\x33\x80\x00\x00\xFF\xFF", 8)}, {Bytes("\xC0", 1)}),
         ImageFromRows({{0x80332211u, kRed}})},
        {"32-bit with zero alpha uses the mask",
         MakeIconDib(2, 1, 32, {}, {Bytes("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8)}, {Bytes("\x40", 1)}),
         ImageFromRows({{kRed, 0}})},
        {"32-bit with zero alpha and no mask is opaque",
         MakeIconDib(2, 1, 32, {}, {Bytes("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8)}, {}),
         ImageFromRows({{kRed, kGreen}})},
        {"PNG image", fixtures::MakePng(pngPicture, fixtures::PngColour::kRgba), pngPicture},
    };
    for (const IconImageCase& c : cases) {
        RgbaImage image;
        ASSERT_TRUE(DecodeIconImage(c.image, &image)) << c.name;
        EXPECT_EQ(image.width, c.expected.width) << c.name;
        EXPECT_EQ(image.height, c.expected.height) << c.name;
        EXPECT_EQ(image.pixels, c.expected.pixels) << c.name;
    }
}

TEST(DecodeIconImage, RefusesImagesThatCannotBeRead) {
    const Bytes good = MakeIconDib(2, 2, 4, kPalette, {Bytes("\x23", 1), Bytes("\x01", 1)}, {Bytes("\x40", 1), Bytes("\0", 1)});
    Bytes runLength = good;
    // Byte 16 is the low byte of the compression field in the 40-byte bitmap header.
    runLength[16] = 2;  // RLE4 is not an icon image compression
    // Rows are padded to 4 bytes, so the two mask rows take the last 8 bytes; removing 8 or 4
    // drops the whole mask or half of it. The pixel cut keeps the header, four palette entries of
    // 4 bytes and only 2 bytes of the first row.
    const struct {
        const char* name;
        Bytes image;
    } cases[] = {
        {"empty", Bytes()},
        {"garbage", Bytes(64, '\x7E')},
        {"4-bit without its AND mask", good.substr(0, good.size() - 8)},
        {"4-bit with half its AND mask", good.substr(0, good.size() - 4)},
        {"pixels cut short", good.substr(0, 40 + 4 * 4 + 2)},
        {"run-length compressed", runLength},
        {"PNG signature with garbage", Bytes("\x89PNG\r\n\x1A\n", 8) + Bytes(40, '\x01')},
    };
    for (const auto& c : cases) {
        RgbaImage image;
        EXPECT_FALSE(DecodeIconImage(c.image, &image)) << c.name;
    }
}

TEST(DecodeIconFile, ShowsTheLargeIconImage) {
    fixtures::IconEntryFixture small;
    small.widthByte = small.heightByte = 16;
    small.image = MakeIconDib(1, 1, 4, kPalette, {Bytes("\x20", 1)}, {Bytes("\0", 1)});
    fixtures::IconEntryFixture large;
    // The directory says 32 although the image is only 2 x 2. The entry's position as second also
    // shows that the file's first image is not simply taken.
    large.widthByte = large.heightByte = 32;
    large.image = MakeIconDib(2, 2, 4, kPalette, {Bytes("\x23", 1), Bytes("\x01", 1)}, {Bytes("\x40", 1), Bytes("\0", 1)});
    RgbaImage image;
    ASSERT_TRUE(DecodeIconFile(fixtures::MakeIconFile({small, large}), &image));
    EXPECT_EQ(image.pixels, ImageFromRows({{kRed, kGreen}, {kBlue, 0}}).pixels);

    // The header and two entries take 38 bytes, so a cut at 40 leaves the directory whole but only
    // 2 bytes of image data.
    EXPECT_FALSE(DecodeIconFile(fixtures::MakeIconFile({small, large}).substr(0, 40), &image));
}

}  // namespace
}  // namespace zipsetup
