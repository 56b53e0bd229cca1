/*
 * Builds small picture files in memory for the decoder tests. PNG, JPEG and GIF go through libpng,
 * libjpeg and giflib, with callbacks or a memory destination collecting the output; bitmaps, icons
 * and PCX files are laid out byte by byte. The hand-made formats share the little-endian Put
 * helpers, and Channel splits packed colours for nearly all of the builders. Fixtures are mostly
 * taken as given, so a test can describe a picture that a decoder ought to refuse.
 */
#include "tests/ui/picture/picture_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace zipsetup {
namespace fixtures {

// Keeps the low byte only, which lets the wider helpers pass shifted values without masking:
// PutU16 of 0x1234 appends 34, then 12.
void PutU8(Bytes* out, std::uint32_t value) { out->push_back(static_cast<char>(value & 0xFF)); }
void PutU16(Bytes* out, std::uint32_t value) {
    PutU8(out, value);
    PutU8(out, value >> 8);
}
void PutU32(Bytes* out, std::uint32_t value) {
    PutU16(out, value);
    PutU16(out, value >> 16);
}

// The width comes from the first row alone, so rows of unequal length would leave a pixel count
// that differs from width x height. No rows give a 0 x 0 image.
RgbaImage ImageFromRows(const std::vector<std::vector<std::uint32_t>>& rows) {
    RgbaImage image;
    image.height = static_cast<int>(rows.size());
    image.width = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const auto& row : rows) image.pixels.insert(image.pixels.end(), row.begin(), row.end());
    return image;
}

// ---- PNG -------------------------------------------------------------------

namespace {

// The io pointer is the Bytes object that MakePng registers with png_set_write_fn; it has to
// outlive the writing.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<Bytes*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}
// Memory needs no flushing, but the callback must exist: given null, libpng falls back on one that
// treats the io pointer as a FILE.
void FlushNothing(png_structp) {}
// A fixture that libpng refuses is a broken test; stop loudly.
void AbortOnPngError(png_structp, png_const_charp message) {
    // libpng requires that an error callback does not return; aborting meets that without any
    // setjmp in MakePng.
    std::fprintf(stderr, "png fixture: %s\n", message);
    std::abort();
}

// Shift 16 gives red, 8 green, 0 blue and 24 alpha. The narrow return type drops the higher bits.
std::uint8_t Channel(std::uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

}  // namespace

// Chooses the format, gathers a palette if one is needed, converts the pixels to packed samples
// and lets libpng write them. For kGrey only the blue channel is stored, and kRgb drops alpha, so
// a picture survives the round trip only if its pixels fit the chosen type.
Bytes MakePng(const RgbaImage& image, PngColour colour, bool interlaced) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, AbortOnPngError, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    png_set_write_fn(png, &out, AppendPngBytes, FlushNothing);

