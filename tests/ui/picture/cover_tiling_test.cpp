/*
 * Checks where copies of a picture are placed to fill a canvas: left to right, then top to bottom,
 * starting at the origin, with copies allowed to stick out at the right and bottom.
 */
#include "ui/picture/cover_tiling.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zipsetup {
namespace {

using Positions = std::vector<std::pair<int, int>>;

// Flattens placements to (x, y) pairs, which gtest can compare and print, and keeps their order so
// that the row-by-row sequence is tested too.
Positions Tiles(int pictureWidth, int pictureHeight, int canvasWidth, int canvasHeight) {
    Positions out;
    for (const TilePlacement& t : CoverTilePositions(pictureWidth, pictureHeight, canvasWidth, canvasHeight))
        out.emplace_back(t.x, t.y);
    return out;
}

struct TilingCase {
    const char* name;
    int pictureWidth, pictureHeight;
    Positions expected;
};

TEST(CoverTilePositions, CoversTheCoverCanvasRowByRow) {
    const TilingCase cases[] = {
        {"canvas size: once", 94, 300, {{0, 0}}},
        {"half size: 2 x 2", 47, 150, {{0, 0}, {47, 0}, {0, 150}, {47, 150}}},
        {"larger than the canvas: once", 200, 400, {{0, 0}}},
        {"partial copies at the right and bottom", 40, 120,
         {{0, 0}, {40, 0}, {80, 0}, {0, 120}, {40, 120}, {80, 120}, {0, 240}, {40, 240}, {80, 240}}},
        {"one pixel wider than half", 48, 300, {{0, 0}, {48, 0}}},
    };
    // On the 94 x 300 canvas, a width of 40 gives x = 0, 40 and 80, because 80 is still below 94;
    // a width of 48 stops after 48, because 96 is not.
    for (const TilingCase& c : cases)
        EXPECT_EQ(Tiles(c.pictureWidth, c.pictureHeight, 94, 300), c.expected) << c.name;
}

TEST(CoverTilePositions, ZeroOrNegativeSizesGiveNoPlacements) {
    // Each row has exactly one size that is zero or negative, so every one of the four arguments
    // must be checked by itself.
    const int sizes[][4] = {{0, 10, 94, 300}, {10, 0, 94, 300}, {-5, 10, 94, 300},
                            {10, -1, 94, 300}, {10, 10, 0, 300}, {10, 10, 94, -300}};
    for (const auto& s : sizes)
        EXPECT_TRUE(Tiles(s[0], s[1], s[2], s[3]).empty()) << s[0] << "x" << s[1] << " on " << s[2] << "x" << s[3];
}

TEST(CoverTilePositions, LastCopyNearTheLargestCanvasDoesNotOverflow) {
    const int big = 2147483647;
    // The second copy starts at 2147483646, one column before the canvas ends. Adding the width
    // once more would exceed the int range, so the loop must stop without relying on that sum.
    const Positions tiles = Tiles(big - 1, big, big, 1);
    EXPECT_EQ(tiles, (Positions{{0, 0}, {big - 1, 0}}));
}

}  // namespace
}  // namespace zipsetup
