// The compressor of one block of the solid stream: the LZMA SDK's C LZMA2
// encoder (built by scripts/build-deps.sh from Debian's 7zip source
// package), with the x86 branch converter in front when the block holds
// 32-bit code. Its match finder runs on threads of its own (one hashing
// ahead, one searching), so one block uses two cores without being split,
// and its output depends only on the input and the settings: the same
// bytes whatever the machine's cores.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::pack {

struct Lzma2BlockSettings {
    std::uint32_t dictionaryBytes = 1u << 20;  // as the block header states it
    std::uint32_t niceLength = 64;
    std::uint32_t depth = 0;  // match finder depth; 0: 16 + niceLength / 2
    bool x86 = false;         // the x86 branch converter before LZMA2
    // The effort (--level): 9 the settings above; lower ones the encoder's
    // own for that level, quicker, with the dictionary above.
    std::uint32_t preset = 9;
};

// One encoder, kept from one block to the next (its match finder's memory
// and threads with it). Not for two threads at once.
class Lzma2BlockEncoder {
public:
    Lzma2BlockEncoder();
    ~Lzma2BlockEncoder();
    Lzma2BlockEncoder(const Lzma2BlockEncoder&) = delete;
    Lzma2BlockEncoder& operator=(const Lzma2BlockEncoder&) = delete;

    // Appends to *out the LZMA2 data (end marker included) of the `size`
    // bytes at `start` of the archive given as pieces one after the other;
    // returns the CRC32 of those bytes as they are (before the converter).
    // OutputError when the encoder fails (out of memory).
    std::uint32_t Encode(const std::vector<ByteSpan>& archive, std::uint64_t start, std::uint64_t size,
                         const Lzma2BlockSettings& settings, Bytes* out);

private:
    void* encoder_ = nullptr;
};

}  // namespace zipsetup::pack