    // These defaults describe 8-bit RGBA; the switch changes what differs. bytesPerPixel has to
    // match what the sample loop appends, because the row pointers are computed from it.
    int colourType = PNG_COLOR_TYPE_RGBA, depth = 8, bytesPerPixel = 4;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;
    std::map<std::uint32_t, int> paletteIndex;
    switch (colour) {
        case PngColour::kRgba: break;
        case PngColour::kRgb: colourType = PNG_COLOR_TYPE_RGB; bytesPerPixel = 3; break;
        case PngColour::kGrey: colourType = PNG_COLOR_TYPE_GRAY; bytesPerPixel = 1; break;
        case PngColour::kRgba16: depth = 16; bytesPerPixel = 8; break;
        case PngColour::kPaletteWithTransparency:
            colourType = PNG_COLOR_TYPE_PALETTE;
            bytesPerPixel = 1;
            // Gives each distinct ARGB value the next index, in order of first appearance, and
            // keeps colour and alpha at the same position in two lists. Pixels A, B, A give
            // indices 0, 1, 0. Two pixels that differ only in alpha get separate entries. A
            // picture may have at most 256 distinct values, the limit of an 8-bit palette.
            for (std::uint32_t p : image.pixels) {
                if (paletteIndex.count(p)) continue;
                paletteIndex[p] = static_cast<int>(palette.size());
                palette.push_back({Channel(p, 16), Channel(p, 8), Channel(p, 0)});
                paletteAlpha.push_back(Channel(p, 24));
            }
            break;
    }
    // Comes before the palette calls because the permitted palette length depends on the colour
    // type and depth set here.
    png_set_IHDR(png, info, image.width, image.height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
    }
    std::vector<png_byte> data;
    for (std::uint32_t p : image.pixels) {
        switch (colour) {
            case PngColour::kRgba:
                data.insert(data.end(), {Channel(p, 16), Channel(p, 8), Channel(p, 0), Channel(p, 24)});
                break;
            case PngColour::kRgb:
                data.insert(data.end(), {Channel(p, 16), Channel(p, 8), Channel(p, 0)});
                break;
            case PngColour::kGrey:
                data.push_back(Channel(p, 0));
                break;
            case PngColour::kRgba16:  // each 8-bit value v as the 16-bit value v * 257
                // Red, green, blue, then alpha. Both bytes of a sample are equal (0x80 becomes
                // 0x8080), so PNG's high-byte-first order needs no extra care.
                for (int shift : {16, 8, 0, 24}) data.insert(data.end(), {Channel(p, shift), Channel(p, shift)});
                break;
            case PngColour::kPaletteWithTransparency:
                data.push_back(static_cast<png_byte>(paletteIndex[p]));
                break;
        }
    }
    // Points into data, so data must not grow from here on or the pointers would dangle.
    std::vector<png_bytep> rows;
    for (int y = 0; y < image.height; ++y)
        rows.push_back(data.data() + static_cast<std::size_t>(y) * image.width * bytesPerPixel);
    png_write_info(png, info);
    // Takes the whole image at once and runs the seven interlace passes itself when Adam7 was
    // chosen.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG ------------------------------------------------------------------

namespace {

// Samples are interleaved rows, top first, without padding: width x components bytes each, with
// one component for grey, four for CMYK and three for RGB.
Bytes CompressJpeg(int width, int height, JpegColour colour,
                   const std::vector<std::uint8_t>& samples, bool progressive = false) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one prints the message and exits the process, so no return codes
    // are checked here.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    // Starting from null and 0 makes libjpeg allocate the buffer and enlarge it as needed. Pointer
    // and size are final only after jpeg_finish_compress, and the caller has to free the buffer.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    const bool cmyk = colour == JpegColour::kCmyk || colour == JpegColour::kCmykAdobe;
    cinfo.input_components = colour == JpegColour::kGrey ? 1 : cmyk ? 4 : 3;
    cinfo.in_color_space = colour == JpegColour::kGrey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, so that must be set first; it also resets the other parameters, so
    // quality, markers and progression have to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (cmyk) {
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
        // Has to come after jpeg_set_colorspace, which turns the Adobe marker on for CMYK; plain
        // kCmyk needs it off again.
        cinfo.write_Adobe_marker = colour == JpegColour::kCmykAdobe;
    }
    // The scan script depends on the component count and colour space, so it is made once both are
    // settled.
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const int stride = width * cinfo.input_components;
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace

// Grey takes its level from the blue channel, so rgb should have three equal channels for that
// colour.
Bytes MakeSolidJpeg(int width, int height, std::uint32_t rgb, JpegColour colour) {
    std::vector<std::uint8_t> samples;
    const std::uint8_t r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
    for (int i = 0; i < width * height; ++i) {
        switch (colour) {
            case JpegColour::kRgb: samples.insert(samples.end(), {r, g, b}); break;
            case JpegColour::kGrey: samples.push_back(b); break;
            // Ink amounts with no black: c = 255 - r; Adobe stores them inverted.
            case JpegColour::kCmyk:
                // For 0x3C78B4 (60, 120, 180) the inks are 195, 135, 75 and black 0; the Adobe
                // form below stores 60, 120, 180, 255.
                samples.insert(samples.end(), {std::uint8_t(255 - r), std::uint8_t(255 - g), std::uint8_t(255 - b), 0});
                break;
            case JpegColour::kCmykAdobe: samples.insert(samples.end(), {r, g, b, 255}); break;
        }
    }
    return CompressJpeg(width, height, colour, samples);
}

Bytes MakeTwoColourJpeg(int width, int height, std::uint32_t leftRgb, std::uint32_t rightRgb,
                        bool progressive) {
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Halving rounds down, so with an odd width the right colour gets the extra column.
            const std::uint32_t c = x < width / 2 ? leftRgb : rightRgb;
            samples.insert(samples.end(), {Channel(c, 16), Channel(c, 8), Channel(c, 0)});
        }
    return CompressJpeg(width, height, JpegColour::kRgb, samples, progressive);
}

// ---- GIF -------------------------------------------------------------------

