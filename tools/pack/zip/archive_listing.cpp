/*
 * Reads a ZIP archive held in memory and describes its members as JSON or as lines of text.
 * ListArchive walks the central directory with minizip and builds a ListedMember for each entry,
 * with InstalledPath converting the name and InstalledTime choosing the time. ArchiveListingJson
 * and PrintArchiveListing then only format that list, so both show the same values.
 */
#include "tools/pack/zip/archive_listing.h"

#include <unzip.h>

#include <cstdio>

#include "common/byte_reader.h"
#include "platform/codepage.h"
#include "tools/pack/zip/zip_from_folder.h"
#include "tools/pack/zip/zip_member.h"
#include "tools/pack/zip/zip_memory_io.h"

namespace zipsetup::pack {
namespace {

constexpr std::uint16_t kTimestampTag = 0x5455;

// "/" becomes "\"; GBK two-byte characters are stepped over.
std::string InstalledPath(const Text& gbkName) {
    Text path;
    for (std::size_t i = 0; i < gbkName.size(); ++i) {
        const auto c = static_cast<unsigned char>(gbkName[i]);
        // The second byte of a character can be 0x5C or another ASCII value, so both bytes are
        // copied together. A lead byte at the very end has no partner and is copied alone.
        if (c >= 0x81 && c <= 0xFE && i + 1 < gbkName.size()) {
            path += gbkName.substr(i++, 2);
        } else {
            path += c == '/' ? '\\' : gbkName[i];
        }
    }
    return GbkToUtf8(path);
}

std::string IsoTime(int year, int month, int day, int hour, int minute, int second) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
    return buffer;
}

// Seconds since 1970-01-01 UTC as a date and time.
std::string UnixTime(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a correction: -1 gives day 0 and rest
    // -1, which becomes day -1 and rest 86399, that is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int year, month, day;
    CivilFromDays(days, &year, &month, &day);
    return IsoTime(year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                   static_cast<int>(rest % 60));
}

// The extended timestamp's modification time when the local extra field
// has one, else the MS-DOS date and time as they are (taken as UTC).
std::string InstalledTime(std::uint32_t dosDateTime, const Bytes& localExtra) {
    // Each block is a two-byte tag, a two-byte size and that many bytes of data; the loop needs a
    // full header to go on.
    for (std::size_t at = 0; at + 4 <= localExtra.size();) {
        const std::uint16_t tag = ReadU16(localExtra, at);
        const std::size_t size = ReadU16(localExtra, at + 2);
        // A block that claims more bytes than remain ends the search, and the MS-DOS time is used.
        if (at + 4 + size > localExtra.size()) break;
        // Bit 0 of the flag byte says that a modification time follows; the flag byte and four
        // bytes of time make the minimum size of 5.
        if (tag == kTimestampTag && size >= 5 && (localExtra[at + 4] & 1)) {
            // The time is signed, so the cast to 32 bits has to come before the widening to keep
            // dates before 1970.
            return UnixTime(static_cast<std::int32_t>(ReadU32(localExtra, at + 5)));
        }
        at += 4 + size;
    }
    const std::uint32_t date = dosDateTime >> 16, time = dosDateTime & 0xFFFF;
    // Date 0x5A21 splits into 45, 1 and 1, giving 2025-01-01; time 0x6445 splits into 12, 34 and
    // 5, giving 12:34:10, as seconds are stored in steps of two.
    return IsoTime(1980 + static_cast<int>(date >> 9), (date >> 5) & 15, date & 31, static_cast<int>(time >> 11),
                   (time >> 5) & 63, (time & 31) * 2);
}

std::string Hex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

}  // namespace

std::vector<ListedMember> ListArchive(ByteSpan archive, bool* readable) {
    std::vector<ListedMember> members;
    *readable = false;
    // Both this object and `functions` serve the open handle, so they have to last until unzClose.
    // The archive's bytes are borrowed, not copied.
    MemoryZipFile file;
    file.borrowed = archive;
    zlib_filefunc64_def functions = MemoryFileFunctions(&file);
    unzFile zip = unzOpen2_64("memory", &functions);
    if (zip == nullptr) return members;
    int rc = unzGoToFirstFile(zip);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char name[1024];
        // Leaving the loop here keeps `rc` at UNZ_OK, so `readable` ends up false and the members
        // gathered so far are still returned.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        ListedMember member;
        // `size_filename` is the stored length and may exceed the buffer, so it is capped at 1024.
        // Passing the length also means no terminator is needed.
        member.path = InstalledPath(Text(name, std::min<std::size_t>(info.size_filename, sizeof name)));
        member.attributes = static_cast<std::uint32_t>(info.external_fa);
        member.isFolder = HasDirectoryAttribute(member.attributes);
        member.size = info.uncompressed_size;
        member.compressedSize = info.compressed_size;
        Bytes localExtra;
        // minizip gives access to the local extra field only while the member is open; raw mode
        // avoids decompressing it. If opening fails, the field stays empty and the MS-DOS time is
        // used.
        if (unzOpenCurrentFile2(zip, nullptr, nullptr, /*raw=*/1) == UNZ_OK) {
            // With a null buffer the call returns the size of the field, and the second call fills
            // it.
            const int size = unzGetLocalExtrafield(zip, nullptr, 0);
            localExtra.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
            if (size > 0) unzGetLocalExtrafield(zip, &localExtra[0], static_cast<unsigned>(size));
            unzCloseCurrentFile(zip);
        }
        member.time = InstalledTime(static_cast<std::uint32_t>(info.dosDate), localExtra);
        members.push_back(std::move(member));
        rc = unzGoToNextFile(zip);
    }
    *readable = rc == UNZ_END_OF_LIST_OF_FILE;
    unzClose(zip);
    return members;
}

nlohmann::ordered_json ArchiveListingJson(const std::vector<ListedMember>& members) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ListedMember& m : members) {
        // A list whose elements are all pairs starting with a string becomes a JSON object, and
        // the ordered type keeps the keys in this sequence.
        list.push_back({{"path", m.path},
                        {"folder", m.isFolder},
                        {"size", m.size},
                        {"compressedSize", m.compressedSize},
                        {"time", m.time},
                        {"attributes", Hex(m.attributes)}});
    }
    return list;
}

void PrintArchiveListing(const std::vector<ListedMember>& members, std::ostream& out) {
    for (const ListedMember& m : members) {
        // Holds just the columns before the path, at most 75 characters even with 20-digit sizes.
        // The path goes straight to the stream, so its length is not limited by this buffer.
        char line[96];
        std::snprintf(line, sizeof line, "%s %12llu %12llu %s  ", Hex(m.attributes).c_str(),
                      static_cast<unsigned long long>(m.size), static_cast<unsigned long long>(m.compressedSize),
                      m.time.c_str());
        out << line << m.path << "\n";
    }
}

}  // namespace zipsetup::pack
