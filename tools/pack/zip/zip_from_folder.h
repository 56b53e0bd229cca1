// The archive members for a folder of files to install.
#pragma once

#include <filesystem>
#include <vector>

#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// Every file and folder below `folder`, depth first in name order, each
// folder's entry before what it holds; names converted to GBK; data
// compressed at `level` on every core. InputError for what cannot be read or
// named in GBK, for links to folders and for special files.
std::vector<ZipMember> MembersFromFolder(const std::filesystem::path& folder, int level);

// The same for the software's own folder: every member inside a folder
// named `softwareName` (GBK), whose entry comes first with the time of
// `folder` itself, so the contents install into <installation
// directory>\<softwareName>\.
std::vector<ZipMember> MembersFromSoftwareFolder(const std::filesystem::path& folder, const Text& softwareName,
                                                 int level);

// Days since 1970-01-01 as a civil date (proleptic Gregorian calendar),
// without the C library's time zone functions.
void CivilFromDays(std::int64_t days, int* year, int* month, int* day);

// DOS date and time (date in the high 16 bits) of a time in seconds since
// 1970 UTC, taken as UTC (the installer reads it so), clamped to the years
// 1980 to 2107 that the format can hold.
std::uint32_t DosDateTimeFromUnix(std::int64_t seconds);

// An Info-ZIP extended timestamp block ("UT", 0x5455) with the modification
// time only, for the local and central extra fields alike.
Bytes ExtendedTimestampBlock(std::int64_t seconds);

}  // namespace zipsetup::pack
