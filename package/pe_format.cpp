/*
 * Turns the bytes of a PE file into offsets and section records, and answers questions about
 * section names and addresses from them. ParseHeaders comes first and checks that the headers and
 * the section table lie inside the bytes. ReadSection and VirtualEnd do no bounds checks of their
 * own, so they need the same bytes and a PeHeaders from a successful parse. Whether a section's
 * data lies inside the file is left to the callers.
 */
#include "package/pe_format.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"

namespace zipsetup::pe {

// Fills *h as it goes, so after a failure it may be half set and must not be used.
bool ParseHeaders(ByteSpan d, PeHeaders* h, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (d.size < kDosHeaderSize || d[0] != 'M' || d[1] != 'Z')
        return fail("it does not begin with an MS-DOS header (\"MZ\")");
    const std::uint64_t pe = ReadU32(d, kLfanewOffset);
    // pe is 64 bits wide, so even an offset of 0xFFFFFFFF cannot wrap this sum.
    if (pe + 4 + kFileHeaderSize > d.size) return fail("its PE header offset points past the end of the file");
    if (std::memcmp(d.data + pe, "PE\0\0", 4) != 0) return fail("it has no PE signature");
    const std::size_t fileHeader = static_cast<std::size_t>(pe) + 4;
    h->numberOfSections = ReadU16(d, fileHeader + 2);
    h->pointerToSymbolTable = ReadU32(d, fileHeader + 8);
    h->numberOfSymbols = ReadU32(d, fileHeader + 12);
    h->sizeOfOptionalHeader = ReadU16(d, fileHeader + 16);
    h->optionalHeader = fileHeader + kFileHeaderSize;
    if (static_cast<std::uint64_t>(h->optionalHeader) + h->sizeOfOptionalHeader > d.size)
        return fail("its optional header runs past the end of the file");
    if (h->sizeOfOptionalHeader < 2) return fail("it has no optional header");
    const std::uint16_t magic = ReadU16(d, h->optionalHeader);
    std::size_t directoryOffset;
    std::size_t countOffset;
    if (magic == kMagicPe32) {
        directoryOffset = 96;
        countOffset = 92;
    } else if (magic == kMagicPe32Plus) {
        directoryOffset = 112;
        countOffset = 108;
    } else {
        return fail("its optional header is neither PE32 nor PE32+");
    }
    // Makes the fixed fields read below, all of them before the directory, lie inside the optional
    // header.
    if (h->sizeOfOptionalHeader < directoryOffset) return fail("its optional header is too short");
    const std::size_t o = h->optionalHeader;
    // These offsets serve both formats: the wider ImageBase of PE32+ takes the room of PE32's
    // BaseOfData, so the fields after it do not move.
    h->sectionAlignment = ReadU32(d, o + 32);
    h->fileAlignment = ReadU32(d, o + 36);
    h->sizeOfImage = ReadU32(d, o + 56);
    h->sizeOfHeaders = ReadU32(d, o + 60);
    h->checkSumOffset = o + 64;
    h->dataDirectory = o + directoryOffset;
    const std::uint32_t declared = ReadU32(d, o + countOffset);
    const std::uint32_t fitting = static_cast<std::uint32_t>((h->sizeOfOptionalHeader - directoryOffset) / 8);
    // A PE32 optional header of 224 bytes has room for (224 - 96) / 8 = 16 entries, so a declared
    // 20 is cut to 16.
    h->dataDirectoryCount = std::min(declared, fitting);
    h->sectionTable = o + h->sizeOfOptionalHeader;
    if (SectionTableEnd(*h) > d.size)
        return fail("its section table runs past the end of the file");
    return true;
}

SectionHeader ReadSection(ByteSpan d, const PeHeaders& h, std::size_t index) {
    const std::size_t at = h.sectionTable + index * kSectionHeaderSize;
    SectionHeader s;
    std::memcpy(s.name, d.data + at, 8);
    s.virtualSize = ReadU32(d, at + 8);
    s.virtualAddress = ReadU32(d, at + 12);
    s.sizeOfRawData = ReadU32(d, at + 16);
    s.pointerToRawData = ReadU32(d, at + 20);
    return s;
}

// The whole name must match: ".data" does not match a stored ".data1". A stored name of 8
// characters has no terminating zero, hence the fixed-length comparison.
bool NameMatches(const std::uint8_t (&stored)[8], const char* name) {
    const std::size_t length = std::strlen(name);
    if (length > 8) return false;
    if (std::memcmp(stored, name, length) != 0) return false;
    for (std::size_t i = length; i < 8; ++i)
        if (stored[i] != 0) return false;
    return true;
}

std::string SectionNameText(const std::uint8_t (&stored)[8]) {
    std::string text;
    for (std::uint8_t c : stored) {
        if (c == 0) break;
        text += static_cast<char>(c);
    }
    return text;
}


// Where the image's mapped sections end, aligned: the address of a new
// section. The loader maps VirtualSize bytes, or SizeOfRawData when that is
// 0, and wants each section to start where the one before it ends.
std::uint64_t VirtualEnd(ByteSpan d, const PeHeaders& h) {
    // AlignUp divides by the alignment, so callers must have ruled out 0. With alignment 0x1000, a
    // section at 0x3000 with VirtualSize 0x1234 ends at 0x4234 and moves the end to 0x5000.
    std::uint64_t end = AlignUp(h.sizeOfHeaders, h.sectionAlignment);  // the headers come first
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(d, h, i);
        const std::uint64_t extent = s.virtualSize != 0 ? s.virtualSize : s.sizeOfRawData;
        end = std::max(end, AlignUp(static_cast<std::uint64_t>(s.virtualAddress) + extent, h.sectionAlignment));
    }
    return end;
}

}  // namespace zipsetup::pe
