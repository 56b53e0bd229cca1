#include "package/pe_sections.h"

#include "common/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace zipsetup {
namespace {

constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kLfanewOffset = 0x3C;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::size_t kSecurityDirectory = 4;
constexpr std::uint32_t kNewSectionCharacteristics = 0x40000040;  // initialized data, read
// The installer reads the package as one array of a 32-bit signed size, and
// a 32-bit process cannot map more than about 2 GiB.
constexpr std::uint64_t kMaxImageSize = 0x7FFF0000;

void Put16(Bytes* d, std::size_t at, std::uint16_t v) {
    (*d)[at] = static_cast<char>(v & 0xFF);
    (*d)[at + 1] = static_cast<char>(v >> 8);
}
void Put32(Bytes* d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*d)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}
bool IsPowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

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

bool ParseHeaders(ByteSpan d, PeHeaders* h, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (d.size < kDosHeaderSize || d[0] != 'M' || d[1] != 'Z')
        return fail("it does not begin with an MS-DOS header (\"MZ\")");
    const std::uint64_t pe = ReadU32(d, kLfanewOffset);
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
    if (h->sizeOfOptionalHeader < directoryOffset) return fail("its optional header is too short");
    const std::size_t o = h->optionalHeader;
    h->sectionAlignment = ReadU32(d, o + 32);
    h->fileAlignment = ReadU32(d, o + 36);
    h->sizeOfImage = ReadU32(d, o + 56);
    h->sizeOfHeaders = ReadU32(d, o + 60);
    h->checkSumOffset = o + 64;
    h->dataDirectory = o + directoryOffset;
    const std::uint32_t declared = ReadU32(d, o + countOffset);
    const std::uint32_t fitting = static_cast<std::uint32_t>((h->sizeOfOptionalHeader - directoryOffset) / 8);
    h->dataDirectoryCount = std::min(declared, fitting);
    h->sectionTable = o + h->sizeOfOptionalHeader;
    if (static_cast<std::uint64_t>(h->sectionTable) +
            static_cast<std::uint64_t>(kSectionHeaderSize) * h->numberOfSections >
        d.size)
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

// Section names are 8 bytes, zero-padded when shorter.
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

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Where the image's mapped sections end, aligned: the address of a new
// section. The loader maps VirtualSize bytes, or SizeOfRawData when that is
// 0, and wants each section to start where the one before it ends.
std::uint64_t VirtualEnd(ByteSpan d, const PeHeaders& h) {
    std::uint64_t end = AlignUp(h.sizeOfHeaders, h.sectionAlignment);  // the headers come first
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(d, h, i);
        const std::uint64_t extent = s.virtualSize != 0 ? s.virtualSize : s.sizeOfRawData;
        end = std::max(end, AlignUp(static_cast<std::uint64_t>(s.virtualAddress) + extent, h.sectionAlignment));
    }
    return end;
}

}  // namespace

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
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + peFile.size);
}

