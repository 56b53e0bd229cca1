// Member names of ZIP archives made by other tools, turned into the GBK
// bytes the installer will write them as.
#pragma once

#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace zipsetup::pack {

struct StoredMemberName {
    Bytes name;                      // the name as stored in the central directory
    std::uint32_t flags = 0;         // general purpose bit flags
    std::uint16_t versionMadeBy = 0; // host system in the high byte
    Bytes centralExtra;              // extra field of the central directory entry
};

// The rules, first match wins:
//  1. the UTF-8 flag (bit 11): the name is UTF-8;
//  2. an Info-ZIP Unicode Path block (0x7075, version 1) whose CRC-32 is
//     that of the stored name: its UTF-8 name (a CRC that differs means a
//     tool renamed the member without updating the block, which is stale);
//  3. made on a Unix-like host (host 3) and valid UTF-8: UTF-8 (Info-ZIP
//     zip on Linux stores the locale's bytes without the flag);
//  4. valid GBK: the bytes unchanged, as the installer reads them
//     (archives made on Chinese Windows);
// anything else is an InputError naming `shown` with a hint. A UTF-8 name
// holding a character GBK cannot hold is an InputError too.
Text DecodeMemberName(const StoredMemberName& stored, const std::string& shown);


}  // namespace zipsetup::pack
