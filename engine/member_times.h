// File times of an extracted member.
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace zipsetup {

// Times in 100 ns units since 1601-01-01 (FILETIME); 0 leaves a time as it is.
struct MemberFileTimes {
    std::uint64_t creation = 0;
    std::uint64_t lastAccess = 0;
    std::uint64_t lastWrite = 0;
};

// The member's MS-DOS date and time for all three (taken as UTC, no
// conversion from local time), replaced by each time that an extended
// timestamp block ("UT", tag 0x5455) in the local extra field carries:
// modification, access and creation, as its flags bits 0, 1 and 2 say.
MemberFileTimes MemberTimes(std::uint16_t dosDate, std::uint16_t dosTime, ByteSpan localExtra);

// Seconds since 1970-01-01 UTC as a FILETIME.
std::uint64_t UnixTimeToFileTime(std::int64_t seconds);

}  // namespace zipsetup
