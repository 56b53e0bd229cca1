#include "package/pe_layout.h"

#include <algorithm>
#include <cstdio>

#include "common/byte_reader.h"
#include "package/pe_format.h"

namespace zipsetup {

using namespace pe;

namespace {

constexpr std::size_t kEntryPointOffset = 16;       // in the optional header
constexpr std::size_t kCertificateDirectory = 4;    // its address is a file offset
constexpr std::size_t kBoundImportDirectory = 11;   // the loader reads it from the mapped headers
constexpr std::uint32_t kPageSize = 0x1000;
constexpr std::uint32_t kCodeContent = 0x00000020;  // IMAGE_SCN_CNT_CODE
constexpr std::uint32_t kExecutable = 0x20000000;   // IMAGE_SCN_MEM_EXECUTE
constexpr std::uint16_t kDllImage = 0x2000;         // IMAGE_FILE_DLL

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// What the loader maps of a section: VirtualSize, or SizeOfRawData for a
// section that gives none.
std::uint64_t Extent(const SectionHeader& s) { return s.virtualSize != 0 ? s.virtualSize : s.sizeOfRawData; }

// Read straight from the section table, at byte 36 of the header, because SectionHeader does not
// carry this field.
std::uint32_t Characteristics(ByteSpan d, const PeHeaders& h, std::size_t index) {
    return ReadU32(d, h.sectionTable + index * kSectionHeaderSize + 36);
}

// Lets a check word its violation and return false in one statement; violation may be null.
bool Fail(std::string* violation, const std::string& why) {
    if (violation) *violation = why;
    return false;
}

bool CheckAlignments(const PeHeaders& h, std::string* violation) {
    const std::uint32_t fa = h.fileAlignment, sa = h.sectionAlignment;
    if (!IsPowerOfTwo(sa)) return Fail(violation, "SectionAlignment " + Hex(sa) + " is not a power of two");
    // Below a page the loader cannot map sections separately, so file and memory layout must
    // agree. An image with 0x20 for both passes here, and the 0x200 minimum that follows does not
    // apply to it.
    if (sa < kPageSize) {
        if (fa != sa)
            return Fail(violation, "FileAlignment " + Hex(fa) + " differs from a SectionAlignment below a page (" +
                                       Hex(sa) + ")");
        return true;
    }
    // The usual pair of FileAlignment 0x200 and SectionAlignment 0x1000 passes both this test and
    // the next.
    if (!IsPowerOfTwo(fa) || fa < 0x200 || fa > 0x10000)
        return Fail(violation, "FileAlignment " + Hex(fa) + " is not a power of two from 0x200 to 0x10000");
    if (fa > sa) return Fail(violation, "FileAlignment " + Hex(fa) + " is larger than SectionAlignment " + Hex(sa));
    return true;
}

// Walks the table with the one address at which the next section may start. With SizeOfHeaders
// 0x400 and alignment 0x1000 the first must start at 0x1000; if it extends 0x1234 bytes, the
// second must start at 0x3000. Where the walk ends is what SizeOfImage has to be.
bool CheckSections(ByteSpan d, const PeHeaders& h, std::string* violation) {
    if (h.sizeOfHeaders % h.fileAlignment != 0)
        return Fail(violation, "SizeOfHeaders " + Hex(h.sizeOfHeaders) + " is not a multiple of FileAlignment");
    if (h.sizeOfHeaders < SectionTableEnd(h))
        return Fail(violation, "SizeOfHeaders " + Hex(h.sizeOfHeaders) + " ends before the section table does");
    if (h.sizeOfHeaders > d.size) return Fail(violation, "SizeOfHeaders " + Hex(h.sizeOfHeaders) + " runs past the file");
    if (h.numberOfSections == 0) return Fail(violation, "the image has no section");

    std::uint64_t expected = AlignUp(h.sizeOfHeaders, h.sectionAlignment);
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(d, h, i);
        const std::string name = "section " + std::to_string(i + 1) + " \"" + SectionNameText(s.name) + "\"";
        // Asking for equality rules out gaps, overlaps and sections out of address order in one
        // test.
        if (s.virtualAddress != expected)
            return Fail(violation, name + " starts at " + Hex(s.virtualAddress) + ", not at " + Hex(expected) +
                                       (i == 0 ? " where the headers end" : " where the section before it ends"));
        // An empty section would not move the expected address, so the next one would have to
        // share its start.
        if (Extent(s) == 0) return Fail(violation, name + " is empty in memory");
        // Without raw data the file pointer is not used, so its value is not checked.
        if (s.sizeOfRawData != 0) {
            if (s.pointerToRawData % h.fileAlignment != 0 || s.sizeOfRawData % h.fileAlignment != 0)
                return Fail(violation, name + ": raw data at " + Hex(s.pointerToRawData) + ", size " +
                                           Hex(s.sizeOfRawData) + ", not aligned to FileAlignment");
            if (s.pointerToRawData < h.sizeOfHeaders)
                return Fail(violation, name + ": raw data at " + Hex(s.pointerToRawData) + " inside the headers");
            if (!HasBytes(d, s.pointerToRawData, s.sizeOfRawData))
                return Fail(violation, name + ": raw data runs past the end of the file");
        }
        expected = AlignUp(static_cast<std::uint64_t>(s.virtualAddress) + Extent(s), h.sectionAlignment);
    }
    if (h.sizeOfImage != expected)
        return Fail(violation, "SizeOfImage " + Hex(h.sizeOfImage) + " is not where the last section ends (" +
                                   Hex(expected) + ")");
    return true;
}

// The index of the section whose memory holds [address, address + size).
bool SectionHolding(ByteSpan d, const PeHeaders& h, std::uint64_t address, std::uint64_t size, std::size_t* index) {
    // *index is written only when a section is found. The range must fit in a single section; one
    // that spans two neighbours is not held by either.
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(d, h, i);
        // Both values are 64 bits wide and come from 32-bit fields, so the sum cannot wrap.
        if (address >= s.virtualAddress && address + size <= s.virtualAddress + Extent(s)) {
            *index = i;
            return true;
        }
    }
    return false;
}