bool AddSection(const Bytes& stubFile, const char* name, ByteSpan content, Bytes* out,
                std::string* error) {
    const ByteSpan stub(stubFile);
    PeHeaders h;
    std::string why;
    if (!ParseHeaders(stub, &h, &why)) return Fail(error, "not a PE executable: " + why);
    const std::size_t nameLength = std::strlen(name);
    if (nameLength == 0 || nameLength > 8)
        return Fail(error, "a section name has 1 to 8 characters");
    if (content.empty()) return Fail(error, "there is nothing to put into the new section");

    // A signature covers the whole file: any change breaks it, and the
    // certificate table would sit where the new section has to go.
    if (h.dataDirectoryCount > kSecurityDirectory) {
        const std::size_t entry = h.dataDirectory + kSecurityDirectory * 8;
        if (ReadU32(stub, entry) != 0 || ReadU32(stub, entry + 4) != 0)
            return Fail(error,
                        "the executable is signed (it has a certificate table); adding a section "
                        "would break the signature: use the unsigned stub and sign the result");
    }
    if (!IsPowerOfTwo(h.fileAlignment) || !IsPowerOfTwo(h.sectionAlignment) ||
        h.fileAlignment > h.sectionAlignment)
        return Fail(error, "the executable's section and file alignments are not valid");
    if (h.numberOfSections == 0xFFFF) return Fail(error, "the executable has the most sections a PE can have");

    // Existing sections: same name, file bounds, where raw data and the
    // image end.
    std::uint64_t firstRawData = UINT64_MAX;
    std::uint64_t rawEnd = 0;
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(stub, h, i);
        if (NameMatches(s.name, name))
            return Fail(error, "the executable already has a section named " + std::string(name));
        if (s.sizeOfRawData != 0) {
            const std::uint64_t end = static_cast<std::uint64_t>(s.pointerToRawData) + s.sizeOfRawData;
            if (end > stub.size)
                return Fail(error, "the data of section \"" + SectionNameText(s.name) +
                                       "\" lies past the end of the file (a truncated executable?)");
            firstRawData = std::min<std::uint64_t>(firstRawData, s.pointerToRawData);
            rawEnd = std::max(rawEnd, end);
        }
    }
    const std::uint64_t virtualEnd = VirtualEnd(stub, h);

    // The new section header goes right after the table, inside the space
    // the headers already occupy, which must be unused (zero).
    const std::uint64_t tableEnd = h.sectionTable + kSectionHeaderSize * h.numberOfSections;
    const std::uint64_t newTableEnd = tableEnd + kSectionHeaderSize;
    if (newTableEnd > h.sizeOfHeaders || newTableEnd > firstRawData || newTableEnd > stub.size)
        return Fail(error,
                    "the executable's headers have no room for another section header "
                    "(SizeOfHeaders is " + std::to_string(h.sizeOfHeaders) + " bytes)");
    for (std::uint64_t i = tableEnd; i < newTableEnd; ++i)
        if (stub[static_cast<std::size_t>(i)] != 0)
            return Fail(error,
                        "the executable's headers have no room for another section header "
                        "(the bytes after its section table are in use)");

    // Everything the file holds must be accounted for: headers, section
    // data and the COFF symbol table with its string table. Zero padding
    // after that is dropped; anything else is an overlay that the new
    // section would bury.
    std::uint64_t accountedEnd = std::max<std::uint64_t>(h.sizeOfHeaders, rawEnd);
    if (h.pointerToSymbolTable != 0) {
        const std::uint64_t symbolsEnd =
            static_cast<std::uint64_t>(h.pointerToSymbolTable) + 18ull * h.numberOfSymbols;
        if (symbolsEnd + 4 > stub.size)
            return Fail(error, "the executable's symbol table lies past the end of the file");
        const std::uint64_t stringsEnd = symbolsEnd + ReadU32(stub, static_cast<std::size_t>(symbolsEnd));
        if (stringsEnd > stub.size)
            return Fail(error, "the executable's string table lies past the end of the file");
        accountedEnd = std::max(accountedEnd, std::max(stringsEnd, symbolsEnd + 4));
    }
    if (accountedEnd > stub.size) return Fail(error, "the executable's headers run past the end of the file");
    for (std::uint64_t i = accountedEnd; i < stub.size; ++i)
        if (stub[static_cast<std::size_t>(i)] != 0)
            return Fail(error, "the executable has " + std::to_string(stub.size - accountedEnd) +
                                   " bytes of extra data after its last section (an overlay), "
                                   "which the new section would hide");

    const std::uint64_t rawPointer = AlignUp(accountedEnd, h.fileAlignment);
    const std::uint64_t rawSize = AlignUp(content.size, h.fileAlignment);
    const std::uint64_t virtualAddress = virtualEnd;
    const std::uint64_t newSizeOfImage = AlignUp(virtualAddress + content.size, h.sectionAlignment);
    if (newSizeOfImage > kMaxImageSize || rawPointer + rawSize > kMaxImageSize)
        return Fail(error, "the package of " + std::to_string(content.size) +
                               " bytes makes the executable too large for a 32-bit image "
                               "(at most about 2 GiB)");

    Bytes result = stubFile.substr(0, static_cast<std::size_t>(accountedEnd));
    result.resize(static_cast<std::size_t>(rawPointer), '\0');
    result.append(reinterpret_cast<const char*>(content.data), content.size);
    result.resize(static_cast<std::size_t>(rawPointer + rawSize), '\0');

    const std::size_t header = static_cast<std::size_t>(tableEnd);
    std::memcpy(&result[header], name, nameLength);
    Put32(&result, header + 8, static_cast<std::uint32_t>(content.size));
    Put32(&result, header + 12, static_cast<std::uint32_t>(virtualAddress));
    Put32(&result, header + 16, static_cast<std::uint32_t>(rawSize));
    Put32(&result, header + 20, static_cast<std::uint32_t>(rawPointer));
    Put32(&result, header + 36, kNewSectionCharacteristics);

    Put16(&result, h.optionalHeader - kFileHeaderSize + 2, static_cast<std::uint16_t>(h.numberOfSections + 1));
    Put32(&result, h.optionalHeader + 56, static_cast<std::uint32_t>(newSizeOfImage));
    const std::uint64_t initializedData =
        std::min<std::uint64_t>(0xFFFFFFFFu, ReadU32(stub, h.optionalHeader + 8) + rawSize);
    Put32(&result, h.optionalHeader + 8, static_cast<std::uint32_t>(initializedData));
    Put32(&result, h.checkSumOffset, ComputePeChecksum(ByteSpan(result), h.checkSumOffset));
    *out = std::move(result);
    return true;
}

