/*
 * Checks DecodeJpeg on pictures that the fixtures compress in memory. Good pictures must come back
 * with the right size and nearly the right colours, with NearColour absorbing the error of lossy
 * coding. Bad ones are cut or patched copies of a good picture, and the intact original is decoded
 * last to show that the damage alone causes the refusals.
 */
#include "ui/picture/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/ui/picture/picture_fixtures.h"

namespace zipsetup {
namespace {

using fixtures::JpegColour;

// Lossy coding at full quality keeps a flat colour within a few levels.
::testing::AssertionResult NearColour(std::uint32_t actual, std::uint32_t expectedRgb) {
    // A JPEG carries no alpha, so the decoder has to supply exactly 0xFF; the tolerance below
    // covers only blue, green and red.
    if (ExtractAlpha(actual) != 0xFF) return ::testing::AssertionFailure() << std::hex << actual << " not opaque";
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = (actual >> shift) & 0xFF, e = (expectedRgb >> shift) & 0xFF;
        // A difference of 4 still passes: for 0x3C (60), values from 56 to 64 are accepted.
        if (std::abs(a - e) > 4)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expectedRgb;
    }
    return ::testing::AssertionSuccess();
}

struct SolidCase {
    const char* name;
    JpegColour colour;
    std::uint32_t rgb;
};

TEST(DecodeJpeg, DecodesColourGreyAndCmyk) {
    const SolidCase cases[] = {
        {"colour", JpegColour::kRgb, 0x3C78B4},
        {"grey", JpegColour::kGrey, 0x999999},
        {"CMYK", JpegColour::kCmyk, 0x3C78B4},
        {"inverted Adobe CMYK", JpegColour::kCmykAdobe, 0x3C78B4},
    };
    for (const SolidCase& c : cases) {
        RgbaImage image;
        // 13 x 7 is no multiple of the 8 x 8 coding block, so padding at the right and bottom
        // edges must not reach the image.
        ASSERT_TRUE(DecodeJpeg(fixtures::MakeSolidJpeg(13, 7, c.rgb, c.colour), &image)) << c.name;
        EXPECT_EQ(image.width, 13) << c.name;
        EXPECT_EQ(image.height, 7) << c.name;
        ASSERT_EQ(image.pixels.size(), 13u * 7u) << c.name;
        for (std::uint32_t pixel : image.pixels) ASSERT_TRUE(NearColour(pixel, c.rgb)) << c.name;
    }
}

TEST(DecodeJpeg, KeepsLeftAndRightApartInOneOrManyScans) {
    for (bool progressive : {false, true}) {
        RgbaImage image;
        ASSERT_TRUE(DecodeJpeg(fixtures::MakeTwoColourJpeg(32, 16, 0xFF0000, 0x0000FF, progressive), &image))
            << progressive;
        // Has to stop the test on a wrong size, because the loop indexes up to 15 * 32 + 29 = 509.
        ASSERT_EQ(image.pixels.size(), 32u * 16u);
        for (int y = 0; y < 16; ++y) {
            // Columns 2 and 29 lie well away from the colour change at column 16, where lossy
            // coding may blend the halves.
            EXPECT_TRUE(NearColour(image.pixels[y * 32 + 2], 0xFF0000)) << y << " " << progressive;
            EXPECT_TRUE(NearColour(image.pixels[y * 32 + 29], 0x0000FF)) << y << " " << progressive;
        }
    }
}

// Rewrites width and height in the first baseline frame header.
Bytes WithFrameSize(Bytes jpeg, int width, int height) {
    // Two length bytes and one precision byte follow the two-byte marker, so height starts at
    // offset 5 and width at 7, high byte first. Pass baseline files only: progressive ones carry
    // FF C2 instead.
    const std::size_t sof = jpeg.find("\xFF\xC0", 0, 2);
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

TEST(DecodeJpeg, RefusesDamagedTruncatedAndOversizedPictures) {
    const Bytes good = fixtures::MakeTwoColourJpeg(32, 32, 0xFF0000, 0x0000FF);
    const std::size_t scan = good.find("\xFF\xDA", 0, 2);
    const Bytes progressive = fixtures::MakeTwoColourJpeg(32, 32, 0xFF0000, 0x0000FF, true);
    // The scan header of a three-component picture takes 14 bytes, so scan + 14 keeps the headers
    // and no coded data. Height 48 instead of 32 asks for one more row of 16-line units, the unit
    // size under the encoder's default chroma subsampling.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"signature only", good.substr(0, 2)},
        {"garbage after the signature", good.substr(0, 2) + Bytes(200, '\x47')},
        {"headers without scan data", good.substr(0, scan + 14)},
        {"cut in the middle of the scan", good.substr(0, scan + (good.size() - scan) / 3)},
        {"progressive, cut before its last scans", progressive.substr(0, progressive.size() * 2 / 3)},
        {"progressive, its end marker lost", progressive.substr(0, progressive.size() - 2)},
        {"wider than the limit", WithFrameSize(good, 16385, 32)},
        {"beyond the pixel limit", WithFrameSize(good, 16000, 16000)},
        {"forged size far beyond the data", WithFrameSize(good, 4000, 3000)},
        {"one block row more than the data", WithFrameSize(good, 32, 48)},
    };
    for (const auto& c : cases) {
        RgbaImage image;
        EXPECT_FALSE(DecodeJpeg(c.bytes, &image)) << c.name;
    }
    RgbaImage image;
    EXPECT_TRUE(DecodeJpeg(good, &image));
}

}  // namespace
}  // namespace zipsetup
