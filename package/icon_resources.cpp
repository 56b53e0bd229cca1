/*
 * Turns the bytes of an icon file into executable resources, one for each image and a group that
 * lists them. IconFileResources first checks the header, the directory and the place of every
 * image, and has ImagesAreDisjoint compare the places. Only then does a second pass over the
 * directory copy the images and build the group. The result is gathered in a local list and handed
 * over at the end, so a refused file leaves the caller's list as it was.
 */
#include "package/icon_resources.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "common/byte_writer.h"

namespace zipsetup {
namespace {

constexpr std::size_t kFileHeaderSize = 6;
constexpr std::size_t kFileEntrySize = 16;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint32_t kBitmapInfoHeaderSize = 40;


// Returns false so that a check can report and leave in one statement; a null `why` just drops the
// reason.
bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// 64-bit fields, so that offset plus size cannot wrap for the 32-bit values the directory holds.
struct ImageRange {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint16_t number;  // 1-based, as the directory lists it
};

// Every image must have bytes of its own, after the directory: each is
// copied into a resource of its own, so images that shared bytes would
// multiply them (a few kilobytes listed thousands of times).
bool ImagesAreDisjoint(std::vector<ImageRange> images, std::uint64_t directoryEnd, std::string* why) {
    // Once sorted by offset, comparing neighbours is enough: if each image ends before the next
    // begins, no two further apart can meet. The list is a copy, so the caller's order is kept.
    std::sort(images.begin(), images.end(),
              [](const ImageRange& a, const ImageRange& b) {
                  // Images at the same offset are ordered by number, so the message names them in
                  // a fixed order.
                  return a.offset != b.offset ? a.offset < b.offset : a.number < b.number;
              });
    // The lowest offset speaks for all the others. The list must not be empty here; the caller has
    // refused a count of 0.
    if (images.front().offset < directoryEnd)
        return Fail(why, "image " + std::to_string(images.front().number) +
                             " overlaps the directory of images at the start of the file");
    for (std::size_t i = 1; i < images.size(); ++i) {
        const ImageRange& before = images[i - 1];
        const ImageRange& image = images[i];
        // An image at 38 with 100 bytes ends at 138: a next image at 138 passes, one at 137 is
        // refused.
        if (image.offset < before.offset + before.size)
            return Fail(why, "images " + std::to_string(before.number) + " and " + std::to_string(image.number) +
                                 " share bytes (at offset " + std::to_string(image.offset) +
                                 "); each image of an icon file must have bytes of its own");
    }
    return true;
}

}  // namespace

// On success the old contents of `resources` are replaced, not added to: images in file order,
// then the group last.
bool IconFileResources(ByteSpan file, const std::u16string& groupName, std::uint16_t language,
                       std::vector<Resource>* resources, std::string* why) {
    if (!HasBytes(file, 0, kFileHeaderSize)) return Fail(why, "it is shorter than an icon file's header");
    if (ReadU16(file, 0) != 0 || ReadU16(file, 2) != kIconType)
        return Fail(why, "it does not begin as an icon file (reserved 0, type 1)");
    const std::uint16_t count = ReadU16(file, 4);
    if (count == 0) return Fail(why, "it holds no image");
    if (count > kMaxIconFileImages)
        return Fail(why, "it lists " + std::to_string(count) + " images; the installer's icon takes at most " +
                             std::to_string(kMaxIconFileImages) + " (a real icon file lists a few dozen at most)");
    if (!HasBytes(file, kFileHeaderSize, kFileEntrySize * count))
        return Fail(why, "its directory of " + std::to_string(count) + " images runs past the end of the file");

    std::vector<ImageRange> images;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t entry = kFileHeaderSize + kFileEntrySize * i;
        const std::uint32_t size = ReadU32(file, entry + 8);
        const std::uint32_t offset = ReadU32(file, entry + 12);
        // Size 0 is refused here because an empty image would slip through the overlap check,
        // having no bytes to share.
        if (size == 0 || !HasBytes(file, offset, size))
            return Fail(why, "image " + std::to_string(i + 1) + " lies outside the file");
        images.push_back({offset, size, static_cast<std::uint16_t>(i + 1)});
    }
    // Done before anything is copied, so a file that lists the same bytes many times costs no
    // memory for copies.
    if (!ImagesAreDisjoint(images, kFileHeaderSize + kFileEntrySize * count, why)) return false;

    std::vector<Resource> out;
    Bytes group;
    Append16(&group, 0);
    Append16(&group, kIconType);
    Append16(&group, count);
    for (std::uint16_t i = 0; i < count; ++i) {
        // The directory is read again, but the first pass has checked these values, so the range
        // taken below lies inside the file.
        const std::size_t entry = kFileHeaderSize + kFileEntrySize * i;
        const std::uint32_t size = ReadU32(file, entry + 8);
        const std::uint32_t offset = ReadU32(file, entry + 12);
        const ByteSpan image = file.Sub(offset, size);
        std::uint16_t planes = ReadU16(file, entry + 4);
        std::uint16_t bitCount = ReadU16(file, entry + 6);
        // Many icon files leave these 0; the loader picks images by them, so
        // a DIB image's own header fills them in.
        if ((planes == 0 || bitCount == 0) && HasBytes(image, 0, kBitmapInfoHeaderSize) &&
            ReadU32(image, 0) == kBitmapInfoHeaderSize) {
            // A PNG image begins with 89 50 4E 47 and not with 40, so it does not come here and
            // keeps the entry's own values.
            planes = ReadU16(image, 12);
            bitCount = ReadU16(image, 14);
        }
        group.append(reinterpret_cast<const char*>(file.data + entry), 4);  // width, height, colours, reserved
        Append16(&group, planes);
        Append16(&group, bitCount);
        Append32(&group, size);
        // This number takes the place of the 4-byte file offset, so a group entry has 14 bytes
        // where the file's has 16. Three images give a group of 6 + 3 * 14 = 48 bytes.
        Append16(&group, static_cast<std::uint32_t>(i + 1));  // the RT_ICON number

        Resource icon;
        icon.type = ResourceId::Number(kResourceTypeIcon);
        // Must be the number written to the group above, as the group finds its images by it.
        icon.name = ResourceId::Number(static_cast<std::uint16_t>(i + 1));
        icon.language = language;
        icon.data = image.ToBytes();
        out.push_back(std::move(icon));
    }
    Resource groupResource;
    groupResource.type = ResourceId::Number(kResourceTypeIconGroup);
    groupResource.name = ResourceId::Named(groupName);
    groupResource.language = language;
    groupResource.data = std::move(group);
    out.push_back(std::move(groupResource));
    *resources = std::move(out);
    return true;
}

}  // namespace zipsetup