bool ReadDataDirectory(ByteSpan peFile, std::size_t index, DataDirectoryEntry* entry) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr) || index >= h.dataDirectoryCount) return false;
    entry->address = ReadU32(peFile, h.dataDirectory + index * 8);
    entry->size = ReadU32(peFile, h.dataDirectory + index * 8 + 4);
    return true;
}

bool WriteDataDirectory(Bytes* peFile, std::size_t index, DataDirectoryEntry entry) {
    PeHeaders h;
    if (!ParseHeaders(ByteSpan(*peFile), &h, nullptr) || index >= h.dataDirectoryCount) return false;
    Put32(peFile, h.dataDirectory + index * 8, entry.address);
    Put32(peFile, h.dataDirectory + index * 8 + 4, entry.size);
    return true;
}

ByteSpan BytesAtAddress(ByteSpan peFile, std::uint32_t address, std::uint32_t size) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr)) return ByteSpan();
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(peFile, h, i);
        const std::uint32_t rawSize = std::min(s.virtualSize != 0 ? s.virtualSize : s.sizeOfRawData, s.sizeOfRawData);
        if (address < s.virtualAddress || address - s.virtualAddress >= rawSize) continue;
        const std::uint32_t inSection = address - s.virtualAddress;
        if (size > rawSize - inSection) return ByteSpan();
        if (!HasBytes(peFile, static_cast<std::uint64_t>(s.pointerToRawData) + inSection, size)) return ByteSpan();
        return ByteSpan(peFile.data + s.pointerToRawData + inSection, size);
    }
    return ByteSpan();
}

bool NextSectionAddress(ByteSpan peFile, std::uint32_t* virtualAddress) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr) || !IsPowerOfTwo(h.sectionAlignment)) return false;
    const std::uint64_t end = VirtualEnd(peFile, h);
    if (end > kMaxImageSize) return false;
    *virtualAddress = static_cast<std::uint32_t>(end);
    return true;
}

bool RenameSection(Bytes* peFile, const char* from, const char* to) {
    const std::size_t length = std::strlen(to);
    PeHeaders h;
    if (length == 0 || length > 8 || !ParseHeaders(ByteSpan(*peFile), &h, nullptr)) return false;
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(ByteSpan(*peFile), h, i);
        if (!NameMatches(s.name, from)) continue;
        const std::size_t at = h.sectionTable + i * kSectionHeaderSize;
        std::memset(&(*peFile)[at], 0, 8);
        std::memcpy(&(*peFile)[at], to, length);
        return true;
    }
    return false;
}

bool SetTimeStampAndChecksum(Bytes* peFile, std::uint32_t timeStamp) {
    PeHeaders h;
    if (!ParseHeaders(ByteSpan(*peFile), &h, nullptr)) return false;
    Put32(peFile, h.optionalHeader - kFileHeaderSize + 4, timeStamp);
    Put32(peFile, h.checkSumOffset, ComputePeChecksum(ByteSpan(*peFile), h.checkSumOffset));
    return true;
}

std::uint32_t ReadTimeStamp(ByteSpan peFile) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr)) return 0;
    return ReadU32(peFile, h.optionalHeader - kFileHeaderSize + 4);
}

}  // namespace zipsetup
