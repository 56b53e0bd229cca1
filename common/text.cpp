/*
 * Searches, cuts and compares GBK texts and raw bytes. The text functions walk from character to
 * character with CharacterLength and test each stop with MatchesAt, while the byte functions use
 * memchr and memcmp and return views into the caller's data. Positions are 1-based at the
 * interface and become 0-based offsets inside, which is where the additions and subtractions of 1
 * come from. The two FindBetween forms pass the position after the start marker on to a second
 * search. Path comparison builds lower-case keys of unchanged length.
 */
#include "common/text.h"

#include <algorithm>
#include <cstring>

namespace zipsetup {
namespace {

// Length of the character that begins at `i`: two bytes for a lead byte of
// 0x80 or above (when a second byte follows), else one.
inline std::size_t CharacterLength(const Text& text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
}

inline unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool MatchesAt(const Text& text, std::size_t i, const Text& pattern, bool ignoreCase) {
    // Callers keep i below text.size(), so the subtraction cannot wrap, and a pattern longer than
    // what remains is refused before any byte past the end is read.
    if (text.size() - i < pattern.size()) return false;
    if (!ignoreCase) return std::memcmp(text.data() + i, pattern.data(), pattern.size()) == 0;
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (Lower(static_cast<unsigned char>(text[i + k])) != Lower(static_cast<unsigned char>(pattern[k])))
            return false;
    return true;
}

}  // namespace

std::int64_t TextLength(const Text& text) { return static_cast<std::int64_t>(text.size()); }

Text Left(const Text& text, std::int64_t count) {
    if (count <= 0) return Text();
    return text.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(count, TextLength(text))));
}

Text Right(const Text& text, std::int64_t count) {
    if (count <= 0) return Text();
    const std::int64_t n = std::min<std::int64_t>(count, TextLength(text));
    return text.substr(text.size() - static_cast<std::size_t>(n));
}

