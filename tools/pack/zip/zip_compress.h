// Compressing one member's data for the archive.
#pragma once

#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// Levels of the deflate encoder: 0 stores every member, 1 to 12 trade
// time for size. The default is the first level with near-optimal parsing:
// on the bench corpora it makes the package 3.5 % smaller than level 9 for
// about twice its processor time, which both cores keep near the time of a
// single-threaded zip -6. Packing happens once, every user downloads.
constexpr int kMinDeflateLevel = 0;
constexpr int kMaxDeflateLevel = 12;
constexpr int kDefaultDeflateLevel = 10;
// Not a deflate level: every member stored as it is, markers and all, for
// the solid form, which compresses the whole archive afterwards.
constexpr int kStoreForSolid = -1;

// Fills the member's data, method, level, size and CRC from the
// uncompressed bytes: deflated, or stored when deflating does not make it
// smaller (and at level 0). The container has no escaping, so the result must not hold a
// package marker: data holding one is never stored, and when zlib passes it
// through (in a stored block), it is encoded again as literals with fixed
// Huffman codes, which never copy bytes as they are.
void CompressMemberData(ByteSpan uncompressed, ZipMember* member, int level = kDefaultDeflateLevel);
// The same, taking over the bytes, which become the member's data as they
// are when it is stored.
void CompressMemberData(Bytes&& uncompressed, ZipMember* member, int level = kDefaultDeflateLevel);

}  // namespace zipsetup::pack
