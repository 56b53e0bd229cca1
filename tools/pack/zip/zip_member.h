// One member of the archive the tool writes: its name as the installer will
// use it (GBK bytes, "/" between folders, a folder's name ending in "/"),
// its attributes and times, and its data already compressed.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::pack {

constexpr std::uint32_t kDosDirectoryAttribute = 0x10;
constexpr std::uint32_t kDosArchiveAttribute = 0x20;
constexpr std::uint32_t kUnixDirectoryType = 0x40000000;  // S_IFDIR in the high 16 bits

struct ZipMember {
    Text name;
    bool isDirectory = false;
    std::uint32_t dosDateTime = 0;         // date in the high 16 bits, time in the low
    std::uint32_t externalAttributes = 0;
    std::uint32_t internalAttributes = 0;
    std::uint16_t versionMadeBy = 0;       // 0: MS-DOS attributes
    int method = 0;                        // 0 stored, 8 deflated
    int level = 0;                         // compression level, for the header's flag bits
    Bytes data;                            // the member's data as stored in the archive
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
    Bytes localExtra;                      // extra field blocks of the local header
    Bytes centralExtra;                    // extra field blocks of the central directory
};

// Installer rule: a member is a folder when its attributes say so; a
// trailing slash alone does not make it one.
inline bool HasDirectoryAttribute(std::uint32_t externalAttributes) {
    return (externalAttributes & (kDosDirectoryAttribute | kUnixDirectoryType)) != 0;
}

}  // namespace zipsetup::pack
