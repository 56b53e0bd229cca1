// SOURCE_DATE_EPOCH for archive members: no member carries a time later
// than it, the reproducible-builds convention, so that a fresh checkout of
// the publisher's files packs like an old one.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// Every time of every member later than `latest` (seconds since 1970 UTC)
// becomes `latest`: the MS-DOS time, the Info-ZIP extended timestamp ("UT")
// and the NTFS times (0x000A) of the local and central extra fields.
void ClampMemberTimes(std::int64_t latest, std::vector<ZipMember>* members);

}  // namespace zipsetup::pack
