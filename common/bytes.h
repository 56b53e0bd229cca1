// Byte arrays and texts shared by every subsystem.
//
// A text is a byte string in code page 936 (GBK). Lengths count bytes,
// positions are 1-based, and a search that finds nothing gives -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zipsetup {

// Owned GBK text. Empty and absent are the same value.
using Text = std::string;

// Owned byte array.
using Bytes = std::string;

// Borrowed bytes: a view into memory that outlives the view (the package in
// the executable's image, or an owned Bytes).
struct ByteSpan {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    ByteSpan() = default;
    ByteSpan(const void* bytes, std::size_t count)
        : data(static_cast<const std::uint8_t*>(bytes)), size(count) {}
    ByteSpan(const std::string& bytes)  // NOLINT: implicit on purpose
        : data(reinterpret_cast<const std::uint8_t*>(bytes.data())), size(bytes.size()) {}

    bool empty() const { return size == 0; }
    const std::uint8_t* begin() const { return data; }
    const std::uint8_t* end() const { return data + size; }
    std::uint8_t operator[](std::size_t i) const { return data[i]; }
    ByteSpan Sub(std::size_t offset, std::size_t count) const {
        if (offset > size) offset = size;
        if (count > size - offset) count = size - offset;
        return ByteSpan(data + offset, count);
    }
    Bytes ToBytes() const { return size ? Bytes(reinterpret_cast<const char*>(data), size) : Bytes(); }
};

// The bytes of a zero-terminated constant (a marker), without the zero.
inline ByteSpan MarkerBytes(const char* text) { return ByteSpan(text, std::strlen(text)); }

// Equal sizes and equal bytes, compared in place (no copy of either side).
inline bool SameBytes(ByteSpan a, ByteSpan b) {
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

}  // namespace zipsetup
