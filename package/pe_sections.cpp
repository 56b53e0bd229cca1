/*
 * Looks up sections by name in PE files and loaded modules, and computes the image checksum. Both
 * lookups parse the headers first and take the first section whose name matches. They return a
 * view into the caller's bytes, which must outlive it, or an empty one on failure.
 */
#include "package/pe_sections.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "package/pe_format.h"

namespace zipsetup {

using namespace pe;

bool IsPeImage(ByteSpan file, std::string* why) {
    PeHeaders h;
    return ParseHeaders(file, &h, why);
}

ByteSpan FindSectionInFile(ByteSpan peFile, const char* name) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr)) return ByteSpan();
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(peFile, h, i);
        if (!NameMatches(s.name, name)) continue;
        // Raw data is padded to the file alignment, so the smaller size drops the padding: 1000
        // bytes stored in 1024 give 1000.
        const std::uint64_t size = std::min(s.virtualSize, s.sizeOfRawData);
        if (static_cast<std::uint64_t>(s.pointerToRawData) + size > peFile.size) return ByteSpan();
        return ByteSpan(peFile.data + s.pointerToRawData, static_cast<std::size_t>(size));
    }
    return ByteSpan();
}

ByteSpan FindSectionInLoadedImage(const std::uint8_t* imageBase, std::size_t sizeOfImage,
                                  const char* name) {
    if (imageBase == nullptr) return ByteSpan();
    const ByteSpan image(imageBase, sizeOfImage);
    PeHeaders h;
    if (!ParseHeaders(image, &h, nullptr)) return ByteSpan();
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(image, h, i);
        if (!NameMatches(s.name, name)) continue;
        // The sum is taken in 64 bits: in 32, 0xFFFFF000 + 0x2000 would wrap to 0x1000 and pass.
        if (static_cast<std::uint64_t>(s.virtualAddress) + s.virtualSize > sizeOfImage) return ByteSpan();
        return ByteSpan(imageBase + s.virtualAddress, s.virtualSize);
    }
    return ByteSpan();
}

std::uint32_t ComputePeChecksum(ByteSpan peFile, std::size_t checkSumOffset) {
    // The CheckSum field counts as zero, whatever it holds.
    auto byteAt = [&](std::size_t i) -> std::uint32_t {
        if (i >= peFile.size) return 0;
        if (i >= checkSumOffset && i - checkSumOffset < 4) return 0;
        return peFile[i];
    };
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < peFile.size; i += 2) {
        sum += byteAt(i) | (byteAt(i + 1) << 8);
        // The carry goes back into the low 16 bits: 0xFFFF + 2 is 0x10001, which folds to 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + peFile.size);
}

}  // namespace zipsetup
