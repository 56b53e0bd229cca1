#include "ui/picture/icon_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/picture/picture_fixtures.h"

namespace zipsetup {
namespace {

using fixtures::IconEntryFixture;

// A classic icon image: only its header matters to the choice.
Bytes DibImage(int width, int height, int bitCount) {
    fixtures::DibFixture dib;
    dib.width = width;
    // The height in an icon's bitmap header counts the colour rows and the mask rows together, so
    // it is twice the visible height.
    dib.height = 2 * height;
    dib.bitCount = bitCount;
    return fixtures::MakeDibHeader(dib) + Bytes(16, '\0');
}

// A size of 0 stands for 256, since the directory has one byte per side; the image header then
// gets the real 256. A colour count of 0 is how the directory marks 256 colours or more.
IconEntryFixture Entry(int size, int colourCount, int bitCount) {
    IconEntryFixture e;
    e.widthByte = e.heightByte = static_cast<std::uint8_t>(size);
    e.colourCount = static_cast<std::uint8_t>(colourCount);
    e.bitCount = static_cast<std::uint16_t>(bitCount);
    e.image = DibImage(size == 0 ? 256 : size, size == 0 ? 256 : size, bitCount);
    return e;
}

// Index of the directory entry whose image the reference points at.
int EntryIndexOf(const Bytes& file, const IconImageRef& ref) {
    // This works by pointer distance, so the file passed in must be the same object that was given
    // to the chooser, and it must still be alive. A copy would have a different buffer.
    const std::size_t offset = ref.bytes.data - reinterpret_cast<const std::uint8_t*>(file.data());
    const std::size_t count = static_cast<std::uint8_t>(file[4]);
    for (std::size_t i = 0; i < count; ++i) {
        // The image offset is the last 4 bytes of a 16-byte entry; for entry 1 it starts at 6 + 16
        // + 12 = 34.
        const std::size_t at = 6 + 16 * i + 12;
        std::size_t entryOffset = 0;
        // Reads the little-endian value from its highest byte down.
        for (int b = 3; b >= 0; --b) entryOffset = (entryOffset << 8) | static_cast<std::uint8_t>(file[at + b]);
        if (entryOffset == offset) return static_cast<int>(i);
    }
    // No entry matched; -1 cannot equal any expected index, so the calling test fails.
    return -1;
}

struct ChoiceCase {
    const char* name;
    std::vector<IconEntryFixture> entries;
    int largeIndex, smallIndex;
};

TEST(ChooseIconImages, PicksSixteenColourImagesOfWidth32And16ElseTheLastEntry) {
    // Large and small are searched separately. Each takes the first entry of its width with a
    // colour count of 16 or more and falls back to the last entry when there is none. Counts of 0
    // and 2 do not qualify, so in the third case both choices land on the 48-wide entry at index
    // 2.
    const ChoiceCase cases[] = {
        {"32 then 16", {Entry(32, 16, 4), Entry(16, 16, 4)}, 0, 1},
        {"16 then 32", {Entry(16, 16, 4), Entry(32, 16, 4)}, 1, 0},
        {"all of 256 colours or more: last for both",
         {Entry(32, 0, 8), Entry(16, 0, 8), Entry(48, 0, 32)}, 2, 2},
        {"first qualifying entry in directory order",
         {Entry(32, 0, 8), Entry(32, 16, 4), Entry(32, 16, 4), Entry(16, 16, 4), Entry(16, 16, 4)}, 1, 3},
        {"two colours do not qualify", {Entry(32, 2, 1), Entry(16, 2, 1), Entry(48, 16, 4)}, 2, 2},
        {"colour count above 16 qualifies", {Entry(48, 0, 32), Entry(32, 200, 8), Entry(16, 17, 8)}, 1, 2},
        {"only a large one qualifies", {Entry(32, 16, 4), Entry(24, 16, 4), Entry(48, 0, 32)}, 0, 2},
        {"single entry", {Entry(48, 0, 32)}, 0, 0},
    };
    for (const ChoiceCase& c : cases) {
        // Kept in a variable because the choice refers to these bytes and the index lookup needs
        // their address.
        const Bytes file = fixtures::MakeIconFile(c.entries);
        const IconChoice choice = ChooseIconImages(file);
        ASSERT_TRUE(choice.valid) << c.name;
        EXPECT_EQ(EntryIndexOf(file, choice.large), c.largeIndex) << c.name;
        EXPECT_EQ(EntryIndexOf(file, choice.small), c.smallIndex) << c.name;
        EXPECT_EQ(choice.large.bytes.ToBytes(), c.entries[c.largeIndex].image) << c.name;
        EXPECT_EQ(choice.small.bytes.ToBytes(), c.entries[c.smallIndex].image) << c.name;
    }
}

TEST(ChooseIconImages, SizesComeFromTheImageHeaderWithHalfItsHeight) {
    IconEntryFixture large = Entry(32, 16, 4);
    // The header stores a height of 72, which must be reported as 36.
    large.image = DibImage(40, 36, 4);  // the directory says 32, the image says 40 x 36
    IconEntryFixture small = Entry(16, 16, 8);
    small.image = DibImage(16, 16, 8);
    const IconChoice choice = ChooseIconImages(fixtures::MakeIconFile({small, large}));
    ASSERT_TRUE(choice.valid);
    EXPECT_EQ(choice.large.width, 40);
    EXPECT_EQ(choice.large.height, 36);
    EXPECT_EQ(choice.large.bitCount, 4);
    EXPECT_EQ(choice.small.width, 16);
    EXPECT_EQ(choice.small.height, 16);
    EXPECT_EQ(choice.small.bitCount, 8);
}

TEST(ChooseIconImages, PngImagesReportTheirHeaderSizeAnd32Bits) {
    RgbaImage picture;
    picture.width = 20;
    picture.height = 24;
    picture.pixels.assign(20 * 24, 0xFF336699u);
    // The directory claims 256 x 256, so the reported 20 x 24 can only come from the PNG itself.
    // As the only entry, it serves as both the large and the small image.
    IconEntryFixture png = Entry(0, 0, 32);
    png.image = fixtures::MakePng(picture, fixtures::PngColour::kRgba);
    const IconChoice choice = ChooseIconImages(fixtures::MakeIconFile({png}));
    ASSERT_TRUE(choice.valid);
    EXPECT_EQ(choice.large.width, 20);
    EXPECT_EQ(choice.large.height, 24);
    EXPECT_EQ(choice.large.bitCount, 32);
    EXPECT_EQ(choice.small.bytes.data, choice.large.bytes.data);
}

TEST(ChooseIconImages, AcceptsCursorFiles) {
    const Bytes file = fixtures::MakeIconFile({Entry(16, 16, 4), Entry(32, 16, 4)}, 2);
    const IconChoice choice = ChooseIconImages(file);
    ASSERT_TRUE(choice.valid);
    EXPECT_EQ(EntryIndexOf(file, choice.large), 1);
    EXPECT_EQ(EntryIndexOf(file, choice.small), 0);
}

TEST(ChooseIconImages, OnlyTheChosenImagesMustLieInsideTheFile) {
    Bytes file = fixtures::MakeIconFile({Entry(32, 16, 4), Entry(24, 16, 4), Entry(16, 16, 4)});
    // Position 37 is the highest byte of the second entry's offset, so the offset becomes at least
    // 0x7F000000.
    file[6 + 16 + 12 + 3] = '\x7F';  // the unchosen 24 x 24 image's offset, far outside
    EXPECT_TRUE(ChooseIconImages(file).valid);
}

// Writes a little-endian 32-bit value at a position of the file.
Bytes WithU32(Bytes file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return file;
}

TEST(ChooseIconImages, RefusesWhatIsNotAReadableIconFile) {
    const Bytes good = fixtures::MakeIconFile({Entry(32, 16, 4), Entry(16, 16, 4)});
    // Positions of the size field (14) and offset field (18) in the first entry, and of the offset
    // field in the second (34).
    const std::size_t firstSize = 6 + 8, firstOffset = 6 + 12, secondOffset = 6 + 16 + 12;
    // The images follow the two entries, so the first begins at 38 and the second right after it.
    const std::uint32_t secondImage = 6 + 32 + static_cast<std::uint32_t>(Entry(32, 16, 4).image.size());
    // Several cases sit exactly on a limit. The table cut keeps 37 of the 38 bytes needed, and the
    // overlong image ends at 38 + (size - 38 + 1), one past the end. In the wrapping case,
    // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a plain sum would look as if it were inside the
    // file.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", Bytes()},
        {"five bytes", good.substr(0, 5)},
        {"non-zero reserved word", Bytes("\0\1", 2) + good.substr(2)},
        {"type 0", Bytes("\0\0\0\0", 4) + good.substr(4)},
        {"type 3", Bytes("\0\0\3\0", 4) + good.substr(4)},
        {"count 0", Bytes("\0\0\1\0\0\0", 6) + good.substr(6)},
        {"entry table cut short", good.substr(0, 6 + 16 + 15)},
        {"header only", good.substr(0, 6)},
        {"image offset past the end", WithU32(good, firstOffset, static_cast<std::uint32_t>(good.size() + 1))},
        {"image one byte too long", WithU32(good, firstSize, static_cast<std::uint32_t>(good.size() - 38 + 1))},
        {"image range wraps around", WithU32(WithU32(good, firstOffset, 0xFFFFFFF0u), firstSize, 0x20)},
        {"small image outside", WithU32(good, secondOffset, 0x10000000u)},
        {"image too short for its header", WithU32(good, firstSize, 10)},
        {"image header of unknown size", WithU32(good, 6 + 32, 20)},
        {"file cut inside the last image", good.substr(0, secondImage + 20)},
    };
    for (const auto& c : cases) EXPECT_FALSE(ChooseIconImages(c.bytes).valid) << c.name;
    EXPECT_TRUE(ChooseIconImages(good).valid);
}

TEST(ChooseIconImagesForSizes, TheImagesOfTheDisplaysIconSizes) {
    struct Case {
        const char* name;
        int largeSize, smallSize;
        int largeIndex, smallIndex;
    };
    // 16, 32, 48 and 24 pixels, and 256 (a width byte of 0).
    const Bytes file =
        fixtures::MakeIconFile({Entry(16, 0, 32), Entry(32, 0, 32), Entry(48, 0, 32), Entry(24, 0, 32), Entry(0, 0, 32)});
    const Case cases[] = {
        {"144 DPI: exactly 48 and 24", 48, 24, 2, 3},
        {"120 DPI: the smallest larger, 48 for 40 and 24 for 20", 40, 20, 2, 3},
        {"192 DPI: 256 for 64, exactly 32", 64, 32, 4, 1},
        {"above every image: the largest", 300, 300, 4, 4},
    };
    for (const Case& c : cases) {
        const IconChoice choice = ChooseIconImagesForSizes(file, c.largeSize, c.smallSize);
        ASSERT_TRUE(choice.valid) << c.name;
        EXPECT_EQ(EntryIndexOf(file, choice.large), c.largeIndex) << c.name;
        EXPECT_EQ(EntryIndexOf(file, choice.small), c.smallIndex) << c.name;
    }
    // At 96 DPI the choice is the window's own, unchanged.
    const IconChoice at96 = ChooseIconImagesForSizes(file, 32, 16);
    const IconChoice own = ChooseIconImages(file);
    EXPECT_EQ(EntryIndexOf(file, at96.large), EntryIndexOf(file, own.large));
    EXPECT_EQ(EntryIndexOf(file, at96.small), EntryIndexOf(file, own.small));
    EXPECT_FALSE(ChooseIconImagesForSizes(Bytes("\0\0\1\0\0\0", 6), 48, 24).valid);
}

}  // namespace
}  // namespace zipsetup
