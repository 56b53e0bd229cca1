// Where the cover picture is drawn on the cover canvas: at its natural size,
// repeated edge to edge from the top-left corner until the canvas is covered.
#pragma once

#include <vector>

namespace zipsetup {

struct TilePlacement {
    int x = 0, y = 0;  // top-left corner of one copy on the canvas
};

// Row by row, left to right. Zero or negative sizes give no placements.
std::vector<TilePlacement> CoverTilePositions(int pictureWidth, int pictureHeight, int canvasWidth,
                                              int canvasHeight);

}  // namespace zipsetup
