/*
 * Walks a folder tree into a list of archive members, then fills in their data in parallel. The
 * walk is sequential and settles names, attributes, times and order; compression afterwards writes
 * only into the slots the walk made, so the order does not depend on which worker finishes first.
 * The two entry points differ in the name prefix and in the extra first member for the software's
 * own folder. The date functions work by integer arithmetic alone, so the machine's time zone
 * plays no part.
 */
#include "tools/pack/zip/zip_from_folder.h"

#include <algorithm>

#include "tools/pack/support/file_io.h"
#include "tools/pack/support/host_glue.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/support/pack_progress.h"
#include "tools/pack/support/parallel_work.h"
#include "tools/pack/inputs/text_input.h"
#include "tools/pack/zip/zip_compress.h"

namespace zipsetup::pack {
namespace fs = std::filesystem;

namespace {

// The two vectors run in parallel: members[i] belongs to sources[i], so every push to one needs a
// push to the other. An empty path is what tells CompressAll to skip a member.
struct Walk {
    std::vector<ZipMember> members;
    std::vector<fs::path> sources;  // the file behind each member; empty for folders
};

void SetTimes(const fs::path& path, const std::string& shown, ZipMember* member) {
    std::int64_t seconds = 0;
    if (!FileModificationTime(path, &seconds)) throw InputError(shown + ": cannot read its modification time");
    member->dosDateTime = DosDateTimeFromUnix(seconds);
    member->localExtra = ExtendedTimestampBlock(seconds);
    // The block holds only the modification time, so the same bytes serve both headers.
    member->centralExtra = member->localExtra;
}

void Visit(const fs::path& folder, const Text& prefix, const std::string& shownPrefix, Walk* walk) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The listing is collected first because directory order is unspecified and must be sorted.
    // The iterator also ends with this loop, so no listing stays open during the recursion.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) throw InputError(PathToUtf8(folder) + ": cannot list the folder: " + ec.message());
    // Compares UTF-8 bytes, not a locale's order: "Z" comes before "a" on every machine.
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return PathToUtf8(a.path().filename()) < PathToUtf8(b.path().filename());
    });
    for (const fs::directory_entry& entry : entries) {
        const std::string utf8Name = PathToUtf8(entry.path().filename());
        const std::string shown = shownPrefix + utf8Name;
        const Text name = prefix + Utf8TextToGbk(utf8Name, "the file name \"" + shown + "\"");
        // The first status describes the link itself, the second what it leads to. A link to a
        // file is therefore packed as that file, while a link to a folder is refused below;
        // following one could recurse without end.
        const fs::file_status link = entry.symlink_status(ec);
        const fs::file_status target = entry.status(ec);
        ZipMember member;
        if (fs::is_directory(target)) {
            if (fs::is_symlink(link))
                throw InputError("\"" + shown + "\" is a link to a folder; copy the folder in instead");
            member.name = name + "/";
            member.isDirectory = true;
            member.externalAttributes = kDosDirectoryAttribute;
            SetTimes(entry.path(), shown, &member);
            walk->members.push_back(std::move(member));
            walk->sources.emplace_back();
            Visit(entry.path(), name + "/", shown + "/", walk);
        } else if (fs::is_regular_file(target)) {
            member.name = name;
            member.externalAttributes = kDosArchiveAttribute;
            SetTimes(entry.path(), shown, &member);
            walk->members.push_back(std::move(member));
            walk->sources.push_back(entry.path());
        } else {
            throw InputError("\"" + shown + "\" is neither a file nor a folder (a broken link or a special file)");
        }
    }
}

