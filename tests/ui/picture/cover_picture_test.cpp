/*
 * Checks how a cover picture becomes fully opaque pixels. The blending tests pin down the
 * arithmetic for a single ARGB pixel over a background colour, which lets the later tests state
 * exact pixels for whole PNG and icon files. One table of small pictures, built by the shared
 * fixtures, serves both the opacity test and the truncation test. The failure tests look only at
 * the returned flag, not at what the output image holds.
 */
#include "ui/picture/cover_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/picture/picture_fixtures.h"
#include "ui/picture/picture_decoder.h"
#include "ui/picture/picture_kind.h"

namespace zipsetup {
namespace {

using fixtures::ImageFromRows;

// The top byte is zero, as in the other backgrounds here, yet blended pixels must carry alpha FF.
// Expected values therefore OR in 0xFF000000.
constexpr std::uint32_t kButtonFace = 0x00F0F0F0u;

struct BlendCase {
    std::uint32_t picture, background, expected;
};

TEST(BlendOverBackground, WeighsPictureAndBackgroundByAlpha) {
    const BlendCase cases[] = {
        {0x00123456u, 0x00C0C0C0u, 0xFFC0C0C0u},  // transparent: exactly the background
        {0x00FFFFFFu, 0x00000000u, 0xFF000000u},
        {0xFF123456u, 0x00C0C0C0u, 0xFF123456u},  // opaque: exactly the picture
        {0xFF000000u, 0x00FFFFFFu, 0xFF000000u},
        {0x80FF0000u, 0x000000FFu, 0xFF80007Fu},  // 128/255 red + 127/255 blue
        {0x40C80000u, 0x00640000u, 0xFF7D0000u},  // 64/255 * 200 + 191/255 * 100 = 125.1
        {0x01FF00FFu, 0x0000FF00u, 0xFF01FE01u},  // 255/255 - 1/255 rounds to 254
    };
    for (const BlendCase& c : cases)
        EXPECT_EQ(BlendOverBackground(c.picture, c.background), c.expected)
            << std::hex << c.picture << " over " << c.background;
}

// Sweeps all 256 alpha values against a floating-point reference, so an integer shortcut that
// drifts for only a few alphas still fails. The three channels use different value pairs, which
// also exposes swapped channels.
TEST(BlendOverBackground, MatchesTheExactFormulaForEveryAlpha) {
    for (std::uint32_t alpha = 0; alpha <= 255; ++alpha) {
        const std::uint32_t blended = BlendOverBackground((alpha << 24) | 0x00C86400u, 0x00329619u);
        const double a = alpha / 255.0;
        const int channels[3][2] = {{0xC8, 0x32}, {0x64, 0x96}, {0x00, 0x19}};
        for (int i = 0; i < 3; ++i) {
            const double exact = a * channels[i][0] + (1 - a) * channels[i][1];
            // The shift is 16, 8 and 0 for red, green and blue, matching the order of the channels
            // table.
            const int got = (blended >> (16 - 8 * i)) & 0xFF;
            // A tolerance of 0.5 demands rounding to the nearest value. At alpha 128, red is
            // 128/255 * 200 + 127/255 * 50 = 125.29, so 125 passes and 126 fails.
            EXPECT_NEAR(got, exact, 0.5) << "alpha " << alpha << " channel " << i;
        }
        EXPECT_EQ(blended >> 24, 0xFFu);
    }
}

TEST(DecodeCoverPicture, ShowsPngTransparencyOverTheBackground) {
    // One pixel each for alpha 0, 255 and 128: the first must become the blue background, the
    // second stay as it is, and the third mix to 128 red and 127 blue.
    const RgbaImage picture = ImageFromRows({{0x00123456u, 0xFF123456u, 0x80FF0000u}});
    RgbaImage cover;
    ASSERT_TRUE(DecodeCoverPicture(fixtures::MakePng(picture, fixtures::PngColour::kRgba), 0x000000FFu, &cover));
    EXPECT_EQ(cover.width, 3);
    EXPECT_EQ(cover.height, 1);
    EXPECT_EQ(cover.pixels, (std::vector<std::uint32_t>{0xFF0000FFu, 0xFF123456u, 0xFF80007Fu}));
}

TEST(DecodeCoverPicture, ShowsAnIconMaskAsTheBackground) {
    fixtures::IconEntryFixture entry;
    // Row byte 0x01 holds two 4-bit indices, 0 (red) and 1 (green). Mask byte 0x40 sets the bit of
    // the second pixel, so green must give way to the background.
    entry.image = fixtures::MakeIconDib(2, 1, 4, {0xFF0000, 0x00FF00}, {Bytes("\x01", 1)}, {Bytes("\x40", 1)});
    RgbaImage cover;
    ASSERT_TRUE(DecodeCoverPicture(fixtures::MakeIconFile({entry}), kButtonFace, &cover));
    EXPECT_EQ(cover.pixels, (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF000000u | kButtonFace}));
}

// One small valid picture of each kind, and what it decodes to.
struct KindPicture {
    const char* name;
    PictureKind kind;
    Bytes bytes;
    int width, height;
};

// Every picture has a width different from its height, so a decoder that swaps them fails the size
// checks.
std::vector<KindPicture> ValidPictures() {
    fixtures::DibFixture dib;
    dib.width = 2;
    dib.height = 3;
    fixtures::GifFixture gif;
    gif.screenWidth = gif.width = 4;
    gif.screenHeight = gif.height = 1;
    gif.colours = {0x000000, 0xFFFFFF};
    gif.indices = {0, 1, 0, 1};
    gif.transparentIndex = 1;
    fixtures::IconEntryFixture icon;
    icon.image = fixtures::MakeIconDib(3, 2, 1, {0, 0xFFFFFF}, {Bytes(1, '\0'), Bytes(1, '\0')}, {Bytes(1, '\0'), Bytes(1, '\0')});
    fixtures::PcxFixture pcx;
    pcx.width = 5;
    pcx.height = 2;
    // Each line is stored one byte longer than the picture is wide; the decoded width must still
    // be 5.
    pcx.bytesPerLine = 6;
    pcx.scanLines = {Bytes(6, '\x01'), Bytes(6, '\x02')};
    RgbaImage png;
    png.width = 6;
    png.height = 7;
    // 42 is 6 * 7 pixels. They are half transparent, so they pass the opacity check only if
    // blending really takes place.
    png.pixels.assign(42, 0x80FFFFFFu);
    return {
        {"bitmap", PictureKind::kBitmap, fixtures::MakeBitmapFile(fixtures::MakeDibHeader(dib), Bytes(24, '\x55')), 2, 3},
        {"jpeg", PictureKind::kJpeg, fixtures::MakeSolidJpeg(9, 4, 0x808080, fixtures::JpegColour::kRgb), 9, 4},
        {"png", PictureKind::kPng, fixtures::MakePng(png, fixtures::PngColour::kRgba), 6, 7},
        {"gif", PictureKind::kGif, fixtures::MakeGif(gif), 4, 1},
        {"icon", PictureKind::kIcon, fixtures::MakeIconFile({icon}), 3, 2},
        {"pcx", PictureKind::kPcx, fixtures::MakePcx(pcx), 5, 2},
    };
}

TEST(DecodeCoverPicture, DecodesEveryKindOpaque) {
    for (const KindPicture& p : ValidPictures()) {
        // Confirms that the bytes are recognised as the intended kind; otherwise a success could
        // come from a different decoder.
        ASSERT_EQ(RecognisePictureKind(p.bytes), p.kind) << p.name;
        RgbaImage cover;
        ASSERT_TRUE(DecodeCoverPicture(p.bytes, kButtonFace, &cover)) << p.name;
        EXPECT_EQ(cover.width, p.width) << p.name;
        EXPECT_EQ(cover.height, p.height) << p.name;
        // Without this size check, an empty pixel vector would pass the loop below without testing
        // anything.
        ASSERT_EQ(cover.pixels.size(), static_cast<std::size_t>(p.width * p.height)) << p.name;
        for (std::uint32_t pixel : cover.pixels) ASSERT_EQ(pixel >> 24, 0xFFu) << p.name;
    }
}

// Each input starts with enough of a signature to be recognised, then continues with garbage.
// Failure must therefore come from decoding, except for the unknown case, which has no kind at
// all. The icon and cursor prefixes pass an explicit length because their zero bytes would
// otherwise end the string.
TEST(DecodeCoverPicture, GivesNoPictureForUndecodableBytesOfEveryKind) {
    const Bytes garbage(120, '\x9C');
    const struct {
        const char* name;
        PictureKind kind;
        Bytes bytes;
    } cases[] = {
        {"bitmap", PictureKind::kBitmap, "BM" + garbage},
        {"jpeg", PictureKind::kJpeg, "\xFF\xD8" + garbage},
        {"png", PictureKind::kPng, "\x89PNG" + garbage},
        {"gif", PictureKind::kGif, "GIF89a" + garbage},
        {"icon", PictureKind::kIcon, Bytes("\0\0\1\0\1\0", 6) + garbage},
        {"cursor", PictureKind::kIcon, Bytes("\0\0\2\0\1\0", 6) + garbage},
        {"pcx", PictureKind::kPcx, "\x0A\x05\x01\x08" + garbage},
        {"unknown", PictureKind::kNone, garbage},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(RecognisePictureKind(c.bytes), c.kind) << c.name;
        RgbaImage cover;
        EXPECT_FALSE(DecodeCoverPicture(c.bytes, kButtonFace, &cover)) << c.name;
        EXPECT_FALSE(DecodePicture(c.bytes, &cover)) << c.name;
    }
}

TEST(DecodeCoverPicture, GivesNoPictureForFewerThanEightBytes) {
    for (const KindPicture& p : ValidPictures()) {
        // Tries every prefix from 0 to 7 bytes, including ones that already hold a complete
        // signature such as the two bytes "BM".
        for (std::size_t size = 0; size < 8; ++size) {
            RgbaImage cover;
            EXPECT_FALSE(DecodeCoverPicture(p.bytes.substr(0, size), kButtonFace, &cover)) << p.name << " " << size;
        }
    }
}

}  // namespace
}  // namespace zipsetup