Text Mid(const Text& text, std::int64_t start, std::int64_t count) {
    // Moving the start does not shorten the count: Mid("abcd", -2, 2) gives "ab". A count that
    // runs past the end is cut by substr.
    if (start < 1) start = 1;
    if (count <= 0 || start > TextLength(text)) return Text();
    return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

std::int64_t FindText(const Text& text, const Text& pattern, std::int64_t start, bool ignoreCase) {
    if (pattern.empty()) return -1;
    if (start < 1) start = 1;
    if (start > TextLength(text)) return -1;
    // The walk takes `start` to be the first byte of a character. Starting on a second byte would
    // pair the following bytes wrongly and shift every later boundary.
    for (std::size_t i = static_cast<std::size_t>(start - 1); i < text.size(); i += CharacterLength(text, i))
        if (MatchesAt(text, i, pattern, ignoreCase)) return static_cast<std::int64_t>(i) + 1;
    return -1;
}

std::int64_t ReverseFindText(const Text& text, const Text& pattern, std::int64_t start) {
    if (pattern.empty() || text.empty()) return -1;
    const std::int64_t limit = start < 1 ? TextLength(text) : std::min(start, TextLength(text));
    std::int64_t found = -1;
    // Character boundaries can only be known by walking from the front, so the scan runs forward
    // and keeps the latest match. Only the match's beginning is limited, not its end: for "abc" in
    // "abcabc", a start of 4 gives 4 and a start of 3 gives 1.
    for (std::size_t i = 0; static_cast<std::int64_t>(i) < limit; i += CharacterLength(text, i))
        if (MatchesAt(text, i, pattern, false)) found = static_cast<std::int64_t>(i) + 1;
    return found;
}

std::int64_t FindBytes(ByteSpan data, ByteSpan pattern, std::int64_t start) {
    if (pattern.empty()) return -1;
    if (start < 1) start = 1;
    const std::size_t from = static_cast<std::size_t>(start - 1);
    // This also guarantees that `last` below does not lie before p, since at least one full
    // pattern fits.
    if (from >= data.size || data.size - from < pattern.size) return -1;
    // memchr for the first byte, then a compare: fast on large archives.
    const std::uint8_t* p = data.data + from;
    const std::uint8_t* last = data.data + data.size - pattern.size;
    while (p <= last) {
        // Only positions where the whole pattern still fits are scanned, so the memcmp stays
        // inside the data. With 10 bytes and a pattern of 3, `last` is offset 7 and a scan from
        // the start covers 8 positions.
        p = static_cast<const std::uint8_t*>(std::memchr(p, pattern.data[0], static_cast<std::size_t>(last - p) + 1));
        if (!p) return -1;
        if (std::memcmp(p, pattern.data, pattern.size) == 0) return (p - data.data) + 1;
        ++p;
    }
    return -1;
}

std::vector<std::int64_t> FindFirstOfEach(ByteSpan data, const std::vector<ByteSpan>& patterns) {
    std::vector<std::int64_t> found(patterns.size(), -1);
    bool sharedFirstByte = true;
    for (const ByteSpan& pattern : patterns)
        if (pattern.empty() || pattern[0] != patterns[0][0]) sharedFirstByte = false;
    // One memchr pass can look for only one first byte, so patterns that begin differently are
    // searched one after another.
    if (!sharedFirstByte || data.empty()) {
        for (std::size_t i = 0; i < patterns.size(); ++i) found[i] = FindBytes(data, patterns[i], 1);
        return found;
    }
    // The byte after the shared first one rules out most positions before
    // any pattern is compared (a pattern of one byte matches at any).
    bool secondBytes[256] = {};
    bool anySingleByte = false;
    for (const ByteSpan& pattern : patterns) {
        if (pattern.size == 1)
            anySingleByte = true;
        else
            secondBytes[pattern[1]] = true;
    }
    std::size_t missing = patterns.size();
    const std::uint8_t* p = data.data;
    const std::uint8_t* end = data.data + data.size;
    // An empty pattern list starts with nothing missing, so patterns[0] is not touched; otherwise
    // the pass stops as soon as the last pattern is found.
    while (missing > 0 && p < end) {
        p = static_cast<const std::uint8_t*>(std::memchr(p, patterns[0][0], static_cast<std::size_t>(end - p)));
        if (!p) break;
        const std::size_t left = static_cast<std::size_t>(end - p);
        // The test for two remaining bytes must precede the read of p[1]. A one-byte pattern turns
        // the filter off, because it matches whatever follows.
        if (!anySingleByte && (left < 2 || !secondBytes[p[1]])) {
            ++p;
            continue;
        }
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            // Skipping a pattern already found keeps its first position and lets it lower
            // `missing` only once; the size test keeps the compare within the data.
            if (found[i] != -1 || patterns[i].size > left) continue;
            if (std::memcmp(p, patterns[i].data, patterns[i].size) == 0) {
                found[i] = (p - data.data) + 1;
                --missing;
            }
        }
        ++p;
    }
    return found;
}

