#include "ui/picture/png_decoder.h"

#include <png.h>

#include <cstring>
#include <new>

#include "ui/picture/picture_limits.h"

namespace zipsetup {

namespace {

// Deflate expands its input at most about 1032 times; image data needing
// more than that from the bytes at hand cannot be there.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

struct PngSource {
    ByteSpan bytes;
    std::size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->bytes.size - source->position) png_error(png, "truncated");
    std::memcpy(out, source->bytes.data + source->position, count);
    source->position += count;
}

void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// The rows were read as R, G, B, A bytes into the pixel words themselves.
void ConvertRgbaBytesToArgb(std::uint32_t* row, int width) {
    auto* bytes = reinterpret_cast<const std::uint8_t*>(row);
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = bytes + 4 * x;
        row[x] = PackArgb(p[3], p[0], p[1], p[2]);
    }
}

bool IsRawDataPlausible(png_structp png, png_infop info, std::size_t inputSize) {
    const std::uint64_t width = png_get_image_width(png, info);
    const std::uint64_t height = png_get_image_height(png, info);
    const std::uint64_t bitsPerPixel =
        std::uint64_t{png_get_channels(png, info)} * png_get_bit_depth(png, info);
    const std::uint64_t raw = height * (1 + (width * bitsPerPixel + 7) / 8);
    return raw <= inputSize * kMaxDeflateRatio + 4096;
}

// Runs libpng under its longjmp error handling. Only plain pointers live in
// this frame, so a longjmp back to it skips no destructor; the image is
// owned by the caller.
bool ReadPngImage(png_structp png, png_infop info, PngSource* source, RgbaImage* image) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, source, ReadFromMemory);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!IsPictureSizeAllowed(width, height)) return false;
    if (!IsRawDataPlausible(png, info, source->bytes.size)) return false;

    png_set_expand(png);  // palette, low-depth grey and tRNS to 8-bit channels with alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) return false;

    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    if (passes > 1) {
        // Later passes fill in rows of earlier ones: the whole image is needed.
        image->pixels.assign(std::size_t{width} * height, 0);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, reinterpret_cast<png_bytep>(&image->pixels[std::size_t{y} * width]),
                             nullptr);
        for (png_uint_32 y = 0; y < height; ++y)
            ConvertRgbaBytesToArgb(&image->pixels[std::size_t{y} * width], static_cast<int>(width));
        return true;
    }
    // One pass: the image grows a row at a time, so a forged height costs
    // only what the data really holds.
    for (png_uint_32 y = 0; y < height; ++y) {
        image->pixels.resize(std::size_t{y + 1} * width);
        std::uint32_t* row = &image->pixels[std::size_t{y} * width];
        png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
        ConvertRgbaBytesToArgb(row, static_cast<int>(width));
    }
    return true;
}

}  // namespace

bool DecodePng(ByteSpan bytes, RgbaImage* out) {
    if (bytes.size < 8 || png_sig_cmp(bytes.data, 0, 8) != 0) return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{bytes, 0};
    RgbaImage image;
    bool ok = false;
    try {
        ok = ReadPngImage(png, info, &source, &image);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok) *out = std::move(image);
    return ok;
}

}  // namespace zipsetup
