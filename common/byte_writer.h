// Little-endian fields written into byte arrays the tools build (PE headers
// and resources, ZIP extra fields): appended at the end, or put in place
// over bytes the caller has already sized.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"

namespace zipsetup {

inline void Append16(Bytes* d, std::uint32_t v) {
    d->push_back(static_cast<char>(v & 0xFF));
    d->push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void Append32(Bytes* d, std::uint32_t v) {
    Append16(d, v & 0xFFFF);
    Append16(d, v >> 16);
}

inline void Put16(Bytes* d, std::size_t at, std::uint32_t v) {
    (*d)[at] = static_cast<char>(v & 0xFF);
    (*d)[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(Bytes* d, std::size_t at, std::uint32_t v) {
    Put16(d, at, v & 0xFFFF);
    Put16(d, at + 2, v >> 16);
}

}  // namespace zipsetup
