#include "tools/pack/exe/window_icon_sizes.h"

#include "common/byte_reader.h"

namespace zipsetup::pack {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint8_t kWindowCountsFrom = 16;  // icon_choice.cpp's least colour count
constexpr std::uint8_t kManyColours = 255;

// The image's bits per pixel: the entry's, else its own header's (a PNG
// image is 32 bits).
int BitCount(ByteSpan file, std::size_t entry) {
    const int given = ReadU16(file, entry + 6);
    if (given) return given;
    const std::uint32_t size = ReadU32(file, entry + 8), offset = ReadU32(file, entry + 12);
    if (!HasBytes(file, offset, size) || size < 16) return 0;
    if (file[offset] == 0x89 && file[offset + 1] == 'P') return 32;
    return ReadU32(file, offset) >= 40 ? ReadU16(file, offset + 14) : 0;
}

}  // namespace

Bytes MarkWindowIconSizes(const Bytes& icon, std::string* marked) {
    marked->clear();
    const ByteSpan file(icon);
    if (!HasBytes(file, 0, kHeaderSize) || ReadU16(file, 0) != 0) return icon;
    const std::uint16_t type = ReadU16(file, 2);
    const std::size_t count = ReadU16(file, 4);
    if ((type != 1 && type != 2) || !HasBytes(file, kHeaderSize, count * kEntrySize)) return icon;
    Bytes out = icon;
    for (const std::uint8_t width : {std::uint8_t{32}, std::uint8_t{16}}) {
        std::size_t candidate = count;
        bool shown = false;
        for (std::size_t i = 0; i < count && !shown; ++i) {
            const std::size_t at = kHeaderSize + i * kEntrySize;
            if (file[at] != width) continue;
            shown = file[at + 2] >= kWindowCountsFrom;
            if (candidate == count && BitCount(file, at) >= 8) candidate = i;
        }
        // Only where it changes what the window shows: the last image is
        // taken anyway.
        if (shown || candidate == count || candidate == count - 1) continue;
        out[kHeaderSize + candidate * kEntrySize + 2] = static_cast<char>(kManyColours);
        *marked += (marked->empty() ? "" : " and ") + std::to_string(width) + " px";
    }
    return out;
}

}  // namespace zipsetup::pack
