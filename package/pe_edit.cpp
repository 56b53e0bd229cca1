// Adding a section and the other header edits only the packaging tool makes
// (declared in pe_sections.h), apart from pe_sections.cpp so that the
// installer, which links that file, does not carry them.
#include "package/pe_sections.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "package/pe_format.h"
#include "package/pe_layout.h"

namespace zipsetup {

using namespace pe;

namespace {

constexpr std::size_t kSecurityDirectory = 4;
constexpr std::size_t kBoundImportDirectory = 11;
constexpr std::uint32_t kNewSectionCharacteristics = 0x40000040;  // initialized data, read

// Returns false so that a check can set its message and leave in one statement. The caller may
// pass a null error.
bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

}  // namespace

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
    const std::uint64_t tableEnd = SectionTableEnd(h);
    const std::uint64_t newTableEnd = tableEnd + kSectionHeaderSize;
    if (newTableEnd > h.sizeOfHeaders || newTableEnd > firstRawData || newTableEnd > stub.size)
        return Fail(error,
                    "the executable's headers have no room for another section header "
                    "(SizeOfHeaders is " + std::to_string(h.sizeOfHeaders) + " bytes)");
    // Linkers put the bound imports there, and the loader reads them from
    // the mapped headers: a section header would overwrite them.
    DataDirectoryEntry bound;
    if (ReadDataDirectory(stub, kBoundImportDirectory, &bound) && bound.size != 0 && bound.address < newTableEnd &&
        std::uint64_t{bound.address} + bound.size > tableEnd)
        return Fail(error,
                    "the executable's headers have no room for another section header "
                    "(its bound imports, data directory 11, lie right after its section table)");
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
        return Fail(error, "the section " + std::string(name) + " of " + std::to_string(content.size) +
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
    if (!EditKeptLoaderLayout(stub, ByteSpan(result), std::string("adding section ") + name, error)) return false;
    *out = std::move(result);
    return true;
}

// On failure *entry is left untouched. dataDirectoryCount is already capped to the entries that
// fit in the optional header, so an index below it can be read without another bounds check.
bool ReadDataDirectory(ByteSpan peFile, std::size_t index, DataDirectoryEntry* entry) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr) || index >= h.dataDirectoryCount) return false;
    entry->address = ReadU32(peFile, h.dataDirectory + index * 8);
    entry->size = ReadU32(peFile, h.dataDirectory + index * 8 + 4);
    return true;
}

// Changes the entry alone. The checksum field keeps its old value until SetTimeStampAndChecksum
// recomputes it.
bool WriteDataDirectory(Bytes* peFile, std::size_t index, DataDirectoryEntry entry) {
    PeHeaders h;
    if (!ParseHeaders(ByteSpan(*peFile), &h, nullptr) || index >= h.dataDirectoryCount) return false;
    Put32(peFile, h.dataDirectory + index * 8, entry.address);
    Put32(peFile, h.dataDirectory + index * 8 + 4, entry.size);
    return true;
}

// Turns an address in the loaded image into a view of the file's own bytes. Nothing is copied, so
// the result lasts only as long as the bytes behind peFile. The range must lie within one section;
// otherwise the span is empty.
ByteSpan BytesAtAddress(ByteSpan peFile, std::uint32_t address, std::uint32_t size) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr)) return ByteSpan();
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(peFile, h, i);
        // Only bytes that are both mapped and present in the file count. VirtualSize 0x321 with
        // raw size 0x400 gives 0x321, leaving out the padding; VirtualSize 0x3000 with raw size
        // 0x400 gives 0x400, since the rest exists only in memory.
        const std::uint32_t rawSize = std::min(s.virtualSize != 0 ? s.virtualSize : s.sizeOfRawData, s.sizeOfRawData);
        if (address < s.virtualAddress || address - s.virtualAddress >= rawSize) continue;
        const std::uint32_t inSection = address - s.virtualAddress;
        // Compared by subtraction, since address + size could wrap in 32 bits. The test above
        // guarantees that inSection is below rawSize.
        if (size > rawSize - inSection) return ByteSpan();
        if (!HasBytes(peFile, static_cast<std::uint64_t>(s.pointerToRawData) + inSection, size)) return ByteSpan();
        return ByteSpan(peFile.data + s.pointerToRawData + inSection, size);
    }
    return ByteSpan();
}

