/*
 * Prepares ZIP members for the solid form and compresses them. StoreMembers has to run first: the
 * sorting in OrderForSolid and the filter's reach in MakeSolidArchive both rest on PE headers,
 * which are read only from stored data, so a member still deflated counts as no image.
 * MakeSolidArchive then takes the members in the order given, lays them out as a ZIP and passes
 * the pieces to CompressSolid.
 */
#include "tools/pack/solid/solid_archive.h"

#include "tools/pack/zip/zip_compress.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "common/byte_reader.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/inputs/package_checks.h"
#include "tools/pack/solid/solid_stream.h"
#include "tools/pack/zip/zip_writer.h"

namespace zipsetup::pack {
namespace {

// A dot before the last slash belongs to a folder, so "lib.d/README" has no extension;
// "bin/Tool.DLL" gives "dll".
std::string LowerExtension(const Text& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot == Text::npos || (slash != Text::npos && dot < slash)) return std::string();
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

Text BaseName(const Text& name) {
    const std::size_t slash = name.rfind('/');
    return slash == Text::npos ? name : name.substr(slash + 1);
}

// 0 for what is not a stored PE image of x86 code, else the PE machine.
std::uint16_t StoredImageMachine(const ZipMember& member) {
    if (member.isDirectory || member.method != 0) return 0;
    const std::uint16_t machine = PeMachine(ByteSpan(member.data));
    return machine == kMachineI386 || machine == kMachineAmd64 ? machine : 0;
}

Bytes Inflate(const ZipMember& member, const std::string& shown) {
    Bytes out(member.uncompressedSize, '\0');
    z_stream z{};
    // Negative window bits ask zlib for raw deflate, as ZIP members hold it, with no zlib header
    // or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw OutputError("cannot start the inflater");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data.data()));
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    std::size_t inLeft = member.data.size(), outLeft = out.size();
    int rc = Z_OK;
    while (rc == Z_OK) {
        // zlib counts in uInt, which can be narrower than size_t, so a call is offered at most 1
        // GiB of input and of room. zlib advances the pointers itself; the counts left are kept
        // here.
        const uInt in = static_cast<uInt>(std::min<std::size_t>(inLeft, 1u << 30));
        const uInt room = static_cast<uInt>(std::min<std::size_t>(outLeft, 1u << 30));
        z.avail_in = in;
        z.avail_out = room;
        rc = inflate(&z, Z_NO_FLUSH);
        inLeft -= in - z.avail_in;
        outLeft -= room - z.avail_out;
        if (rc == Z_BUF_ERROR && (inLeft == 0 || outLeft == 0)) break;
    }
    inflateEnd(&z);
    // Both tests are needed: a stream may end properly before it fills the stated size, and one
    // that holds more fills the buffer without reaching its end.
    if (rc != Z_STREAM_END || outLeft != 0) throw InputError(shown + ": member \"" + member.name + "\" does not inflate to its size");
    return out;
}

}  // namespace

ArchiveCompression ParseCompression(const std::string& given, bool installer) {
    if (given == "solid") return ArchiveCompression::kSolid;
    if (given == "deflate") return ArchiveCompression::kDeflate;
    if (!given.empty()) throw InputError("--compression \"" + given + "\": the forms are solid and deflate");
    return installer ? ArchiveCompression::kSolid : ArchiveCompression::kDeflate;
}

int ParseLevel(const std::string& given, ArchiveCompression form) {
    const bool solid = form == ArchiveCompression::kSolid;
    if (given.empty()) return solid ? kDefaultSolidLevel : kDefaultDeflateLevel;
    // Two digits at most keep stoi from overflowing, and -1 sends the rest to the range check:
    // "09" is 9, "007" and "-1" are refused, and "10" passes for deflate but not for solid.
    const bool digits = given.size() <= 2 && given.find_first_not_of("0123456789") == std::string::npos;
    const int level = digits ? std::stoi(given) : -1;
    const int highest = solid ? kMaxSolidLevel : kMaxDeflateLevel;
    if (level < 0 || level > highest)
        throw InputError("--level \"" + given + "\": " + (solid ? "this archive is solid" : "this archive is deflate") +
                         "; the solid levels are " + std::to_string(kMinSolidLevel) + " (quick, for trial builds) to " +
                         std::to_string(kMaxSolidLevel) + " (the default, smallest), the deflate levels (with "
                         "--compression deflate) " + std::to_string(kMinDeflateLevel) + " (store) to " +
                         std::to_string(kMaxDeflateLevel) + " (smallest; default " +
                         std::to_string(kDefaultDeflateLevel) + ")");
    return level;
}

std::uint16_t PeMachine(ByteSpan data) {
    if (data.size < 0x40 || data[0] != 'M' || data[1] != 'Z') return 0;
    const std::uint32_t at = ReadU32(data, 0x3C);
    // Summed in 64 bits: an offset of 0xFFFFFFFE plus 6 would wrap to 4 in 32 bits and pass. The 6
    // covers the four signature bytes and the two of the machine field.
    if (static_cast<std::uint64_t>(at) + 6 > data.size) return 0;
    if (data[at] != 'P' || data[at + 1] != 'E' || data[at + 2] != 0 || data[at + 3] != 0) return 0;
    return ReadU16(data, at + 4);
}

void OrderForSolid(std::vector<ZipMember>* members) {
    struct Key {
        int group;  // 0 folders, 1 32-bit x86 images, 2 x86-64 images, 3 the rest
        std::string extension;
        Text base;
    };
    // Worked out once per member, since the sort compares many times, and indexed by the members'
    // old positions, which the sort permutes in `order` alone.
    std::vector<Key> keys;
    keys.reserve(members->size());
    for (const ZipMember& m : *members) {
        const std::uint16_t machine = StoredImageMachine(m);
        const int group = m.isDirectory ? 0 : machine == kMachineI386 ? 1 : machine == kMachineAmd64 ? 2 : 3;
        keys.push_back({group, group == 0 ? std::string() : LowerExtension(m.name), group == 0 ? Text() : BaseName(m.name)});
    }
    std::vector<std::size_t> order(members->size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable: folders keep their walk order, parents before children, and so
    // do the other files: on Python's library the folders' order came out
    // 0.3 % smaller than by extension, related modules sitting together.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Key &x = keys[a], &y = keys[b];
        if (x.group != y.group) return x.group < y.group;
        // Calling two members equal leaves them to the stable sort, in the order they came.
        if (x.group == 0 || x.group == 3) return false;
        if (x.extension != y.extension) return x.extension < y.extension;
        if (x.base != y.base) return x.base < y.base;
        // The full name decides between equal base names in different folders, such as a/x.dll and
        // b/x.dll, whatever order they came in.
        return (*members)[a].name < (*members)[b].name;
    });
    std::vector<ZipMember> sorted;
    sorted.reserve(members->size());
    for (std::size_t i : order) sorted.push_back(std::move((*members)[i]));
    *members = std::move(sorted);
}

