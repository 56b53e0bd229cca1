// Compressing one member's data for the archive.
#pragma once

#include "tools/pack/zip_member.h"

namespace zipsetup::pack {

// Levels of the deflate encoder: 0 stores every member, 1 to 12 trade
// time for size; the default was chosen by measuring the bench corpora.
constexpr int kMinDeflateLevel = 0;
constexpr int kMaxDeflateLevel = 12;
constexpr int kDefaultDeflateLevel = 6;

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