ByteSpan BytesFrom(ByteSpan data, std::int64_t start, std::int64_t count) {
    if (start < 1) start = 1;
    if (count < 0) count = 0;
    if (start > static_cast<std::int64_t>(data.size)) return ByteSpan();
    // Sub shortens a count that runs past the end: from 10 bytes, start 9 and count 5 give the
    // last 2.
    return data.Sub(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

ByteSpan FindBetween(ByteSpan data, ByteSpan startMarker, ByteSpan endMarker, std::int64_t startPosition,
                     std::int64_t* outPosition) {
    std::int64_t ignored;
    std::int64_t& out = outPosition ? *outPosition : ignored;
    const std::int64_t s = FindBytes(data, startMarker, startPosition);
    if (s == -1) {
        out = -1;
        return ByteSpan();
    }
    // In "xx<a>hi</a>" the marker "<a>" is found at 3, so a is 6; "</a>" is found at 8, and 8 - 6
    // gives the 2 bytes "hi". Markers that touch give an empty span too, but with the position set
    // instead of -1.
    const std::int64_t a = s + static_cast<std::int64_t>(startMarker.size);
    out = a;
    const std::int64_t e = FindBytes(data, endMarker, a);
    if (e == -1) {
        out = -1;
        return ByteSpan();
    }
    return BytesFrom(data, a, e - a);
}

Text FindBetweenText(const Text& text, const Text& startMarker, const Text& endMarker,
                     std::int64_t startPosition, bool ignoreCase, std::int64_t* outPosition) {
    std::int64_t ignored;
    std::int64_t& out = outPosition ? *outPosition : ignored;
    const std::int64_t s = FindText(text, startMarker, startPosition, ignoreCase);
    if (s == -1) {
        out = -1;
        return Text();
    }
    out = s + TextLength(startMarker);
    // The end marker is searched from just after the start marker, so the two cannot overlap even
    // when they are equal.
    const std::int64_t e = FindText(text, endMarker, out, ignoreCase);
    if (e == -1) {
        out = -1;
        return Text();
    }
    return Mid(text, out, e - out);
}

Text BytesToText(ByteSpan bytes) {
    if (bytes.empty()) return Text();
    const void* zero = std::memchr(bytes.data, 0, bytes.size);
    const std::size_t n = zero ? static_cast<const std::uint8_t*>(zero) - bytes.data : bytes.size;
    return Text(reinterpret_cast<const char*>(bytes.data), n);
}

Bytes TextToBytes(const Text& text) { return Bytes(text.data(), text.size()); }

std::vector<Text> SplitText(const Text& text, const Text& separator) {
    std::vector<Text> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // "a;;b;" gives "a", "" and "b": the second separator closes an empty piece, and after the
        // last one pieceStart equals the size, so nothing is added. A text that is just one
        // separator gives one empty piece.
        if (MatchesAt(text, i, separator, false)) {
            pieces.push_back(text.substr(pieceStart, i - pieceStart));
            i += separator.size();
            pieceStart = i;
        } else {
            i += CharacterLength(text, i);
        }
    }
    if (pieceStart < text.size()) pieces.push_back(text.substr(pieceStart));
    return pieces;
}

namespace {

// The two-byte letters of GBK that have a case, capitals first: Windows
// folds them in names as it folds A to Z (fullwidth Latin, Greek,
// Cyrillic, Roman numerals).
struct CaseRange {
    unsigned char lead, firstCapital, lastCapital, firstSmall;
};
constexpr CaseRange kTwoByteCases[] = {
    {0xA3, 0xC1, 0xDA, 0xE1},  // Ａ-Ｚ, ａ-ｚ
    {0xA6, 0xA1, 0xB8, 0xC1},  // Α-Ω, α-ω
    {0xA7, 0xA1, 0xC1, 0xD1},  // А-Я (Ё among them), а-я
    {0xA2, 0xF1, 0xFA, 0xA1},  // Ⅰ-Ⅹ, ⅰ-ⅹ
};

// Moves a capital's second byte by its distance from the first capital, so A3 C2 becomes A3 E2.
// The lead byte stays as it is, and the caller must make sure that key[i + 1] exists.
void LowerTwoByte(Text& key, std::size_t i) {
    const auto lead = static_cast<unsigned char>(key[i]);
    const auto trail = static_cast<unsigned char>(key[i + 1]);
    for (const CaseRange& range : kTwoByteCases)
        if (lead == range.lead && trail >= range.firstCapital && trail <= range.lastCapital)
            key[i + 1] = static_cast<char>(range.firstSmall + (trail - range.firstCapital));
}

}  // namespace

Text WindowsPathKey(const Text& path) {
    Text key = path;
    // Lowering in place does not disturb the walk: the lead byte and the length of a character
    // stay the same. A second byte in the range A to Z is not mistaken for a letter, as it is only
    // reached through LowerTwoByte.
    for (std::size_t i = 0; i < key.size(); i += CharacterLength(key, i)) {
        if (CharacterLength(key, i) == 2) {
            LowerTwoByte(key, i);
        } else {
            key[i] = static_cast<char>(Lower(static_cast<unsigned char>(key[i])));
        }
    }
    return key;
}

// Keys are as long as their paths, so different sizes settle the answer before any key is built.
bool SameWindowsPath(const Text& a, const Text& b) { return a.size() == b.size() && WindowsPathKey(a) == WindowsPathKey(b); }

}  // namespace zipsetup
