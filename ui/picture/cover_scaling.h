// The cover canvas at a display scale: what the canvas shows at 96 DPI (the
// picture at its natural size, tiled from the top-left corner), enlarged or
// reduced as a whole with a smooth filter, so a 150 % display shows the
// same cover, one and a half times as large, without blocky pixels.
#pragma once

#include "ui/picture/rgba_image.h"

namespace zipsetup {

// `picture` tiled over canvasWidth x canvasHeight: the canvas's pixels at
// 96 DPI. Empty for an empty picture or canvas.
RgbaImage TiledCanvas(const RgbaImage& picture, int canvasWidth, int canvasHeight);

// `image` resampled to width x height with bilinear filtering (each output
// pixel's centre mapped into the source, the four nearest source pixels
// weighted by distance, edges clamped), every channel alpha included,
// rounded to nearest. The same size gives the image unchanged; empty for an
// empty image or size.
RgbaImage ResampleBilinear(const RgbaImage& image, int width, int height);

}  // namespace zipsetup
