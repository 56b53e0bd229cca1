// Sealing a fuzz input with the integrity digest. A mutated package or
// record nearly always fails its digest and is refused before anything
// reads its fields; a sealed one carries the digest of its own data, so the
// fuzzer reaches the parsing behind the check. One input in four stays as
// it came, so the check itself is fuzzed too.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/gbk_texts.h"
#include "common/text.h"
#include "package/integrity_digest.h"

namespace zipsetup::fuzz {

// Decided by the input's bytes, so that a run is repeatable and a mutation
// can move an input either way.
inline bool StaysUnsealed(ByteSpan input) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const std::uint8_t byte : input) hash = (hash ^ byte) * 16777619u;
    // The top bits: the low ones follow only the low bits of each byte.
    return hash >> 30 == 0;
}

// The input with the digest of what lies between `dataStart` and `dataEnd`
// (first occurrences, as the readers take them) put between the digest
// markers (the first pair, as the readers take it), or, without them, in a
// digest field of its own right after the data. Without the data markers
// the input stays as it is.
inline Bytes SealedWithDigest(ByteSpan input, const char* dataStart, const char* dataEnd, ByteSpan salt) {
    Bytes sealed = input.ToBytes();
    std::int64_t dataAt = -1;
    const ByteSpan data = FindBetween(input, MarkerBytes(dataStart), MarkerBytes(dataEnd), 1, &dataAt);
    if (dataAt == -1) return sealed;
    const Text digest = ComputeIntegrityDigestWithSalt(data, salt);
    std::int64_t digestAt = -1;
    const ByteSpan stored =
        FindBetween(input, MarkerBytes(texts::kMarkerDigestStart), MarkerBytes(texts::kMarkerDigestEnd), 1, &digestAt);
    if (digestAt != -1) {
        sealed.replace(static_cast<std::size_t>(digestAt - 1), stored.size, digest);
    } else {
        const std::size_t afterData = static_cast<std::size_t>(dataAt - 1) + data.size + MarkerBytes(dataEnd).size;
        sealed.insert(afterData, texts::kMarkerDigestStart + digest + texts::kMarkerDigestEnd);
    }
    return sealed;
}

// The input as the target takes it, sealed or, one in four, as it came: an
// exact-size copy, so that the sanitizer sees any read past the end.
inline std::vector<std::uint8_t> FuzzedWithDigest(ByteSpan input, const char* dataStart, const char* dataEnd,
                                                  ByteSpan salt) {
    if (StaysUnsealed(input)) return std::vector<std::uint8_t>(input.begin(), input.end());
    const Bytes sealed = SealedWithDigest(input, dataStart, dataEnd, salt);
    return std::vector<std::uint8_t>(sealed.begin(), sealed.end());
}

}  // namespace zipsetup::fuzz
