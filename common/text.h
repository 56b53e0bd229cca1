// Text and byte-array operations of the installer.
//
// Text searches and splits step over two-byte characters of code page 936
// (a byte of 0x80 or above together with the byte after it), so matches
// begin only on character boundaries. Byte-array searches compare bytes at
// every position.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"

namespace zipsetup {

// Length in bytes.
std::int64_t TextLength(const Text& text);

// Left, right and mid are clamped to the text; a count of 0 or less gives
// the empty text. `start` is 1-based; below 1 counts as 1.
Text Left(const Text& text, std::int64_t count);
Text Right(const Text& text, std::int64_t count);
Text Mid(const Text& text, std::int64_t start, std::int64_t count);

// 1-based position of the first occurrence of `pattern` at or after `start`,
// trying matches only where a character begins; -1 when none, when the
// pattern is empty or when `start` lies past the last byte.
std::int64_t FindText(const Text& text, const Text& pattern, std::int64_t start = 1,
                      bool ignoreCase = false);

// Paths and names compared as Windows compares folder names: the same
// characters but for the case of letters (A to Z, and the two-byte
// fullwidth Latin, Greek, Cyrillic and Roman-numeral letters of GBK). The
// key is the path with those letters in lower case: equal keys, the same
// path.
bool SameWindowsPath(const Text& a, const Text& b);
Text WindowsPathKey(const Text& path);

// 1-based position of the last occurrence that begins on a character
// boundary at or before `start` (absent: anywhere); -1 when none.
std::int64_t ReverseFindText(const Text& text, const Text& pattern, std::int64_t start = -1);

// Byte primitives: plain byte comparison at every position.
std::int64_t FindBytes(ByteSpan data, ByteSpan pattern, std::int64_t start = 1);
ByteSpan BytesFrom(ByteSpan data, std::int64_t start, std::int64_t count);

// FindBytes(data, pattern, 1) for every pattern, in one pass over the data
// when the patterns share their first byte (as tagged markers do).
std::vector<std::int64_t> FindFirstOfEach(ByteSpan data, const std::vector<ByteSpan>& patterns);

// What lies between the first `startMarker` (searched from `startPosition`)
// and the first `endMarker` after it; empty when either is missing.
// `outPosition`, when given, receives the 1-based position of the first byte
// after the start marker, or -1 when either marker is missing. The result
// borrows from `data`.
ByteSpan FindBetween(ByteSpan data, ByteSpan startMarker, ByteSpan endMarker,
                     std::int64_t startPosition = 1, std::int64_t* outPosition = nullptr);

// The text form: searches step over two-byte characters; with `ignoreCase`
// the letters A to Z match their lowercase forms.
Text FindBetweenText(const Text& text, const Text& startMarker, const Text& endMarker,
                     std::int64_t startPosition = 1, bool ignoreCase = false,
                     std::int64_t* outPosition = nullptr);

// The bytes before the first zero byte (all of them when there is none).
Text BytesToText(ByteSpan bytes);
// A text's bytes without a terminating zero.
Bytes TextToBytes(const Text& text);

// Splits at every occurrence of `separator` found on a character boundary.
// Empty pieces between separators stay, a trailing separator adds none, an
// empty text gives no pieces.
std::vector<Text> SplitText(const Text& text, const Text& separator);

// The last byte of a text, or 0 for the empty text.
inline unsigned char LastByte(const Text& text) {
    return text.empty() ? 0 : static_cast<unsigned char>(text.back());
}

}  // namespace zipsetup
