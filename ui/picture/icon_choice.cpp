/*
 * Selects a large and a small image from an icon directory and describes each by its byte range
 * and its own header. EntryCount must accept the file first, since the pickers then read directory
 * bytes unchecked. A picker returns an entry index, by the fixed 32 and 16 pixel rule or by
 * nearest size, and ReadImageRef turns it into a checked range and dimensions. Nothing is copied
 * or decoded, so the results point into the caller's bytes.
 */
#include "ui/picture/icon_choice.h"

#include "common/byte_reader.h"
#include "ui/picture/png_decoder.h"

namespace zipsetup {

namespace {

constexpr std::size_t kFileHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint16_t kTypeIcon = 1;
constexpr std::uint16_t kTypeCursor = 2;
constexpr std::uint8_t kLargeWidth = 32;
constexpr std::uint8_t kSmallWidth = 16;
constexpr std::uint8_t kMinColourCount = 16;

std::size_t ComputeEntryOffset(std::size_t index) { return kFileHeaderSize + index * kEntrySize; }

// Needs a count of at least 1, or the fallback index would wrap around. It compares the raw width
// byte, so a stored 0 matches neither size here.
std::size_t PickEntry(ByteSpan file, std::size_t count, std::uint8_t width) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = ComputeEntryOffset(i);
        if (file[at] == width && file[at + 2] >= kMinColourCount) return i;
    }
    return count - 1;
}

// The PNG header chunk follows the signature: length, "IHDR", then the
// big-endian width and height.
bool ReadPngSize(ByteSpan image, IconImageRef* ref) {
    // 24 bytes reach exactly to the end of the height: 8 of signature, 4 of length, 4 of chunk
    // type and 4 for each dimension.
    if (!HasBytes(image, 0, 24) || image[12] != 'I' || image[13] != 'H' || image[14] != 'D' ||
        image[15] != 'R')
        return false;
    auto bigEndian = [&](std::size_t at) {
        return static_cast<std::int32_t>((std::uint32_t{image[at]} << 24) |
                                         (std::uint32_t{image[at + 1]} << 16) |
                                         (std::uint32_t{image[at + 2]} << 8) | image[at + 3]);
    };
    ref->width = bigEndian(16);
    ref->height = bigEndian(20);
    ref->bitCount = 32;
    return true;
}

bool ReadDibSize(ByteSpan image, IconImageRef* ref) {
    if (!HasBytes(image, 0, 4)) return false;
    const std::uint32_t headerSize = ReadU32(image, 0);
    // The 12-byte header form stores 16-bit dimensions at other offsets than the longer headers,
    // so it is told apart by its size field. In both forms a stored height of 64 means an image 32
    // rows high.
    if (headerSize == 12 && HasBytes(image, 0, 12)) {
        ref->width = ReadU16(image, 4);
        ref->height = ReadU16(image, 6) / 2;
        ref->bitCount = ReadU16(image, 10);
        return true;
    }
    if (headerSize < 40 || !HasBytes(image, 0, 40)) return false;
    ref->width = ReadS32(image, 4);
    ref->height = ReadS32(image, 8) / 2;
    ref->bitCount = ReadU16(image, 14);
    return true;
}

bool ReadImageRef(ByteSpan file, std::size_t index, IconImageRef* ref) {
    const std::size_t at = ComputeEntryOffset(index);
    const std::uint32_t size = ReadU32(file, at + 8);
    const std::uint32_t offset = ReadU32(file, at + 12);
    // Offset and size come from the file itself, so the range is checked before a span is made
    // from it.
    if (!HasBytes(file, offset, size)) return false;
    ref->bytes = file.Sub(offset, size);
    return HasPngSignature(ref->bytes) ? ReadPngSize(ref->bytes, ref) : ReadDibSize(ref->bytes, ref);
}

// The directory's width of an entry; 0 stands for 256.
int EntryWidth(ByteSpan file, std::size_t index) {
    const int width = file[ComputeEntryOffset(index)];
    return width == 0 ? 256 : width;
}

// Here larger == count means that no larger entry has been found yet. With widths 16, 32 and 48,
// size 40 gives 48 and size 64 falls back to the largest, 48. The strict comparisons keep the
// earliest of equal widths, and the colour count plays no part.
std::size_t PickEntryForSize(ByteSpan file, std::size_t count, int size) {
    std::size_t larger = count, largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int width = EntryWidth(file, i);
        if (width == size) return i;
        if (width > size && (larger == count || width < EntryWidth(file, larger))) larger = i;
        if (width > EntryWidth(file, largest)) largest = i;
    }
    return larger != count ? larger : largest;
}

// The number of directory entries of a well-formed icon or cursor file, else 0.
std::size_t EntryCount(ByteSpan iconFile) {
    if (!HasBytes(iconFile, 0, kFileHeaderSize)) return 0;
    const std::uint16_t type = ReadU16(iconFile, 2);
    const std::size_t count = ReadU16(iconFile, 4);
    if (ReadU16(iconFile, 0) != 0 || (type != kTypeIcon && type != kTypeCursor) || count == 0) return 0;
    // The whole directory must be present, because the pickers may visit each entry. A 16-bit
    // count times 16 stays near one million, so the product cannot overflow.
    if (!HasBytes(iconFile, kFileHeaderSize, count * kEntrySize)) return 0;
    return count;
}

IconChoice ChooseEntries(ByteSpan iconFile, std::size_t large, std::size_t small) {
    IconChoice choice;
    // A failure of either image returns a fresh invalid choice, so a half-filled one never gets
    // out.
    if (!ReadImageRef(iconFile, large, &choice.large) || !ReadImageRef(iconFile, small, &choice.small)) return {};
    choice.valid = true;
    return choice;
}

}  // namespace

IconChoice ChooseIconImages(ByteSpan iconFile) {
    const std::size_t count = EntryCount(iconFile);
    if (count == 0) return {};
    return ChooseEntries(iconFile, PickEntry(iconFile, count, kLargeWidth), PickEntry(iconFile, count, kSmallWidth));
}

IconChoice ChooseIconImagesForSizes(ByteSpan iconFile, int largeSize, int smallSize) {
    // Both sizes must match to use the colour-aware rule; a pair such as 40 and 20 goes by nearest
    // size for both icons, which may then share one entry.
    if (largeSize == kLargeWidth && smallSize == kSmallWidth) return ChooseIconImages(iconFile);
    const std::size_t count = EntryCount(iconFile);
    if (count == 0) return {};
    return ChooseEntries(iconFile, PickEntryForSize(iconFile, count, largeSize),
                         PickEntryForSize(iconFile, count, smallSize));
}

}  // namespace zipsetup
