// The PE header layout, shared by the code that finds and adds sections
// (pe_sections.cpp, which the installer links) and the code only the
// packaging tool needs (pe_edit.cpp, pe_resources.cpp). Every offset and size
// is checked against the bytes at hand before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/byte_writer.h"
#include "common/bytes.h"

namespace zipsetup::pe {

inline constexpr std::size_t kDosHeaderSize = 64;
inline constexpr std::size_t kLfanewOffset = 0x3C;
inline constexpr std::size_t kFileHeaderSize = 20;
inline constexpr std::size_t kSectionHeaderSize = 40;
inline constexpr std::uint16_t kMagicPe32 = 0x10B;
inline constexpr std::uint16_t kMagicPe32Plus = 0x20B;
// The installer reads the package as one array of a 32-bit signed size, and
// a 32-bit process cannot map more than about 2 GiB.
inline constexpr std::uint64_t kMaxImageSize = 0x7FFF0000;


inline std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}
inline bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Where the parts of the headers are, every one checked to lie inside the
// bytes at hand.
struct PeHeaders {
    std::size_t optionalHeader = 0;
    std::uint16_t sizeOfOptionalHeader = 0;
    std::uint16_t numberOfSections = 0;
    std::uint32_t pointerToSymbolTable = 0;
    std::uint32_t numberOfSymbols = 0;
    std::size_t sectionTable = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t fileAlignment = 0;
    std::uint32_t sizeOfImage = 0;
    std::uint32_t sizeOfHeaders = 0;
    std::size_t checkSumOffset = 0;
    std::size_t dataDirectory = 0;
    std::uint32_t dataDirectoryCount = 0;  // entries that fit in the optional header
};

struct SectionHeader {
    std::uint8_t name[8];
    std::uint32_t virtualSize;
    std::uint32_t virtualAddress;
    std::uint32_t sizeOfRawData;
    std::uint32_t pointerToRawData;
};

bool ParseHeaders(ByteSpan d, PeHeaders* h, std::string* error);
SectionHeader ReadSection(ByteSpan d, const PeHeaders& h, std::size_t index);
// Where the section table ends in the file (ParseHeaders checks it lies
// inside the bytes).
inline std::uint64_t SectionTableEnd(const PeHeaders& h) {
    return static_cast<std::uint64_t>(h.sectionTable) + std::uint64_t{kSectionHeaderSize} * h.numberOfSections;
}
// Section names are 8 bytes, zero-padded when shorter.
bool NameMatches(const std::uint8_t (&stored)[8], const char* name);
std::string SectionNameText(const std::uint8_t (&stored)[8]);
// Where the image's mapped sections end, aligned: the address of a new
// section.
std::uint64_t VirtualEnd(ByteSpan d, const PeHeaders& h);

}  // namespace zipsetup::pe