bool CheckDirectories(ByteSpan d, const PeHeaders& h, std::string* violation) {
    std::uint64_t rawEnd = h.sizeOfHeaders;
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(d, h, i);
        if (s.sizeOfRawData != 0)
            rawEnd = std::max<std::uint64_t>(rawEnd, static_cast<std::uint64_t>(s.pointerToRawData) + s.sizeOfRawData);
    }
    for (std::size_t e = 0; e < h.dataDirectoryCount; ++e) {
        const std::uint32_t address = ReadU32(d, h.dataDirectory + e * 8);
        const std::uint32_t size = ReadU32(d, h.dataDirectory + e * 8 + 4);
        if (size == 0) continue;
        const std::string name = "data directory " + std::to_string(e) + " (" + Hex(address) + ", " + Hex(size) + ")";
        if (e == kCertificateDirectory) {
            if (address % 8 != 0) return Fail(violation, "the certificate table at " + Hex(address) + " is not 8-byte aligned");
            if (address < rawEnd)
                return Fail(violation, "the certificate table at " + Hex(address) + " lies before the end of the sections' data (" +
                                           Hex(rawEnd) + ")");
            if (static_cast<std::uint64_t>(address) + size != d.size)
                return Fail(violation, "the certificate table does not end the file");
            continue;
        }
        // Linkers write the bound imports after the section table, inside
        // the headers, which the loader maps as they are.
        if (e == kBoundImportDirectory && static_cast<std::uint64_t>(address) + size <= h.sizeOfHeaders) continue;
        std::size_t index;
        if (!SectionHolding(d, h, address, size, &index))
            return Fail(violation, name + " lies outside every section" +
                                       (e == kBoundImportDirectory ? " and outside the headers" : ""));
    }
    return true;
}

bool CheckEntryPoint(ByteSpan d, const PeHeaders& h, std::string* violation) {
    const std::uint32_t entry = ReadU32(d, h.optionalHeader + kEntryPointOffset);
    // The characteristics are the last field of the file header, 2 bytes before the optional
    // header starts.
    const std::uint16_t characteristics = ReadU16(d, h.optionalHeader - kFileHeaderSize + 18);
    if (entry == 0) {
        if (characteristics & kDllImage) return true;  // a library may have none
        return Fail(violation, "the executable has no entry point");
    }
    std::size_t index;
    // A size of 1 asks only that the first instruction byte lies in a section.
    if (!SectionHolding(d, h, entry, 1, &index))
        return Fail(violation, "the entry point " + Hex(entry) + " lies outside every section");
    // Either flag is enough: a section marked as code or as executable is accepted, and only one
    // with neither is refused.
    if ((Characteristics(d, h, index) & (kCodeContent | kExecutable)) == 0)
        return Fail(violation, "the entry point " + Hex(entry) + " lies in \"" +
                                   SectionNameText(ReadSection(d, h, index).name) + "\", which holds no code");
    return true;
}

}  // namespace

// The input is examined only when the result fails, so a good edit costs one check. If the input
// already broke a rule, the message blames it; otherwise it begins with kLayoutFaultPrefix, which
// marks the edit itself as the cause.
bool EditKeptLoaderLayout(ByteSpan before, ByteSpan after, const std::string& what, std::string* error) {
    std::string why;
    if (MeetsLoaderLayout(after, &why)) return true;
    std::string inputWhy;
    if (!MeetsLoaderLayout(before, &inputWhy)) return Fail(error, "Windows would not load the executable: " + inputWhy);
    return Fail(error, std::string(kLayoutFaultPrefix) + what + " gave an image Windows would not load: " + why);
}

// On success *violation is not written. On failure it holds the first broken rule only, so putting
// that right may bring up another.
bool MeetsLoaderLayout(ByteSpan peFile, std::string* violation) {
    PeHeaders h;
    std::string why;
    if (!ParseHeaders(peFile, &h, &why)) return Fail(violation, why);
    return CheckAlignments(h, violation) && CheckSections(peFile, h, violation) &&
           CheckDirectories(peFile, h, violation) && CheckEntryPoint(peFile, h, violation);
}

}  // namespace zipsetup
