/*
 * Checks DecodePng by encoding known pictures with MakePng and comparing the decoded pixels
 * exactly, as PNG is lossless. The pictures are chosen to fit what each colour type can store.
 * Damaged files are made from a good one by cutting or overwriting bytes, and forged sizes by
 * WithHeaderSize; all must be refused, while the good one still decodes.
 */
#include "ui/picture/png_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/ui/picture/picture_fixtures.h"

namespace zipsetup {
namespace {

using fixtures::PngColour;

// 3 x 2 with one fully transparent and one half-transparent pixel.
RgbaImage TranslucentPicture() {
    // Pixel 0x80204060 must return with its colour unchanged beside alpha 0x80, so a decoder that
    // multiplies colour by alpha would fail.
    return fixtures::ImageFromRows({{0xFFFF0000u, 0x00000000u, 0xFF0000FFu},
                                    {0x80204060u, 0xFFFFFFFFu, 0xFF123456u}});
}

RgbaImage OpaquePicture() {
    // Alpha is 0xFF throughout because the RGB type stores none and the comparison covers alpha
    // too.
    return fixtures::ImageFromRows({{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu},
                                    {0xFF204060u, 0xFFFFFFFFu, 0xFF123456u}});
}

RgbaImage GreyPicture() {
    // The three channels of a pixel are equal, since MakePng stores only one of them for grey.
    return fixtures::ImageFromRows({{0xFF000000u, 0xFF7F7F7Fu}, {0xFF202020u, 0xFFFFFFFFu}});
}

// Every pixel different, large enough for all seven interlace passes.
RgbaImage GradientPicture(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.push_back(PackArgb(255 - x, x * 20, y * 20, (x * y) & 0xFF));
    return image;
}

// picture serves both as the encoder's input and as the expected result.
struct PngCase {
    const char* name;
    RgbaImage picture;
    PngColour colour;
    bool interlaced;
};

TEST(DecodePng, DecodesEveryColourTypeToArgbKeepingAlpha) {
    // The 2 x 2 interlaced grey picture has pixels in passes 1, 6 and 7 only, so it also covers
    // empty passes.
    const PngCase cases[] = {
        {"RGBA", TranslucentPicture(), PngColour::kRgba, false},
        {"RGBA 16-bit", TranslucentPicture(), PngColour::kRgba16, false},
        {"palette with transparency", TranslucentPicture(), PngColour::kPaletteWithTransparency, false},
        {"RGB", OpaquePicture(), PngColour::kRgb, false},
        {"grey", GreyPicture(), PngColour::kGrey, false},
        {"interlaced RGBA", GradientPicture(19, 13), PngColour::kRgba, true},
        {"interlaced grey", GreyPicture(), PngColour::kGrey, true},
    };
    for (const PngCase& c : cases) {
        const Bytes png = fixtures::MakePng(c.picture, c.colour, c.interlaced);
        RgbaImage image;
        ASSERT_TRUE(DecodePng(png, &image)) << c.name;
        EXPECT_EQ(image.width, c.picture.width) << c.name;
        EXPECT_EQ(image.height, c.picture.height) << c.name;
        EXPECT_EQ(image.pixels, c.picture.pixels) << c.name;
    }
}

// Rewrites the size in the header chunk, with a matching checksum.
Bytes WithHeaderSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // PNG numbers are stored high byte first: 16385 is written as 00 00 40 01.
    auto putBigEndian = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    putBigEndian(16, width);
    putBigEndian(20, height);
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
    // stored at 29. It has to be computed after both sizes are in place; otherwise the file would
    // be refused for its checksum and not for its size.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    putBigEndian(29, static_cast<std::uint32_t>(crc));
    return png;
}

TEST(DecodePng, RefusesDamagedAndOversizedPictures) {
    const Bytes good = fixtures::MakePng(GradientPicture(16, 16), PngColour::kRgba);
    Bytes badChecksum = good;
    // Byte 30 lies inside the header chunk's checksum, so the header fields themselves stay valid.
    badChecksum[30] ^= 0x01;
    Bytes badData = good;
    // The data chunk starts at 33, so its length, type and first four data bytes survive. The last
    // 20 bytes keep the end chunk, the data checksum and four bytes before it; only the compressed
    // middle changes.
    for (std::size_t i = 45; i < good.size() - 20; ++i) badData[i] = static_cast<char>(i * 7);
    // Holds data for a single grey pixel, so each larger size forged below promises more than the
    // file contains.
    const Bytes wide = fixtures::MakePng(GradientPicture(1, 1), PngColour::kGrey);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"signature only", good.substr(0, 8)},
        {"garbage after the signature", good.substr(0, 8) + Bytes(100, '\x33')},
        {"header checksum wrong", badChecksum},
        {"cut inside the image data", good.substr(0, good.size() / 2)},
        {"image data overwritten", badData},
        {"wider than the limit", WithHeaderSize(wide, 16385, 1)},
        {"forged height far beyond the data", WithHeaderSize(wide, 16384, 16384)},
        {"forged size within the limit", WithHeaderSize(wide, 300, 200)},
    };
    for (const auto& c : cases) {
        RgbaImage image;
        EXPECT_FALSE(DecodePng(c.bytes, &image)) << c.name;
    }
    RgbaImage image;
    EXPECT_TRUE(DecodePng(good, &image));
}

}  // namespace
}  // namespace zipsetup
