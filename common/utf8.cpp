/*
 * Converts between UTF-8, UTF-16 and UTF-16 stored as bytes, and finds the first malformed place
 * in either encoding. DecodeUtf8 and AppendUtf8 handle one character at a time, and the UTF-8
 * loops advance by the length that decoding reports. The two directions treat bad input
 * differently: Utf8ToUtf16 refuses it, while Utf16ToUtf8 replaces lone surrogates and carries on.
 */
#include "common/utf8.h"

#include <utility>

namespace zipsetup {
namespace {

constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateLast = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsHighSurrogate(char32_t unit) { return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst; }
bool IsLowSurrogate(char32_t unit) { return unit >= kLowSurrogateFirst && unit <= kSurrogateLast; }

// The code point of the surrogate pair at `i`, or 0 when there is none.
char32_t PairAt(std::u16string_view utf16, std::size_t i) {
    // Zero can stand for no pair because a real pair gives at least 0x10000. For D83D DE00 the sum
    // is 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
    if (!IsHighSurrogate(utf16[i]) || i + 1 >= utf16.size() || !IsLowSurrogate(utf16[i + 1])) return 0;
    return 0x10000 + ((char32_t{utf16[i]} - kHighSurrogateFirst) << 10) + (utf16[i + 1] - kLowSurrogateFirst);
}

}  // namespace

// The caller must pass an `at` below text.size(), as the lead byte is read unchecked.
Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    // The second byte's range is narrower after E0 and F0 (no overlong
    // forms), ED (no surrogates) and F4 (nothing above U+10FFFF).
    std::size_t length;
    char32_t codePoint;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // On failure the length covers just the bytes accepted so far, so the offending byte can
        // begin the next character: E2 82 41 gives length 2, leaving 41 to be read as "A".
        if (at + k >= text.size() || byte(k) < low || byte(k) > high) return {kReplacementCharacter, k, false};
        codePoint = (codePoint << 6) | (byte(k) & 0x3F);
        // The narrowed range holds for the second byte alone; later ones may be anything from 80
        // to BF.
        low = 0x80;
        high = 0xBF;
    }
    return {codePoint, length, true};
}

void AppendUtf8(char32_t codePoint, std::string* out) {
    if ((codePoint >= kHighSurrogateFirst && codePoint <= kSurrogateLast) || codePoint > kLastCodePoint)
        codePoint = kReplacementCharacter;
    if (codePoint < 0x80) {
        *out += static_cast<char>(codePoint);
        return;
    }
    // The lead byte's marker and how many continuation bytes follow.
    const int extra = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
    // Index 0 is not reached, since one-byte characters have already returned.
    static const unsigned char kLeadMarker[] = {0, 0xC0, 0xE0, 0xF0};
    *out += static_cast<char>(kLeadMarker[extra] | (codePoint >> (6 * extra)));
    // The remaining bits go out six at a time, highest first: U+20AC has two extra bytes and
    // becomes E2 82 AC.
    for (int k = extra - 1; k >= 0; --k) *out += static_cast<char>(0x80 | ((codePoint >> (6 * k)) & 0x3F));
}

std::size_t FirstInvalidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Character c = DecodeUtf8(text, i);
        // The index is that of the broken character's first byte, not of the byte that broke it.
        if (!c.valid) return i;
        i += c.length;
    }
    return std::string_view::npos;
}

bool Utf8ToUtf16(std::string_view utf8, std::u16string* utf16) {
    // Built aside so that the caller's string is unchanged when the input is refused. Reserving
    // one unit per byte is enough, as four bytes give at most two units.
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Character c = DecodeUtf8(utf8, i);
        if (!c.valid) return false;
        if (c.codePoint >= 0x10000) {
            // The reverse of PairAt: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
            // D83D and whose lower ten bits 0x200 give DE00.
            out += static_cast<char16_t>(kHighSurrogateFirst + ((c.codePoint - 0x10000) >> 10));
            out += static_cast<char16_t>(kLowSurrogateFirst + ((c.codePoint - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.codePoint);
        }
        i += c.length;
    }
    *utf16 = std::move(out);
    return true;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        if (const char32_t pair = PairAt(utf16, i)) {
            AppendUtf8(pair, &out);
            // The pair used two units, so its low half is skipped here; otherwise it would be
            // appended again as a lone surrogate.
            ++i;
        } else {
            AppendUtf8(utf16[i], &out);  // a lone surrogate is appended as U+FFFD
        }
    }
    return out;
}

std::size_t FirstUnpairedSurrogate(std::u16string_view utf16) {
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        // Complete pairs are stepped over first, so a surrogate that reaches the next test has no
        // partner. A low half before a high half counts as unpaired.
        if (PairAt(utf16, i)) {
            ++i;
        } else if (IsHighSurrogate(utf16[i]) || IsLowSurrogate(utf16[i])) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

std::u16string Utf16FromBytes(std::string_view bytes, ByteOrder order) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Offset of the high byte within its pair; 1 - high is the low byte's. Little-endian 41 00
    // thus gives 0x0041.
    const std::size_t high = order == ByteOrder::kBigEndian ? 0 : 1;
    // An odd last byte is dropped. A byte order mark is not treated specially and stays as a unit.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i + high]) << 8 |
                                       static_cast<unsigned char>(bytes[i + 1 - high]));
    }
    return units;
}

// Writes the units as they are, surrogates included, and adds no byte order mark.
std::string Utf16ToBytes(std::u16string_view utf16, ByteOrder order) {
    std::string bytes;
    bytes.reserve(utf16.size() * 2);
    for (const char16_t unit : utf16) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += order == ByteOrder::kBigEndian ? high : low;
        bytes += order == ByteOrder::kBigEndian ? low : high;
    }
    return bytes;
}

}  // namespace zipsetup