void StoreMembers(std::vector<ZipMember>* members, const std::string& origin) {
    for (ZipMember& member : *members) {
        if (member.method == 0) continue;
        member.data = Inflate(member, origin);
        // The method must follow the data, or StoredImageMachine would still pass the member over.
        // uncompressedSize stays right because Inflate accepts no other length.
        member.method = 0;
        member.level = 0;
    }
}

Bytes MakeSolidArchive(const std::vector<ZipMember>& members, int level) {
    // The archive is compressed from its layout: the members' data is not
    // copied, so packing holds the software once.
    const ZipLayout zip = LayOutZip(members);
    const std::vector<std::uint64_t>& ends = zip.memberEnds;
    // The x86 branch filter over the folders and 32-bit executables at the
    // front. x86-64 code goes without it: on Wine's x86-64 libraries it made
    // the stream 3.4 % larger.
    std::vector<SolidSegment> segments;
    // members.size() stands for no 32-bit image; the archive is then one unfiltered segment.
    std::size_t lastImage = members.size();
    for (std::size_t i = 0; i < members.size(); ++i)
        if (StoredImageMachine(members[i]) == kMachineI386) lastImage = i;
    // Everything up to the end of the last 32-bit image gets the filter, whatever lies between, so
    // members not in OrderForSolid's order could pull other files under it.
    if (lastImage != members.size()) segments.push_back({ends[lastImage], true});
    segments.push_back({zip.size, false});
    SolidSettings settings;
    settings.preset = static_cast<std::uint32_t>(level);
    Bytes stream = CompressSolid(zip.Spans(), segments, settings);
    if (ContainsPackageMarker(ByteSpan(stream))) return Bytes();
    return stream;
}

}  // namespace zipsetup::pack
