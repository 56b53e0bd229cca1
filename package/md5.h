// MD5 message digest (RFC 1321).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bytes.h"

namespace zipsetup {

class Md5 {
public:
    Md5();
    void Update(const void* data, std::size_t size);
    std::array<std::uint8_t, 16> Finish();

private:
    void ProcessBlocks(const std::uint8_t* blocks, std::size_t count);

    std::uint32_t state_[4];
    std::uint64_t length_ = 0;  // bytes so far
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
};

// 32 lowercase hexadecimal digits, high nibble first, in digest byte order.
std::string Md5Text(ByteSpan data);

}  // namespace zipsetup
