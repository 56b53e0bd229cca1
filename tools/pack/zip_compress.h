// Compressing one member's data for the archive.
#pragma once

#include "tools/pack/zip_member.h"

namespace zipsetup::pack {

constexpr int kDeflateLevel = 6;

// Fills the member's data, method, level, size and CRC from the
// uncompressed bytes: deflated, or stored when deflating does not make it
// smaller. The container has no escaping, so the result must not hold a
// package marker: data holding one is never stored, and when zlib passes it
// through (in a stored block), it is encoded again as literals with fixed
// Huffman codes, which never copy bytes as they are.
void CompressMemberData(ByteSpan uncompressed, ZipMember* member);
// The same, taking over the bytes, which become the member's data as they
// are when it is stored.
void CompressMemberData(Bytes&& uncompressed, ZipMember* member);

}  // namespace zipsetup::pack
