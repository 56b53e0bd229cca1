// The package's integrity digest: a chain of three MD5 computations with the
// integrity salt mixed into the second and third, 54 lowercase hex digits.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

constexpr std::size_t kIntegritySaltSize = 79;
constexpr std::size_t kIntegrityDigestSize = 54;

// With the salt built into this program.
Text ComputeIntegrityDigest(ByteSpan installData);
// With another 79-byte salt (the packaging tool's --salt-file).
Text ComputeIntegrityDigestWithSalt(ByteSpan installData, ByteSpan salt);

// The salt built into this program.
ByteSpan BuiltInIntegritySalt();

}  // namespace zipsetup
