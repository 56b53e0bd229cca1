#include "tools/pack/zip/member_times.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "common/byte_writer.h"
#include "tools/pack/zip/zip_from_folder.h"

namespace zipsetup::pack {
namespace {

constexpr std::uint16_t kExtendedTimestampTag = 0x5455;
constexpr std::uint16_t kNtfsTag = 0x000A;
constexpr std::uint16_t kNtfsTimesAttribute = 1;
constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ull;  // 100 ns units since 1601

std::uint64_t Read64(const Bytes& d, std::size_t at) {
    return ReadU32(d, at) | (static_cast<std::uint64_t>(ReadU32(d, at + 4)) << 32);
}
void Put64(Bytes* d, std::size_t at, std::uint64_t v) {
    Put32(d, at, static_cast<std::uint32_t>(v));
    Put32(d, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// "UT": a flags byte, then as many 32-bit times (signed seconds) as the
// block holds; the central directory's copy holds only the first.
void ClampExtendedTimestamp(Bytes* extra, std::size_t at, std::size_t size, std::int64_t latest) {
    const std::uint32_t limit = static_cast<std::uint32_t>(std::clamp<std::int64_t>(latest, 0, 0x7FFFFFFF));
    for (std::size_t p = at + 1; p + 4 <= at + size; p += 4)
        if (static_cast<std::int32_t>(ReadU32(*extra, p)) > static_cast<std::int64_t>(limit)) Put32(extra, p, limit);
}

// NTFS: 4 reserved bytes, then attributes (tag, size); tag 1 holds the
// modification, access and creation times as 64-bit FILETIMEs.
void ClampNtfsTimes(Bytes* extra, std::size_t at, std::size_t size, std::int64_t latest) {
    const std::uint64_t limit = kFileTimeOf1970 + static_cast<std::uint64_t>(std::max<std::int64_t>(latest, 0)) * 10000000ull;
    for (std::size_t p = at + 4; p + 4 <= at + size;) {
        const std::uint16_t tag = ReadU16(*extra, p);
        const std::size_t length = ReadU16(*extra, p + 2);
        if (p + 4 + length > at + size) break;
        if (tag == kNtfsTimesAttribute && length >= 24)
            for (std::size_t t = p + 4; t < p + 4 + 24; t += 8)
                if (Read64(*extra, t) > limit) Put64(extra, t, limit);
        p += 4 + length;
    }
}

void ClampExtraField(Bytes* extra, std::int64_t latest) {
    for (std::size_t at = 0; at + 4 <= extra->size();) {
        const std::uint16_t tag = ReadU16(*extra, at);
        const std::size_t size = ReadU16(*extra, at + 2);
        if (at + 4 + size > extra->size()) break;
        if (tag == kExtendedTimestampTag) ClampExtendedTimestamp(extra, at + 4, size, latest);
        if (tag == kNtfsTag) ClampNtfsTimes(extra, at + 4, size, latest);
        at += 4 + size;
    }
}

}  // namespace

void ClampMemberTimes(std::int64_t latest, std::vector<ZipMember>* members) {
    // Later MS-DOS times compare greater: year, month, day, hour, minute,
    // second from the high bits down.
    const std::uint32_t latestDos = DosDateTimeFromUnix(latest);
    for (ZipMember& m : *members) {
        m.dosDateTime = std::min(m.dosDateTime, latestDos);
        ClampExtraField(&m.localExtra, latest);
        ClampExtraField(&m.centralExtra, latest);
    }
}

}  // namespace zipsetup::pack
