// Sections of a PE image (PE32 and PE32+): finding one in a file or in a
// loaded module, and adding one to an executable.
//
// The setup package travels in a section of its own, kPackageSectionName,
// whose VirtualSize is the package's exact size in bytes. The installer finds
// it in its own loaded image; the packaging tool adds it to the stub and
// reads it back from the installer file.
//
// Every header value is untrusted input: each offset and size is checked
// against the bytes at hand before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace zipsetup {

// The section that holds the setup package.
inline constexpr char kPackageSectionName[] = ".zspkg";

// True when `file` has well-formed PE headers and section table; otherwise
// `why` (when given) says what is wrong.
bool IsPeImage(ByteSpan file, std::string* why);

// A section's contents in a PE file (file layout: PointerToRawData, size
// min(VirtualSize, SizeOfRawData)). Empty when the file is not a PE image,
// has no section of that name, or the section's bytes lie outside the file.
ByteSpan FindSectionInFile(ByteSpan peFile, const char* name);

// A section's contents in a module mapped by the loader (memory layout:
// VirtualAddress, size VirtualSize), within the first `sizeOfImage` bytes
// from `imageBase`. Empty when not found or out of bounds.
ByteSpan FindSectionInLoadedImage(const std::uint8_t* imageBase, std::size_t sizeOfImage,
                                  const char* name);

// Copies `stubFile` into `out` with a new last section `name` (at most 8
// bytes) holding `content` (initialized, read-only data), and updates the
// headers the loader checks: NumberOfSections, SizeOfImage,
// SizeOfInitializedData and the CheckSum. Refuses, with a message in
// `error`, anything it cannot handle safely: a file that is not a PE image,
// a signed image, an existing section of the same name, no room for
// another section header (bytes in use or bound imports right after the
// table), bytes after the last section that it cannot
// account for, empty content, an image that would grow too large, or a
// stub that breaks a loader layout rule (pe_layout.h) the edit does not
// mend. The result keeps every rule.
bool AddSection(const Bytes& stubFile, const char* name, ByteSpan content, Bytes* out,
                std::string* error);

// Copies the image without its last section `name`: `imageHead` holds the
// file up to that section's data at least (what follows it, a certificate
// table included, is dropped). The section table, SizeOfImage,
// SizeOfInitializedData, the certificate table's entry and the CheckSum are
// updated; false, with the reason, when the last section is another one or
// the result would break a loader layout rule.
bool RemoveLastSection(const Bytes& imageHead, const char* name, Bytes* out, std::string* error);

// The standard PE image checksum of `peFile`, skipping the CheckSum field at
// `checkSumOffset`: 16-bit one's-complement-style sum with carries folded,
// plus the file length.
std::uint32_t ComputePeChecksum(ByteSpan peFile, std::size_t checkSumOffset);

// Entries of the optional header's data directory that the packaging tool
// reads or writes. The certificate table's address is a file offset; the
// others are addresses in the loaded image.
inline constexpr std::size_t kResourceDirectory = 2;
inline constexpr std::size_t kCertificateDirectory = 4;

struct DataDirectoryEntry {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
};

// False when the file is not a PE image or its directory has no such entry.
bool ReadDataDirectory(ByteSpan peFile, std::size_t index, DataDirectoryEntry* entry);
bool WriteDataDirectory(Bytes* peFile, std::size_t index, DataDirectoryEntry entry);

// The file bytes behind [address, address + size) of the loaded image, when
// they lie inside the raw data of one section; empty otherwise.
ByteSpan BytesAtAddress(ByteSpan peFile, std::uint32_t address, std::uint32_t size);

// The address in the image that AddSection gives the next section.
bool NextSectionAddress(ByteSpan peFile, std::uint32_t* virtualAddress);

// Puts `content` into the section that starts at `virtualAddress`, in
// place: zero-padded to its raw size, VirtualSize set to the content's size,
// or to the start of the next section when that would leave a gap before it.
// False, changing nothing, when there is no such section, the content
// would not fit in its raw data or before the next section in memory, or
// its raw data overlap the headers or another section's.
bool ReplaceSectionContents(Bytes* peFile, std::uint32_t virtualAddress, ByteSpan content);

// Renames the first section named `from`; false when there is none.
bool RenameSection(Bytes* peFile, const char* from, const char* to);

// Sets the file header's TimeDateStamp, then recomputes the CheckSum.
bool SetTimeStampAndChecksum(Bytes* peFile, std::uint32_t timeStamp);
std::uint32_t ReadTimeStamp(ByteSpan peFile);

}  // namespace zipsetup