// Reads and compresses the files, each on whichever worker is free; the
// first failure, in member order, is the one reported.
void CompressAll(Walk* walk, int level) {
    std::uint64_t files = 0, bytes = 0;
    for (const fs::path& source : walk->sources) {
        if (source.empty()) continue;
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(source, ec);
        ++files;
        // The sum only feeds the progress display, so a size that cannot be read counts as 0 here.
        bytes += ec ? 0 : size;
    }
    BeginProgress(level == kStoreForSolid ? "reading" : "deflating", files, bytes);
    // Each call touches only the member at its own index and the vectors do not grow, so the
    // workers need no lock here.
    RunOnEveryCore(walk->members.size(), 0, [walk, level](std::size_t i) {
        if (walk->sources[i].empty()) return;
        const std::uint64_t largest = level == kStoreForSolid ? kLargestSolidInput : kLargestInput;
        Bytes data = ReadWholeFile(walk->sources[i], "the file", largest);
        const std::uint64_t size = data.size();
        CompressMemberData(std::move(data), &walk->members[i], level);
        AddProgress(1, size);
    });
    EndProgress();
}

void CheckFolder(const fs::path& folder, const std::string& option) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) throw InputError(option + " " + PathToUtf8(folder) + ": no such folder");
    if (!fs::is_directory(folder, ec)) throw InputError(option + " " + PathToUtf8(folder) + ": not a folder");
}

}  // namespace

// Counts from 1 March of year 0, which puts the leap day last in each year, in eras of 400 years
// or 146097 days. For day 0: 719468 gives era 4, day 135080 of the era, year 369, day 306 of the
// year and month index 10, hence 1 January; January and February belong to the next civil year, so
// 369 + 1600 + 1 = 1970.
void CivilFromDays(std::int64_t days, int* year, int* month, int* day) {
    days += 719468;
    // Division truncates toward zero; the offset makes it round down for negative days, so that -1
    // falls in era -1.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yearOfEra + era * 400 + (*month <= 2));
}

std::uint32_t DosDateTimeFromUnix(std::int64_t seconds) {
    constexpr std::int64_t kFirst = 315532800;   // 1980-01-01 00:00:00
    constexpr std::int64_t kLast = 4354819198;   // 2107-12-31 23:59:58
    seconds = std::clamp(seconds, kFirst, kLast);
    std::int64_t days = seconds / 86400;
    const std::int64_t inDay = seconds % 86400;
    int year, month, day;
    CivilFromDays(days, &year, &month, &day);
    // Seven bits of year since 1980, four of month, five of day: 1980-01-01 gives 0x0021. The time
    // below keeps seconds in units of two, so an odd second is rounded down.
    const std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const std::uint32_t time = static_cast<std::uint32_t>(((inDay / 3600) << 11) | (((inDay / 60) % 60) << 5) |
                                                          ((inDay % 60) / 2));
    return (date << 16) | time;
}

Bytes ExtendedTimestampBlock(std::int64_t seconds) {
    // The field holds a signed 32-bit count of seconds.
    const std::uint32_t value = static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds, 0, 0x7FFFFFFF));
    // Little-endian tag 0x5455, size 5, then flags 1 for a modification time alone; the four time
    // bytes follow, lowest first.
    Bytes block = {'\x55', '\x54', '\x05', '\x00', '\x01'};
    for (int i = 0; i < 4; ++i) block += static_cast<char>((value >> (8 * i)) & 0xFF);
    return block;
}

std::vector<ZipMember> MembersFromFolder(const fs::path& folder, int level) {
    CheckFolder(folder, "--files");
    Walk walk;
    Visit(folder, Text(), std::string(), &walk);
    CompressAll(&walk, level);
    return std::move(walk.members);
}

std::vector<ZipMember> MembersFromSoftwareFolder(const fs::path& folder, const Text& softwareName, int level) {
    const std::string option = "--folder";
    CheckFolder(folder, option);
    Walk walk;
    ZipMember own;
    own.name = softwareName + "/";
    own.isDirectory = true;
    own.externalAttributes = kDosDirectoryAttribute;
    SetTimes(folder, option + " " + PathToUtf8(folder), &own);
    walk.members.push_back(std::move(own));
    walk.sources.emplace_back();
    // The shown prefix stays empty because the software name is not part of the path on disk.
    Visit(folder, softwareName + "/", std::string(), &walk);
    CompressAll(&walk, level);
    return std::move(walk.members);
}

}  // namespace zipsetup::pack
