/*
 * Fills a member's three file times from its MS-DOS date and time, then overwrites them one by one
 * with the Unix times of the extra field. The fallback is set first, so a block that is missing,
 * empty or cut short leaves it standing for the times not read.
 */
#include "engine/member_times.h"

#include "common/byte_reader.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

constexpr std::uint16_t kExtendedTimestampTag = 0x5455;

// The data of the first "UT" block, or empty.
ByteSpan FindTimestampBlock(ByteSpan extra) {
    std::size_t at = 0;
    while (at + 4 <= extra.size) {
        const std::uint16_t tag = ReadU16(extra, at);
        const std::uint16_t length = ReadU16(extra, at + 2);
        // The loop condition guarantees four header bytes, so this subtraction cannot wrap below
        // zero.
        if (length > extra.size - at - 4) break;  // a block running past the field
        if (tag == kExtendedTimestampTag) return extra.Sub(at + 4, length);
        at += 4 + static_cast<std::size_t>(length);
    }
    return ByteSpan();
}

}  // namespace

std::uint64_t UnixTimeToFileTime(std::int64_t seconds) {
    constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
    // Zero seconds becomes 116444736000000000.
    return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * 10000000u;
}

MemberFileTimes MemberTimes(std::uint16_t dosDate, std::uint16_t dosTime, ByteSpan localExtra) {
    MemberFileTimes times;
    std::uint64_t dos = 0;
    if (platform::DosDateTimeToFileTime(dosDate, dosTime, &dos)) {
        times.creation = times.lastAccess = times.lastWrite = dos;
    }
    const ByteSpan block = FindTimestampBlock(localExtra);
    if (block.empty()) return times;
    const std::uint8_t flags = block[0];
    std::size_t at = 1;
    std::uint64_t* targets[3] = {&times.lastWrite, &times.lastAccess, &times.creation};
    for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        // With flags 3 and a 5-byte block, bit 0 reads bytes 1 to 4; at bit 1 the sum 5 + 4
        // exceeds 5 and the loop stops.
        if (at + 4 > block.size) break;  // flagged but not present
        *targets[bit] = UnixTimeToFileTime(ReadS32(block, at));
        at += 4;
    }
    return times;
}

}  // namespace zipsetup
