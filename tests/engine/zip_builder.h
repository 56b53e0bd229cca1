// Test archives made with minizip's writing side, and the XZ stream the
// package's solid archive and its uninstaller field are held in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::testing {

struct ZipMember {
    std::string name;  // stored bytes (GBK or anything)
    std::string data;
    bool deflate = false;
    std::uint32_t externalAttributes = 0x20;  // MS-DOS archive bit
    std::uint32_t dosDateTime = 0x5A8C6000;    // 2025-04-12 12:00:00 (date << 16 | time)
    std::string localExtra;                    // local header extra field
    bool wrongCrc = false;                     // stored with a CRC that does not match
};

// A directory member: the MS-DOS directory attribute and no data.
ZipMember DirectoryMember(const std::string& name);

// The whole archive's bytes.
std::string BuildZip(const std::vector<ZipMember>& members);

// An extended-timestamp ("UT") block with the flagged times, in the order
// modification, access, creation.
std::string TimestampBlock(std::uint8_t flags, const std::vector<std::int32_t>& times);

// `data` in one XZ stream (preset 6, CRC32 check), as liblzma writes it.
std::string XzStream(const std::string& data);

}  // namespace zipsetup::testing
