// Little-endian field access into bytes read from files and the registry
// (pictures, PE images, ZIP headers and extra fields, registry values). The
// Read functions check nothing: the caller checks each range with HasBytes
// first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"

namespace zipsetup {

// True when [offset, offset + count) lies inside the bytes (overflow-safe).
inline bool HasBytes(ByteSpan bytes, std::uint64_t offset, std::uint64_t count) {
    return offset <= bytes.size && count <= bytes.size - offset;
}

inline std::uint16_t ReadU16(ByteSpan bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t ReadU32(ByteSpan bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline std::int32_t ReadS32(ByteSpan bytes, std::size_t offset) {
    return static_cast<std::int32_t>(ReadU32(bytes, offset));
}

}  // namespace zipsetup
