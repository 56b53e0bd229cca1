/*
 * Decodes the first image of an in-memory GIF through giflib. DecodeGif checks the signature and
 * opens the stream with ReadFromMemory as its reader; ReadGif then walks the records, remembering
 * the transparent index from extensions until an image turns up. ReadFirstImage checks sizes,
 * reads the colour indices and paints them onto a transparent screen. The GifSource is shared:
 * giflib advances its position through the callback, and ReadFirstImage uses that position to
 * judge how much data is left.
 */
#include "ui/picture/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ui/picture/picture_limits.h"

namespace zipsetup {

namespace {

// One LZW code (at least 9 bits) stands for at most 4096 pixels, so a byte
// of image data yields at most about 2731 pixels.
constexpr std::uint64_t kMaxPixelsPerLzwByte = 2731;
// Screen pixels outside the image are not backed by any data; a screen far
// larger than its image is a forged header (4 Mi pixels is 2048 x 2048).
constexpr std::int64_t kMaxScreenPixelsBeyondImage = std::int64_t{4} * 1024 * 1024;

// giflib holds a pointer to this record as UserData, so it must stay alive until the file is
// closed.
struct GifSource {
    ByteSpan bytes;
    std::size_t position = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (count <= 0) return 0;
    // Near the end fewer bytes than asked for are copied, and at the end none; the returned count
    // tells giflib so. position never passes the size, so the subtraction cannot wrap.
    const std::size_t n =
        std::min(static_cast<std::size_t>(count), source->bytes.size - source->position);
    std::memcpy(out, source->bytes.data + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

// Closes the giflib handle on every way out of DecodeGif, including an exception.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
};

// Skips an extension, noting the transparent colour index of a graphic
// control extension (-1 when there is none).
bool ReadExtension(GifFileType* gif, int* transparentIndex) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // block[0] is the block's length, so at least 4 makes block[4] readable. A later control
    // extension replaces the index of an earlier one.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
        *transparentIndex = (block[1] & 0x01) ? block[4] : -1;
    // The remaining sub-blocks must be read through, or the next record type would be read from
    // the middle of this extension.
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// Reads the colour indices of the current image, de-interlacing.
bool ReadIndices(GifFileType* gif, int width, int height, std::vector<GifPixelType>* indices) {
    indices->assign(static_cast<std::size_t>(width) * height, 0);
    auto readRow = [&](int y) {
        return DGifGetLine(gif, &(*indices)[static_cast<std::size_t>(y) * width], width) != GIF_ERROR;
    };
    if (!gif->Image.Interlace) {
        for (int y = 0; y < height; ++y)
            if (!readRow(y)) return false;
        return true;
    }
    // Interlaced rows arrive in four passes. For 10 rows the order is 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            if (!readRow(y)) return false;
    return true;
}

bool ReadFirstImage(GifFileType* gif, const GifSource& source, int transparentIndex,
                    RgbaImage* out) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif->Image;
    if (!IsPictureSizeAllowed(desc.Width, desc.Height)) return false;
    const std::uint64_t remaining = source.bytes.size - source.position;
    // Checked before the index buffer is allocated, so a short file cannot claim a huge image: 100
    // remaining bytes allow 273100 + 4096 pixels.
    if (std::uint64_t(desc.Width) * desc.Height > remaining * kMaxPixelsPerLzwByte + 4096)
        return false;
    // The image's own colour map takes precedence over the screen's.
    const ColorMapObject* colors = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colors == nullptr || colors->Colors == nullptr) return false;

    std::vector<GifPixelType> indices;
    if (!ReadIndices(gif, desc.Width, desc.Height, &indices)) return false;

    // The screen grows to hold an image that reaches past it.
    const std::int64_t screenWidth = std::max<std::int64_t>(gif->SWidth, std::int64_t{desc.Left} + desc.Width);
    // A screen of 10 rows with a 5-row image at top 8 grows to 13 rows.
    const std::int64_t screenHeight = std::max<std::int64_t>(gif->SHeight, std::int64_t{desc.Top} + desc.Height);
    if (!IsPictureSizeAllowed(screenWidth, screenHeight)) return false;
    if (screenWidth * screenHeight - std::int64_t{desc.Width} * desc.Height > kMaxScreenPixelsBeyondImage)
        return false;
    RgbaImage image;
    image.width = static_cast<int>(screenWidth);
    image.height = static_cast<int>(screenHeight);
    image.pixels.assign(static_cast<std::size_t>(screenWidth * screenHeight), 0);
    for (int y = 0; y < desc.Height; ++y) {
        for (int x = 0; x < desc.Width; ++x) {
            const int index = indices[static_cast<std::size_t>(y) * desc.Width + x];
            std::uint32_t pixel = PackOpaqueRgb(0, 0, 0);  // an index past the colour map
            // Tested before the colour lookup, so a transparent index past the colour map still
            // gives a transparent pixel. The value -1 matches no index.
            if (index == transparentIndex) {
                pixel = 0;
            } else if (index < colors->ColorCount) {
                const GifColorType& c = colors->Colors[index];
                pixel = PackOpaqueRgb(c.Red, c.Green, c.Blue);
            }
            image.pixels[static_cast<std::size_t>(desc.Top + y) * screenWidth + desc.Left + x] = pixel;
        }
    }
    *out = std::move(image);
    return true;
}

bool ReadGif(GifFileType* gif, const GifSource& source, RgbaImage* out) {
    int transparentIndex = -1;
    // Extensions before the image are consumed here; whatever follows the first image is not read.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return ReadFirstImage(gif, source, transparentIndex, out);
        if (type != EXTENSION_RECORD_TYPE) return false;  // the stream ended without an image
        if (!ReadExtension(gif, &transparentIndex)) return false;
    }
}

}  // namespace

bool DecodeGif(ByteSpan bytes, RgbaImage* out) {
    if (bytes.size < 6 || (std::memcmp(bytes.data, "GIF87a", 6) != 0 &&
                           std::memcmp(bytes.data, "GIF89a", 6) != 0))
        return false;
    GifSource source{bytes, 0};
    int error = 0;
    GifCloser closer{DGifOpen(&source, ReadFromMemory, &error)};
    if (closer.gif == nullptr) return false;
    // The buffers for indices and pixels can be large; running out of memory counts as a failed
    // decode.
    try {
        return ReadGif(closer.gif, source, out);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace zipsetup
