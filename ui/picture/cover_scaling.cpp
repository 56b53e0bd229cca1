/*
 * Produces cover pixels in two steps that share no state: one function repeats a picture over a
 * canvas, the other resamples a finished image to a new size. Tiling comes first, so that seams
 * between copies are smoothed like the rest of the canvas. The resampler maps each output row and
 * column back to two source pixels and a fixed-point weight, then mixes the four pixels where they
 * cross. Integer arithmetic keeps results identical on every machine.
 */
#include "ui/picture/cover_scaling.h"

#include <cstddef>
#include <cstdint>

namespace zipsetup {
namespace {

// Source positions in 1/65536 of a pixel.
constexpr std::int64_t kOne = 1 << 16;

struct Tap {
    int first, second;     // the two source pixels, clamped to the image
    std::int64_t weight;   // of the second, 0 .. kOne
};

// Where output pixel `index` of `outSize` takes its value from a source of
// `inSize` pixels: its centre (index + 1/2) * in / out - 1/2.
Tap TapFor(int index, int outSize, int inSize) {
    const std::int64_t centre = ((2 * static_cast<std::int64_t>(index) + 1) * inSize * kOne) / (2 * outSize) - kOne / 2;
    // Rounds down for negative centres too, where plain division would round towards zero and
    // leave a negative weight. Enlarging 2 pixels to 3, index 0 has centre 21845 - 32768 = -10923,
    // so whole is -1 and fraction 54613; both taps clamp to pixel 0. Index 1 has centre 32768, an
    // even mix of pixels 0 and 1.
    std::int64_t whole = centre >= 0 ? centre / kOne : -((-centre + kOne - 1) / kOne);
    std::int64_t fraction = centre - whole * kOne;
    Tap tap;
    tap.first = static_cast<int>(whole < 0 ? 0 : whole >= inSize ? inSize - 1 : whole);
    tap.second = static_cast<int>(whole + 1 < 0 ? 0 : whole + 1 >= inSize ? inSize - 1 : whole + 1);
    tap.weight = fraction;
    return tap;
}

std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

}  // namespace

RgbaImage TiledCanvas(const RgbaImage& picture, int canvasWidth, int canvasHeight) {
    RgbaImage canvas;
    // The pixel count must match the stated size, because the loops below index the source without
    // further checks.
    if (picture.width <= 0 || picture.height <= 0 || canvasWidth <= 0 || canvasHeight <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return canvas;
    canvas.width = canvasWidth;
    canvas.height = canvasHeight;
    canvas.pixels.resize(static_cast<std::size_t>(canvasWidth) * static_cast<std::size_t>(canvasHeight));
    for (int y = 0; y < canvasHeight; ++y) {
        // The remainder wraps back to the first row or column: a picture 3 wide on a canvas 5 wide
        // gives columns 0, 1, 2, 0, 1.
        const std::uint32_t* row = &picture.pixels[static_cast<std::size_t>(y % picture.height) * picture.width];
        for (int x = 0; x < canvasWidth; ++x)
            canvas.pixels[static_cast<std::size_t>(y) * canvasWidth + x] = row[x % picture.width];
    }
    return canvas;
}

RgbaImage ResampleBilinear(const RgbaImage& image, int width, int height) {
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return RgbaImage();
    if (width == image.width && height == image.height) return image;
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    auto at = [&image](int x, int y) { return image.pixels[static_cast<std::size_t>(y) * image.width + x]; };
    for (int y = 0; y < height; ++y) {
        const Tap ty = TapFor(y, height, image.height);
        for (int x = 0; x < width; ++x) {
            const Tap tx = TapFor(x, width, image.width);
            const std::uint32_t p00 = at(tx.first, ty.first), p10 = at(tx.second, ty.first);
            const std::uint32_t p01 = at(tx.first, ty.second), p11 = at(tx.second, ty.second);
            std::uint32_t pixel = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::int64_t top = Channel(p00, shift) * (kOne - tx.weight) + Channel(p10, shift) * tx.weight;
                const std::int64_t bottom = Channel(p01, shift) * (kOne - tx.weight) + Channel(p11, shift) * tx.weight;
                const std::int64_t value = top * (kOne - ty.weight) + bottom * ty.weight;
                // Two weightings, each scaled by kOne, leave the sum scaled by kOne squared, which
                // is 2 to the 32nd and needs 64 bits. Adding half of that before dividing rounds
                // to nearest.
                const std::int64_t rounded = (value + kOne * kOne / 2) / (kOne * kOne);
                pixel |= static_cast<std::uint32_t>(rounded > 255 ? 255 : rounded) << shift;
            }
            out.pixels[static_cast<std::size_t>(y) * width + x] = pixel;
        }
    }
    return out;
}

}  // namespace zipsetup
