#include "tools/pack/solid_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "common/byte_reader.h"
#include "tools/pack/pack_error.h"
#include "tools/pack/package_checks.h"
#include "tools/pack/solid_stream.h"
#include "tools/pack/zip_writer.h"

namespace zipsetup::pack {
namespace {

std::string LowerExtension(const Text& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a folder: "lib.d/readme" has no extension,
    // "bin/App.DLL" gives "dll".
    if (dot == Text::npos || (slash != Text::npos && dot < slash)) return std::string();
    std::string extension = name.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

Text BaseName(const Text& name) {
    const std::size_t slash = name.rfind('/');
    return slash == Text::npos ? name : name.substr(slash + 1);
}

bool StoredX86Image(const ZipMember& member) {
    return !member.isDirectory && member.method == 0 && IsX86Image(ByteSpan(member.data));
}

Bytes Inflate(const ZipMember& member, const std::string& shown) {
    Bytes out(member.uncompressedSize, '\0');
    z_stream z{};
    // Negative window bits select raw deflate, the form a ZIP member has, without zlib's header
    // and checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw OutputError("cannot start the inflater");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data.data()));
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    std::size_t inLeft = member.data.size(), outLeft = out.size();
    int rc = Z_OK;
    while (rc == Z_OK) {
        // zlib counts in 32-bit units, so each round offers at most 1 GiB; a 3 GiB member takes at
        // least three. inflate moves the pointers itself, and only the remaining lengths are kept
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
    // Both tests are needed: a stream longer than the declared size runs out of room before its
    // end, and a shorter one ends with room left.
    if (rc != Z_STREAM_END || outLeft != 0) throw InputError(shown + ": member \"" + member.name + "\" does not inflate to its size");
    return out;
}

}  // namespace

ArchiveCompression ParseCompression(const std::string& given, const std::string& level, bool installer) {
    if (given == "solid") {
        if (!level.empty())
            throw InputError("--level \"" + level + "\" sets the deflate level; it has no effect with --compression solid");
        return ArchiveCompression::kSolid;
    }
    if (given == "deflate") return ArchiveCompression::kDeflate;
    if (!given.empty()) throw InputError("--compression \"" + given + "\": the forms are solid and deflate");
    return installer && level.empty() ? ArchiveCompression::kSolid : ArchiveCompression::kDeflate;
}

bool IsX86Image(ByteSpan data) {
    if (data.size < 0x40 || data[0] != 'M' || data[1] != 'Z') return false;
    const std::uint32_t at = ReadU32(data, 0x3C);
    if (static_cast<std::uint64_t>(at) + 6 > data.size) return false;
    if (data[at] != 'P' || data[at + 1] != 'E' || data[at + 2] != 0 || data[at + 3] != 0) return false;
    const std::uint16_t machine = ReadU16(data, at + 4);
    return machine == 0x014C || machine == 0x8664;
}

void OrderForSolid(std::vector<ZipMember>* members) {
    struct Key {
        int group;  // 0 folders, 1 x86 images, 2 the rest
        std::string extension;
        Text base;
    };
    std::vector<Key> keys;
    keys.reserve(members->size());
    for (const ZipMember& m : *members)
        keys.push_back({m.isDirectory ? 0 : StoredX86Image(m) ? 1 : 2, m.isDirectory ? std::string() : LowerExtension(m.name),
                        m.isDirectory ? Text() : BaseName(m.name)});
    std::vector<std::size_t> order(members->size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable: folders keep their walk order, parents before children, and so
    // do the other files: on Python's library the folders' order came out
    // 0.3 % smaller than by extension, related modules sitting together.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Key &x = keys[a], &y = keys[b];
        if (x.group != y.group) return x.group < y.group;
        if (x.group != 1) return false;
        if (x.extension != y.extension) return x.extension < y.extension;
        if (x.base != y.base) return x.base < y.base;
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
        // One member at a time, so each deflated buffer is released before the next is inflated.
        // If one fails, those before it stay stored.
        member.data = Inflate(member, origin);
        // Method and level must change together with the data, or the layout would describe stored
        // bytes as deflated.
        member.method = 0;
        member.level = 0;
    }
}

Bytes MakeSolidArchive(const std::vector<ZipMember>& members) {
    std::vector<std::uint64_t> ends;
    const Bytes zip = WriteZip(members, &ends);
    // The x86 branch filter over the folders and executables at the front;
    // on other data it would only cost.
    std::vector<SolidSegment> segments;
    std::size_t lastImage = members.size();
    for (std::size_t i = 0; i < members.size(); ++i)
        if (StoredX86Image(members[i])) lastImage = i;
    if (lastImage != members.size()) segments.push_back({ends[lastImage], true});
    segments.push_back({zip.size(), false});
    Bytes stream = CompressSolid(ByteSpan(zip), segments);
    if (ContainsPackageMarker(ByteSpan(stream))) return Bytes();
    return stream;
}

}  // namespace zipsetup::pack
