#include "ui/picture/cover_scaling.h"

#include <gtest/gtest.h>

namespace zipsetup {
namespace {

RgbaImage Image(int width, int height, std::vector<std::uint32_t> pixels) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

TEST(TiledCanvas, RepeatsThePictureFromTheTopLeftCorner) {
    const RgbaImage tiled = TiledCanvas(Image(2, 1, {1, 2}), 5, 2);
    EXPECT_EQ(tiled.width, 5);
    EXPECT_EQ(tiled.height, 2);
    EXPECT_EQ(tiled.pixels, (std::vector<std::uint32_t>{1, 2, 1, 2, 1, 1, 2, 1, 2, 1}));
    EXPECT_TRUE(TiledCanvas(RgbaImage(), 5, 2).pixels.empty());
    EXPECT_TRUE(TiledCanvas(Image(2, 1, {1, 2}), 0, 2).pixels.empty());
}

TEST(ResampleBilinear, SmoothEnlargementWithoutChangingAFlatPicture) {
    // A flat colour stays exactly that colour at any size.
    const RgbaImage flat = ResampleBilinear(Image(2, 2, {0xFF336699, 0xFF336699, 0xFF336699, 0xFF336699}), 3, 5);
    ASSERT_EQ(flat.pixels.size(), 15u);
    for (std::uint32_t pixel : flat.pixels) EXPECT_EQ(pixel, 0xFF336699u);
    // Black beside white, made 1.5 times as wide: the edges keep their
    // colours, the middle pixel is halfway (no blocky copy of either).
    const RgbaImage edge = ResampleBilinear(Image(2, 1, {0xFF000000, 0xFFFFFFFF}), 3, 1);
    EXPECT_EQ(edge.pixels, (std::vector<std::uint32_t>{0xFF000000, 0xFF808080, 0xFFFFFFFF}));
    // Four times as wide: the weights 1/8, 3/8, 5/8, 7/8 between the two
    // centres, clamped at the sides.
    const RgbaImage ramp = ResampleBilinear(Image(2, 1, {0xFF000000, 0xFF0000FF}), 8, 1);
    EXPECT_EQ(ramp.pixels, (std::vector<std::uint32_t>{0xFF000000, 0xFF000000, 0xFF000020, 0xFF000060,
                                                       0xFF00009F, 0xFF0000DF, 0xFF0000FF, 0xFF0000FF}));
    // The same size gives the picture back; nothing gives nothing.
    const RgbaImage same = Image(2, 1, {1, 2});
    EXPECT_EQ(ResampleBilinear(same, 2, 1).pixels, same.pixels);
    EXPECT_TRUE(ResampleBilinear(RgbaImage(), 4, 4).pixels.empty());
    EXPECT_TRUE(ResampleBilinear(same, 0, 4).pixels.empty());
}

}  // namespace
}  // namespace zipsetup