namespace {

// giflib treats a returned count other than size as a write error.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int size) {
    static_cast<Bytes*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size);
    return size;
}

// Giflib accepts only power-of-two map sizes, so the list is padded with black: 5 colours give 8
// entries, and even an empty list gives 2. The caller frees the result.
ColorMapObject* MakeColourMap(const std::vector<std::uint32_t>& colours) {
    int count = 2;
    while (count < static_cast<int>(colours.size())) count *= 2;
    std::vector<GifColorType> entries(count, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i)
        entries[i] = GifColorType{Channel(colours[i], 16), Channel(colours[i], 8), Channel(colours[i], 0)};
    return GifMakeMapObject(count, entries.data());
}

}  // namespace

Bytes MakeGif(const GifFixture& fixture) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
    if (gif == nullptr) throw std::runtime_error("gif fixture");
    // Selects GIF89a, which the transparency extension belongs to. Must precede the screen
    // descriptor, because the signature is written with it.
    EGifSetGifVersion(gif, true);
    ColorMapObject* colours = MakeColourMap(fixture.colours);
    EGifPutScreenDesc(gif, fixture.screenWidth, fixture.screenHeight, 8, 0,
                      fixture.localColourMap ? nullptr : colours);
    // A graphics control block applies to the image that follows, so it is written before the
    // image descriptor. A negative index leaves it out.
    if (fixture.transparentIndex >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = fixture.transparentIndex;
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension);
    }
    EGifPutImageDesc(gif, fixture.left, fixture.top, fixture.width, fixture.height,
                     fixture.interlaced, fixture.localColourMap ? colours : nullptr);
    // giflib stores lines in the order they are handed over, so interlacing has to be done here.
    // For height 10 the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    std::vector<int> order;
    if (fixture.interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < fixture.height; y += step[pass]) order.push_back(y);
    } else {
        for (int y = 0; y < fixture.height; ++y) order.push_back(y);
    }
    // EGifPutLine wants a writable line, so each one is copied out of the const fixture. indices
    // must hold width x height entries.
    std::vector<GifPixelType> row(fixture.width);
    for (int y : order) {
        std::memcpy(row.data(), fixture.indices.data() + static_cast<std::size_t>(y) * fixture.width,
                    fixture.width);
        EGifPutLine(gif, row.data(), fixture.width);
    }
    // Writes the trailer and releases gif, so out is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(colours);
    return out;
}

// ---- Bitmaps and icons -----------------------------------------------------

namespace {

void PutPaletteEntry(Bytes* out, std::uint32_t rgb) {
    PutU8(out, rgb);
    PutU8(out, rgb >> 8);
    PutU8(out, rgb >> 16);
    PutU8(out, 0);
}

}  // namespace

// Fields follow the 40-byte header in file order, so no line may move. A negative height goes
// through the unsigned cast as two's complement: -2 is stored as FE FF FF FF.
Bytes MakeDibHeader(const DibFixture& dib) {
    Bytes out;
    PutU32(&out, 40);
    PutU32(&out, static_cast<std::uint32_t>(dib.width));
    PutU32(&out, static_cast<std::uint32_t>(dib.height));
    PutU16(&out, 1);
    PutU16(&out, dib.bitCount);
    PutU32(&out, dib.compression);
    PutU32(&out, 0);  // image size
    PutU32(&out, 2835);
    PutU32(&out, 2835);
    PutU32(&out, static_cast<std::uint32_t>(dib.palette.size()));
    PutU32(&out, 0);
    // The masks lie outside the 40 bytes counted in the size field and come before any colour
    // table.
    for (std::uint32_t mask : dib.masks) PutU32(&out, mask);
    for (std::uint32_t rgb : dib.palette) PutPaletteEntry(&out, rgb);
    return out;
}

Bytes PadRows(const std::vector<Bytes>& rows) {
    Bytes out;
    // Each row is copied, so the padding does not touch the caller's data. Five bytes become
    // eight; a length divisible by 4 stays as it is.
    for (Bytes row : rows) {
        while (row.size() % 4 != 0) row.push_back('\0');
        out += row;
    }
    return out;
}

// The file header takes 14 bytes: signature, file size, a zero field and the pixel offset. With a
// 40-byte info header and no palette, pixels start at 54.
Bytes MakeBitmapFile(const Bytes& dibHeader, const Bytes& pixels) {
    Bytes out = "BM";
    PutU32(&out, static_cast<std::uint32_t>(14 + dibHeader.size() + pixels.size()));
    PutU32(&out, 0);
    PutU32(&out, static_cast<std::uint32_t>(14 + dibHeader.size()));
    return out + dibHeader + pixels;
}