// Gives the address AddSection would choose for the same file, since both take it from VirtualEnd.
// Content that contains its own addresses can therefore be laid out before it is added.
bool NextSectionAddress(ByteSpan peFile, std::uint32_t* virtualAddress) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr) || !IsPowerOfTwo(h.sectionAlignment)) return false;
    const std::uint64_t end = VirtualEnd(peFile, h);
    if (end > kMaxImageSize) return false;
    *virtualAddress = static_cast<std::uint32_t>(end);
    return true;
}

// Overwrites a section in place: the file size, the section's position and its raw size stay as
// they are, and only its data and VirtualSize change. The checks all come before the first write,
// so a false result means an unchanged file. The checksum is not recomputed.
bool ReplaceSectionContents(Bytes* peFile, std::uint32_t virtualAddress, ByteSpan content) {
    const ByteSpan file(*peFile);
    PeHeaders h;
    if (!ParseHeaders(file, &h, nullptr) || !IsPowerOfTwo(h.sectionAlignment) || content.empty()) return false;
    // An index equal to the section count stands for "not found".
    std::size_t index = h.numberOfSections;
    std::uint64_t nextAddress = h.sizeOfImage;  // where the next section in memory begins
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(file, h, i);
        if (s.virtualAddress == virtualAddress) index = i;
        else if (s.virtualAddress > virtualAddress) nextAddress = std::min<std::uint64_t>(nextAddress, s.virtualAddress);
    }
    if (index == h.numberOfSections) return false;
    const SectionHeader s = ReadSection(file, h, index);
    // The content has to fit twice: in the raw data the section already has, and in memory before
    // the next section, or before the end of the image for the last one.
    if (content.size > s.sizeOfRawData || virtualAddress + static_cast<std::uint64_t>(content.size) > nextAddress ||
        !HasBytes(file, s.pointerToRawData, s.sizeOfRawData))
        return false;
    // Its whole raw data is rewritten: it must be the section's own, not the
    // headers' (the section table included, wherever SizeOfHeaders ends) or
    // another section's bytes.
    const std::uint64_t rawStart = s.pointerToRawData, rawEnd = rawStart + s.sizeOfRawData;
    const std::uint64_t headersEnd = std::max<std::uint64_t>(h.sizeOfHeaders, SectionTableEnd(h));
    if (rawStart < headersEnd) return false;
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader other = ReadSection(file, h, i);
        const std::uint64_t otherEnd = static_cast<std::uint64_t>(other.pointerToRawData) + other.sizeOfRawData;
        // Ranges that merely touch do not overlap: a section whose data starts exactly at rawEnd
        // is accepted.
        if (i != index && other.sizeOfRawData != 0 && other.pointerToRawData < rawEnd && rawStart < otherEnd)
            return false;
    }
    // The next section must still begin where this one ends: smaller
    // content keeps the section's memory up to it (the loader zero-fills).
    std::uint64_t virtualSize = content.size;
    // For a section at 0x4000 with the next at 0x7000 and alignment 0x1000, content of 0x321 bytes
    // would end at 0x5000, so VirtualSize becomes 0x3000. Content of 0x2800 bytes rounds up to
    // 0x7000 by itself and keeps its own size.
    if (AlignUp(virtualAddress + virtualSize, h.sectionAlignment) < nextAddress) virtualSize = nextAddress - virtualAddress;
    std::memcpy(&(*peFile)[s.pointerToRawData], content.data, content.size);
    // Clears what remains of the old, possibly longer, content.
    std::memset(&(*peFile)[s.pointerToRawData + content.size], 0, s.sizeOfRawData - content.size);
    Put32(peFile, h.sectionTable + index * kSectionHeaderSize + 8, static_cast<std::uint32_t>(virtualSize));
    return true;
}

// Renames the first match only and returns false if there is none. The checksum field is left as
// it was.
bool RenameSection(Bytes* peFile, const char* from, const char* to) {
    const std::size_t length = std::strlen(to);
    PeHeaders h;
    if (length == 0 || length > 8 || !ParseHeaders(ByteSpan(*peFile), &h, nullptr)) return false;
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const SectionHeader s = ReadSection(ByteSpan(*peFile), h, i);
        if (!NameMatches(s.name, from)) continue;
        const std::size_t at = h.sectionTable + i * kSectionHeaderSize;
        // All 8 bytes are cleared first, or the tail of a longer old name would remain and
        // NameMatches would no longer find the new one.
        std::memset(&(*peFile)[at], 0, 8);
        std::memcpy(&(*peFile)[at], to, length);
        return true;
    }
    return false;
}

