/*
 * Checks that a GIF decodes to the first image placed on its logical screen, with uncovered and
 * transparent pixels both coming out as 0. Most inputs are variations of one 3 x 2 picture,
 * changed either in the fixture before encoding or in the encoded bytes afterwards. Fixture
 * changes test layout and colour handling, while byte changes produce the damaged and oversized
 * files. The byte edits rely on the fixed GIF layout, in which the screen size occupies bytes 6 to
 * 9, low byte first.
 */
#include "ui/picture/gif_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/picture/picture_fixtures.h"

namespace zipsetup {
namespace {

using fixtures::GifFixture;

constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// The rows are red, green, blue and then blue, white, red. They differ from each other and are not
// symmetric, so flipped or mirrored output is noticed.
GifFixture ThreeByTwo() {
    GifFixture gif;
    gif.screenWidth = 3;
    gif.screenHeight = 2;
    gif.width = 3;
    gif.height = 2;
    gif.colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    gif.indices = {0, 1, 2, 2, 3, 0};
    return gif;
}

struct GifCase {
    const char* name;
    GifFixture gif;
    RgbaImage expected;
};

std::vector<GifCase> Cases() {
    std::vector<GifCase> cases;
    cases.push_back({"plain", ThreeByTwo(),
                     fixtures::ImageFromRows({{kRed, kGreen, kBlue}, {kBlue, 0xFFFFFFFFu, kRed}})});

    GifFixture transparent = ThreeByTwo();
    // Index 2 is blue, which occurs once in each row; both of those pixels must become 0.
    transparent.transparentIndex = 2;
    cases.push_back({"transparent index", transparent,
                     fixtures::ImageFromRows({{kRed, kGreen, 0}, {0, 0xFFFFFFFFu, kRed}})});

    GifFixture placed = ThreeByTwo();
    placed.screenWidth = 5;
    placed.screenHeight = 4;
    placed.left = 1;
    placed.top = 2;
    // Index 3 is white, so the hole in the bottom row comes from transparency, while the zeros
    // around the image come from the uncovered screen.
    placed.transparentIndex = 3;
    cases.push_back({"placed on the screen", placed,
                     fixtures::ImageFromRows({{0, 0, 0, 0, 0},
                                              {0, 0, 0, 0, 0},
                                              {0, kRed, kGreen, kBlue, 0},
                                              {0, kBlue, 0, kRed, 0}})});

    // The result grows to hold the image rather than clipping it: left 1 + width 3 gives 4 columns
    // and top 1 + height 2 gives 3 rows, although the screen claims 2 x 2.
    GifFixture pastScreen = ThreeByTwo();
    pastScreen.screenWidth = 2;
    pastScreen.screenHeight = 2;
    pastScreen.left = 1;
    pastScreen.top = 1;
    cases.push_back({"image reaching past the screen", pastScreen,
                     fixtures::ImageFromRows({{0, 0, 0, 0}, {0, kRed, kGreen, kBlue}, {0, kBlue, 0xFFFFFFFFu, kRed}})});

    GifFixture local = ThreeByTwo();
    local.localColourMap = true;
    cases.push_back({"local colour map", local,
                     fixtures::ImageFromRows({{kRed, kGreen, kBlue}, {kBlue, 0xFFFFFFFFu, kRed}})});

    // Ten rows, each its own colour, so any pass landing on a wrong row shows.
    GifFixture interlaced;
    interlaced.screenWidth = interlaced.width = 2;
    // Ten rows give each of the four GIF passes something to carry: rows 0 and 8, then 4, then 2
    // and 6, then the odd rows.
    interlaced.screenHeight = interlaced.height = 10;
    interlaced.interlaced = true;
    std::vector<std::vector<std::uint32_t>> rows;
    for (int y = 0; y < 10; ++y) {
        // Row y gets colour 0x100010 * y, for example 0x300030 for row 3, and the expected rows
        // below repeat the formula with full alpha.
        interlaced.colours.push_back(0x100000u * y + 0x10u * y);
        interlaced.indices.insert(interlaced.indices.end(), 2, static_cast<std::uint8_t>(y));
        rows.push_back(std::vector<std::uint32_t>(2, 0xFF000000u | (0x100000u * y + 0x10u * y)));
    }
    cases.push_back({"interlaced", interlaced, fixtures::ImageFromRows(rows)});
    return cases;
}

TEST(DecodeGif, DecodesTheFirstImageOnItsLogicalScreen) {
    for (const GifCase& c : Cases()) {
        RgbaImage image;
        ASSERT_TRUE(DecodeGif(fixtures::MakeGif(c.gif), &image)) << c.name;
        EXPECT_EQ(image.width, c.expected.width) << c.name;
        EXPECT_EQ(image.height, c.expected.height) << c.name;
        EXPECT_EQ(image.pixels, c.expected.pixels) << c.name;
    }
}

TEST(DecodeGif, ShowsOnlyTheFirstOfSeveralImages) {
    const Bytes first = fixtures::MakeGif(ThreeByTwo());
    GifFixture other = ThreeByTwo();
    // All white, so any pixel taken from the second image differs from the expected colours
    // wherever the first is not white.
    other.indices = {3, 3, 3, 3, 3, 3};
    const Bytes second = fixtures::MakeGif(other);
    // Header, screen descriptor and global colour map: 6 + 7 + 4 * 3 bytes.
    const std::size_t streamStart = 6 + 7 + 12;
    // Drops the trailer byte of the first file and appends the second from just after its colour
    // map, giving one stream with two images and a single trailer.
    const Bytes twoImages = first.substr(0, first.size() - 1) + second.substr(streamStart);
    RgbaImage image;
    ASSERT_TRUE(DecodeGif(twoImages, &image));
    EXPECT_EQ(image.pixels,
              fixtures::ImageFromRows({{kRed, kGreen, kBlue}, {kBlue, 0xFFFFFFFFu, kRed}}).pixels);
}

TEST(DecodeGif, RefusesDamagedAndOversizedPictures) {
    const Bytes good = fixtures::MakeGif(ThreeByTwo());
    // The comma is the GIF image separator. The width and height of the image follow it at offsets
    // 5 and 7, two bytes each.
    const std::size_t imageStart = good.find(',');
    Bytes noImage = good.substr(0, imageStart) + ";";
    Bytes forged = good;
    forged[imageStart + 5] = '\x10';  // width 0x1003
    forged[imageStart + 6] = '\x10';
    forged[imageStart + 7] = '\x10';  // height 0x1002
    forged[imageStart + 8] = '\x10';
    Bytes wideScreen = good;
    wideScreen[6] = '\x01';  // screen width 0x4001 = 16385
    wideScreen[7] = '\x40';
    // 8195 x 600 around a 3 x 2 image; 2048 x 2048 is still allowed.
    Bytes largeScreen = good;
    // Only the high width byte changes: 0x2003 is 8195. The height becomes 0x0258, which is 600.
    // That makes 4,917,000 pixels, against 4,194,304 for 2048 x 2048.
    largeScreen[7] = '\x20';
    largeScreen[8] = '\x58';
    largeScreen[9] = '\x02';
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"screen far larger than its image", largeScreen},
        {"signature only", good.substr(0, 6)},
        {"garbage after the signature", good.substr(0, 6) + Bytes(64, '\x21')},
        {"stream without an image", noImage},
        {"cut inside the image data", good.substr(0, good.size() - 4)},
        {"image far larger than its data", forged},
        {"screen wider than the limit", wideScreen},
    };
    for (const auto& c : cases) {
        RgbaImage image;
        EXPECT_FALSE(DecodeGif(c.bytes, &image)) << c.name;
    }
    RgbaImage image;
    // The unmodified file must decode, which ties the refusals above to the edits.
    EXPECT_TRUE(DecodeGif(good, &image));
    Bytes allowedScreen = good;
    // Both low bytes become 0 and both high bytes 8, so each side is 0x0800 = 2048 while the image
    // itself stays 3 x 2.
    allowedScreen[6] = allowedScreen[8] = '\0';
    allowedScreen[7] = allowedScreen[9] = '\x08';  // 2048 x 2048
    ASSERT_TRUE(DecodeGif(allowedScreen, &image));
    EXPECT_EQ(image.width, 2048);
    EXPECT_EQ(image.height, 2048);
}

}  // namespace
}  // namespace zipsetup