Bytes MakeIconFile(const std::vector<IconEntryFixture>& entries, std::uint16_t type) {
    Bytes out;
    PutU16(&out, 0);
    PutU16(&out, type);
    PutU16(&out, static_cast<std::uint32_t>(entries.size()));
    // Images start after the 6-byte directory header and all 16-byte entries: with two entries the
    // first is at 38. The offset then grows by each image's size, which holds only while the last
    // loop appends the images in the same order.
    std::size_t offset = 6 + 16 * entries.size();
    for (const IconEntryFixture& e : entries) {
        PutU8(&out, e.widthByte);
        PutU8(&out, e.heightByte);
        PutU8(&out, e.colourCount);
        PutU8(&out, 0);
        PutU16(&out, 1);
        PutU16(&out, e.bitCount);
        PutU32(&out, static_cast<std::uint32_t>(e.image.size()));
        PutU32(&out, static_cast<std::uint32_t>(offset));
        offset += e.image.size();
    }
    for (const IconEntryFixture& e : entries) out += e.image;
    return out;
}

Bytes MakeIconDib(int width, int height, int bitCount, const std::vector<std::uint32_t>& palette,
                  const std::vector<Bytes>& xorRowsBottomUp, const std::vector<Bytes>& andRowsBottomUp) {
    DibFixture dib;
    dib.width = width;
    // Icons count the XOR and AND rows together, so a 32-line icon stores 64.
    dib.height = 2 * height;
    dib.bitCount = bitCount;
    dib.palette = palette;
    return MakeDibHeader(dib) + PadRows(xorRowsBottomUp) + PadRows(andRowsBottomUp);
}

// ---- PCX -------------------------------------------------------------------

Bytes MakePcx(const PcxFixture& pcx) {
    Bytes out(128, '\0');
    out[0] = 0x0A;
    out[1] = static_cast<char>(pcx.version);
    out[2] = 1;
    out[3] = static_cast<char>(pcx.bitsPerPixel);
    // Overwrites header bytes at a fixed position, unlike PutU16, which appends.
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    put16(4, 0);
    put16(6, 0);
    // The header stores the last column and row, counted from 0, rather than the size: width 3 is
    // written as 2.
    put16(8, pcx.width - 1);
    put16(10, pcx.height - 1);
    // Sixteen entries fill bytes 16 to 63; more would run into the fields that follow.
    for (std::size_t i = 0; i < pcx.headerPalette.size(); ++i) {
        out[16 + 3 * i] = static_cast<char>(Channel(pcx.headerPalette[i], 16));
        out[17 + 3 * i] = static_cast<char>(Channel(pcx.headerPalette[i], 8));
        out[18 + 3 * i] = static_cast<char>(Channel(pcx.headerPalette[i], 0));
    }
    out[65] = static_cast<char>(pcx.planes);
    put16(66, pcx.bytesPerLine);
    put16(68, 1);
    for (const Bytes& line : pcx.scanLines) {
        for (std::size_t i = 0; i < line.size();) {
            // A count has only the low six bits of its byte, hence at most 63. The search starts
            // afresh for each line, so the encoder never lets a run cross into the next one.
            std::size_t run = 1;
            while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
            const auto value = static_cast<std::uint8_t>(line[i]);
            // A byte of 0xC0 or more would be read as a count, so even a single F0 is written as
            // C1 F0. Four times 03 becomes C4 03, while a pair of 05 stays as two plain bytes.
            if (run >= 3 || value >= 0xC0) {
                PutU8(&out, 0xC0 | run);
                PutU8(&out, value);
                i += run;
            } else {
                PutU8(&out, value);
                ++i;
            }
        }
    }
    if (!pcx.tailPalette.empty()) {
        PutU8(&out, 0x0C);
        // Always writes 256 entries, black beyond those given, so marker and palette take 769
        // bytes and can be located from the end of the file.
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t rgb = i < static_cast<int>(pcx.tailPalette.size()) ? pcx.tailPalette[i] : 0;
            PutU8(&out, rgb >> 16);
            PutU8(&out, rgb >> 8);
            PutU8(&out, rgb);
        }
    }
    return out;
}

}  // namespace fixtures
}  // namespace zipsetup
