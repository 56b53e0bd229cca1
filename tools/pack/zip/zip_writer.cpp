/*
 * Lets minizip write a whole archive while keeping only the bytes it makes itself. LayOutZip hands
 * minizip file functions that work on a LayoutFile, which sees the full archive's offsets but
 * drops whatever falls into a hole, the range of a member's data. Afterwards the holes and the
 * records are woven into pieces in archive order. Spans turns those into memory ranges, and
 * WriteZip joins the ranges into one string. A hole has to be added after its local header is
 * written and before its data, or the data would land in the records.
 */
#include "tools/pack/zip/zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {
namespace {

// minizip's file functions over a layout: what it writes into the members'
// data is skipped (the layout points at the members instead), the rest goes
// into the records, also when it goes back to finish a local header.
struct LayoutFile {
    // A range of the archive whose bytes stay in a member; it may be empty.
    struct Hole {
        std::uint64_t start = 0, size = 0;
        std::uint64_t before = 0;  // the bytes of the holes before this one
    };
    ZipLayout* layout = nullptr;
    std::vector<Hole> holes;
    // These count in archive offsets, holes included, so they run ahead of the size of the
    // records.
    std::uint64_t position = 0, end = 0, holeBytes = 0;

    // Holes must be added with rising starts, because Write finds them by binary search.
    void AddHole(std::uint64_t start, std::uint64_t size) {
        holes.push_back({start, size, holeBytes});
        holeBytes += size;
    }

    void Write(const std::uint8_t* bytes, std::uint64_t size) {
        while (size > 0) {
            // The last hole starting at or before the position.
            auto after = std::upper_bound(holes.begin(), holes.end(), position,
                                          [](std::uint64_t at, const Hole& h) { return at < h.start; });
            // Offsets in the records are archive offsets less the holes passed. With holes of 100
            // bytes at 40 and 10 bytes at 190, position 200 maps to 200 - 100 - 10 = 90, and a
            // position before 40 maps to itself.
            std::uint64_t run = size, recordsAt = position;
            bool skip = false;
            if (after != holes.begin()) {
                const Hole& h = *(after - 1);
                skip = position < h.start + h.size;
                if (skip) run = std::min(size, h.start + h.size - position);
                recordsAt = position - h.before - (skip ? 0 : h.size);
            }
            if (!skip) {
                // Stops at the next hole, so that one call may cover record bytes and member data;
                // the loop handles the remainder.
                if (after != holes.end()) run = std::min(run, after->start - position);
                Bytes& records = layout->records;
                if (recordsAt + run > records.size()) records.resize(static_cast<std::size_t>(recordsAt + run));
                std::memcpy(&records[static_cast<std::size_t>(recordsAt)], bytes, static_cast<std::size_t>(run));
            }
            bytes += run;
            size -= run;
            position += run;
            end = std::max(end, position);
        }
    }
};

LayoutFile* AsFile(voidpf stream) { return static_cast<LayoutFile*>(stream); }

// The opaque pointer is the LayoutFile, and returning it makes it the stream the other functions
// receive.
voidpf ZCALLBACK Open(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK Read(voidpf, voidpf, void*, uLong) { return 0; }
uLong ZCALLBACK Write(voidpf, voidpf stream, const void* buf, uLong size) {
    AsFile(stream)->Write(static_cast<const std::uint8_t*>(buf), size);
    return size;
}
ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return AsFile(stream)->position; }
long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    LayoutFile* file = AsFile(stream);
    std::uint64_t base;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = file->position; break;
        case ZLIB_FILEFUNC_SEEK_END: base = file->end; break;
        default: return -1;
    }
    const std::uint64_t target = base + offset;  // unsigned wrap covers negative offsets
    // Refusing positions past the end means that no gap can arise between written bytes.
    if (target > file->end) return -1;
    file->position = target;
    return 0;
}
int ZCALLBACK Close(voidpf, voidpf) { return 0; }
int ZCALLBACK Error(voidpf, voidpf) { return 0; }

}  // namespace

// Pieces hold offsets rather than pointers because the records move in memory as they grow. The
// spans made here hold pointers, so they last as long as the records and the members stay
// unchanged.
std::vector<ByteSpan> ZipLayout::Spans() const {
    std::vector<ByteSpan> spans;
    spans.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        const char* base = piece.member ? piece.member->data.data() : records.data();
        spans.emplace_back(base + piece.at, static_cast<std::size_t>(piece.size));
    }
    return spans;
}

