// How Windows reads code page 936 bytes in names and paths: a lead byte
// 0x81 to 0xFE takes the byte after it into one character, so a separator
// byte that is such a second byte separates nothing. (0x80 stands alone
// there; the text searches of common/text.h step over it with the byte
// after it, as the installer's texts always have.)
#pragma once

#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace zipsetup {

inline bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// The parts of `text` between the single-byte characters in `separators`,
// empty parts kept (n separators give n + 1 parts).
std::vector<Text> SplitGbk(const Text& text, std::string_view separators);

}  // namespace zipsetup
