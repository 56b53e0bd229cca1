/*
 * Lays copies of a picture over a canvas in a grid; copies in the last column and row may reach
 * past the canvas edge.
 */
#include "ui/picture/cover_tiling.h"

#include <cstdint>

namespace zipsetup {

std::vector<TilePlacement> CoverTilePositions(int pictureWidth, int pictureHeight, int canvasWidth,
                                              int canvasHeight) {
    std::vector<TilePlacement> placements;
    // A picture size of zero would keep the loops below from ever advancing.
    if (pictureWidth <= 0 || pictureHeight <= 0 || canvasWidth <= 0 || canvasHeight <= 0)
        return placements;
    // 64-bit steps: the last copy may start close to INT_MAX.
    for (std::int64_t y = 0; y < canvasHeight; y += pictureHeight)
        for (std::int64_t x = 0; x < canvasWidth; x += pictureWidth)
            placements.push_back({static_cast<int>(x), static_cast<int>(y)});
    return placements;
}

}  // namespace zipsetup