ZipLayout LayOutZip(const std::vector<ZipMember>& members) {
    ZipLayout layout;
    LayoutFile file;
    file.layout = &layout;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = Open;
    functions.zread_file = Read;
    functions.zwrite_file = Write;
    functions.ztell64_file = Tell;
    functions.zseek64_file = Seek;
    functions.zclose_file = Close;
    functions.zerror_file = Error;
    functions.opaque = &file;
    zipFile zip = zipOpen2_64("layout", APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip == nullptr) throw OutputError("cannot start the archive");
    // Frees minizip's handle before the error leaves the function. The number in the message is
    // the member's index, counted from 0.
    auto fail = [&](const std::string& what, const ZipMember& member) {
        zipClose(zip, nullptr);
        return OutputError("cannot add member " + std::to_string(&member - members.data()) +
                           " to the archive: " + what);
    };
    for (const ZipMember& member : members) {
        zip_fileinfo info{};
        info.dosDate = member.dosDateTime;
        info.internal_fa = member.internalAttributes;
        info.external_fa = member.externalAttributes;
        // 0xFFFFFFFF in a 32-bit size field means that the real size is in a ZIP64 record, so that
        // value itself already needs one.
        const int zip64 = member.uncompressedSize >= 0xFFFFFFFFull || member.data.size() >= 0xFFFFFFFFull;
        // Raw: the data is written as it is, compressed beforehand.
        int rc = zipOpenNewFileInZip4_64(
            zip, member.name.c_str(), &info, member.localExtra.data(),
            static_cast<uInt>(member.localExtra.size()), member.centralExtra.data(),
            static_cast<uInt>(member.centralExtra.size()), nullptr, member.method, member.level,
            /*raw=*/1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, member.versionMadeBy,
            /*flagBase=*/0, zip64);
        if (rc != ZIP_OK) throw fail("open failed (" + std::to_string(rc) + ")", member);
        // The local header is written; the data follows it.
        file.AddHole(file.position, member.data.size());
        // Write discards these bytes, but minizip must still be given them: it counts the
        // compressed size and moves its offsets by them. The length is an unsigned int, hence
        // pieces of at most 1 GiB.
        std::size_t written = 0;
        while (written < member.data.size()) {
            const std::size_t piece = std::min<std::size_t>(member.data.size() - written, 1u << 30);
            rc = zipWriteInFileInZip(zip, member.data.data() + written, static_cast<unsigned>(piece));
            if (rc != ZIP_OK) throw fail("write failed (" + std::to_string(rc) + ")", member);
            written += piece;
        }
        // In raw mode minizip sees compressed bytes only, so the original size and CRC come from
        // the member. It then goes back to complete the local header.
        rc = zipCloseFileInZipRaw64(zip, member.uncompressedSize, member.crc);
        if (rc != ZIP_OK) throw fail("close failed (" + std::to_string(rc) + ")", member);
        layout.memberEnds.push_back(file.end);
    }
    if (zipClose(zip, nullptr) != ZIP_OK) throw OutputError("cannot finish the archive");

    std::uint64_t recordsAt = 0;
    auto addRecords = [&](std::uint64_t until) {
        if (until > recordsAt) layout.pieces.push_back({recordsAt, until - recordsAt, nullptr});
        recordsAt = until;
    };
    // There is one hole per member, in the same order, so holes[i] belongs to members[i]. With
    // headers of 40 and 50 bytes, data of 100 and 10, and 150 closing bytes, the pieces are
    // records 0 to 40, the first member, records 40 to 90, the second member and records 90 to
    // 240: 350 bytes in total.
    for (std::size_t i = 0; i < file.holes.size(); ++i) {
        const LayoutFile::Hole& hole = file.holes[i];
        addRecords(hole.start - hole.before);
        if (hole.size) layout.pieces.push_back({0, hole.size, &members[i]});
    }
    addRecords(layout.records.size());
    layout.size = layout.records.size() + file.holeBytes;
    // The records and holes must add up to the end minizip reached; a difference would mean that
    // the pieces do not describe the archive it wrote.
    if (layout.size != file.end) throw OutputError("the archive's layout does not add up");
    return layout;
}

Bytes WriteZip(const std::vector<ZipMember>& members, std::vector<std::uint64_t>* memberEnds) {
    const ZipLayout layout = LayOutZip(members);
    Bytes zip;
    zip.reserve(static_cast<std::size_t>(layout.size));
    for (const ByteSpan& span : layout.Spans()) zip.append(reinterpret_cast<const char*>(span.data), span.size);
    if (memberEnds) *memberEnds = layout.memberEnds;
    return zip;
}

}  // namespace zipsetup::pack