// Belongs after the other in-place edits, since WriteDataDirectory, ReplaceSectionContents and
// RenameSection leave the checksum alone. The stamp is written first because the checksum covers
// it.
bool SetTimeStampAndChecksum(Bytes* peFile, std::uint32_t timeStamp) {
    PeHeaders h;
    if (!ParseHeaders(ByteSpan(*peFile), &h, nullptr)) return false;
    Put32(peFile, h.optionalHeader - kFileHeaderSize + 4, timeStamp);
    Put32(peFile, h.checkSumOffset, ComputePeChecksum(ByteSpan(*peFile), h.checkSumOffset));
    return true;
}

// Returns 0 for bytes that do not parse, which looks the same as a stored stamp of 0.
std::uint32_t ReadTimeStamp(ByteSpan peFile) {
    PeHeaders h;
    if (!ParseHeaders(peFile, &h, nullptr)) return 0;
    return ReadU32(peFile, h.optionalHeader - kFileHeaderSize + 4);
}

// Takes back the header changes AddSection makes. imageHead may be just the front of a file, as
// long as it holds the headers and the data of the sections kept; the removed section's data is
// never read.
bool RemoveLastSection(const Bytes& imageHead, const char* name, Bytes* out, std::string* error) {
    const ByteSpan head(imageHead);
    PeHeaders h;
    std::string why;
    if (!ParseHeaders(head, &h, &why)) return Fail(error, "not a PE executable: " + why);
    // At least one section must remain, because the layout check at the end rejects an image with
    // none.
    if (h.numberOfSections < 2) return Fail(error, "the executable has no section to keep");
    const std::size_t last = h.numberOfSections - 1u;
    const SectionHeader removed = ReadSection(head, h, last);
    if (!NameMatches(removed.name, name))
        return Fail(error, "the executable's last section is not " + std::string(name));
    // Everything kept lies before the removed section's data.
    std::uint64_t keptEnd = h.sizeOfHeaders;
    std::uint64_t keptVirtualEnd = 0;
    for (std::size_t i = 0; i < last; ++i) {
        const SectionHeader s = ReadSection(head, h, i);
        if (s.sizeOfRawData != 0)
            keptEnd = std::max<std::uint64_t>(keptEnd, std::uint64_t{s.pointerToRawData} + s.sizeOfRawData);
        const std::uint32_t span = s.virtualSize != 0 ? s.virtualSize : s.sizeOfRawData;
        keptVirtualEnd = std::max<std::uint64_t>(keptVirtualEnd, std::uint64_t{s.virtualAddress} + span);
    }
    // If the removed data began before keptEnd, part of it would stay in the result. If the given
    // bytes ended before keptEnd, a kept section would be cut short.
    if (keptEnd > removed.pointerToRawData || keptEnd > head.size)
        return Fail(error, "the sections before " + std::string(name) + " are not all in the bytes given");

    Bytes result = imageHead.substr(0, static_cast<std::size_t>(keptEnd));
    // Zeroing the header makes the slot usable again: AddSection accepts only 40 zero bytes there.
    std::memset(&result[static_cast<std::size_t>(h.sectionTable + kSectionHeaderSize * last)], 0,
                kSectionHeaderSize);
    Put16(&result, h.optionalHeader - kFileHeaderSize + 2, static_cast<std::uint16_t>(last));
    Put32(&result, h.optionalHeader + 56, static_cast<std::uint32_t>(AlignUp(keptVirtualEnd, h.sectionAlignment)));
    const std::uint32_t initializedData = ReadU32(head, h.optionalHeader + 8);
    // The field is unsigned, so a total smaller than the removed size becomes 0 instead of
    // wrapping.
    Put32(&result, h.optionalHeader + 8,
          initializedData > removed.sizeOfRawData ? initializedData - removed.sizeOfRawData : 0);
    // A signature covered the whole file and its table came after the
    // section: both go.
    if (h.dataDirectoryCount > kSecurityDirectory) {
        const std::size_t entry = h.dataDirectory + kSecurityDirectory * 8;
        Put32(&result, entry, 0);
        Put32(&result, entry + 4, 0);
    }
    Put32(&result, h.checkSumOffset, ComputePeChecksum(ByteSpan(result), h.checkSumOffset));
    if (!MeetsLoaderLayout(ByteSpan(result), &why))
        return Fail(error, "removing section " + std::string(name) + " would break the layout: " + why);
    *out = std::move(result);
    return true;
}

}  // namespace zipsetup
