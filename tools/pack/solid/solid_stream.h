// The solid form of the archive field: one XZ stream whose decompression is
// the ZIP archive, its members stored. Compressing across files finds what
// files share, which member-by-member deflate cannot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::pack {

// A run of the archive compressed as one or more blocks with the same
// filters: x86 code (branch filter, then LZMA2) or anything else (LZMA2).
struct SolidSegment {
    std::uint64_t end = 0;  // offset in the archive just after the run
    bool x86 = false;
};

struct SolidSettings {
    // The LZMA2 preset (--level): 9 the smallest; lower ones are quicker,
    // with their own match finder settings (solid_levels.h).
    std::uint32_t preset = 9;
    // Largest dictionary: the installer's only large buffer while it
    // writes the archive. A block smaller than this gets one its own size.
    std::uint32_t dictionaryBytes = 64u << 20;
    // 64: with the LZMA SDK's encoder both smaller and faster than 32, 48,
    // 96 or 273 on 19 MB of Wine's libraries (273: 0.8 % larger, 1.5 times
    // the time). Only for preset 9; the others have their own (solid_levels.h).
    std::uint32_t niceLength = 64;
    std::uint32_t depth = 0;  // match finder depth; 0: the encoder's choice (16 + niceLength / 2)
    // Runs above this are split into one block per core (more when a block
    // would pass maxBlockBytes), compressed in parallel. Each block starts
    // with an empty dictionary, so this costs size: two blocks instead of
    // one made Wine's libraries 3.9 % and Python's library 1.3 % larger, so
    // only payloads too large to wait for are split.
    // Below it each run is one block, whose encoder runs its match finder
    // on two threads of its own: the same bytes on any number of cores.
    std::uint64_t parallelAbove = 256u << 20;
    std::uint64_t maxBlockBytes = 256u << 20;
    unsigned threads = 0;  // blocks compressed at once; 0: the cores the packer may use
};

// An XZ stream (CRC32 checks) of `archive`, split at the segments' ends;
// the last segment must end at the archive's end.
Bytes CompressSolid(ByteSpan archive, const std::vector<SolidSegment>& segments,
                    const SolidSettings& settings = SolidSettings());
// The same, of the archive given as pieces one after the other (so the
// members' data need not be copied into one piece first).
Bytes CompressSolid(const std::vector<ByteSpan>& archive, const std::vector<SolidSegment>& segments,
                    const SolidSettings& settings = SolidSettings());

// The stream's decompression; OutputError naming `shown` when damaged.
Bytes DecompressSolid(ByteSpan stream, const std::string& shown);

}  // namespace zipsetup::pack
