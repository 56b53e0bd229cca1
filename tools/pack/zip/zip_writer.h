// Writes members, already compressed, into a ZIP archive in memory, in the
// order given. Names are stored as their bytes with the UTF-8 flag clear;
// ZIP64 records go where a size, an offset or the count needs them.
#pragma once

#include <vector>

#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// An archive laid out without copying the members' data: the bytes the
// writer makes (headers, central directory, end records) and, between them,
// each member's data where the member holds it. Valid while the members are.
struct ZipLayout {
    Bytes records;
    struct Piece {
        std::uint64_t at = 0;  // offset in `records`, or in the member's data
        std::uint64_t size = 0;
        const ZipMember* member = nullptr;  // null: from `records`
    };
    std::vector<Piece> pieces;
    std::vector<std::uint64_t> memberEnds;  // the archive's offset just after each member
    std::uint64_t size = 0;

    std::vector<ByteSpan> Spans() const;
};

ZipLayout LayOutZip(const std::vector<ZipMember>& members);

// The archive in one piece. `memberEnds`, when given, receives the offset
// just after each member.
Bytes WriteZip(const std::vector<ZipMember>& members, std::vector<std::uint64_t>* memberEnds = nullptr);

}  // namespace zipsetup::pack
