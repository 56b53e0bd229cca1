// How Windows reads a code page 936 path: a lead byte 0x81 to 0xFE takes the
// byte after it into one character, so only a backslash byte that stands on
// its own separates components. (0x80 is a character of its own there.)
#pragma once

#include <cstddef>
#include <vector>

#include "common/bytes.h"

namespace zipsetup {

// Offsets of the backslash bytes that separate components.
std::vector<std::size_t> PathSeparatorOffsets(const Text& path);

// The components between those separators, empty ones included.
std::vector<Text> PathComponents(const Text& path);

}  // namespace zipsetup
