// UTF-8 and UTF-16, for every place that reads or writes them: the packer's
// arguments and text files, the version resource, the simulator's registry
// files and the code page layers.
//
// Well-formed UTF-8 is what Unicode calls well-formed, and nothing else:
//   00..7F
//   C2..DF  80..BF
//   E0      A0..BF  80..BF
//   E1..EC  80..BF  80..BF
//   ED      80..9F  80..BF           (not the surrogates D800..DFFF)
//   EE..EF  80..BF  80..BF
//   F0      90..BF  80..BF  80..BF
//   F1..F3  80..BF  80..BF  80..BF
//   F4      80..8F  80..BF  80..BF   (nothing above 10FFFF)
// So overlong forms (C0, C1, E0 80..9F, F0 80..8F), surrogates, code points
// above U+10FFFF (F4 90.. and F5..FF), sequences cut short and continuation
// bytes (80..BF) that follow no lead byte are all invalid.
//
// The one rule for invalid bytes: a reader either refuses the text (naming
// the offset of the first invalid byte), or, where it replaces, turns each
// maximal invalid subpart into one U+FFFD. The maximal subpart at an offset
// is the longest start of a well-formed sequence found there, or the one
// byte when no well-formed sequence starts with it: "E4 B8 41" is U+FFFD
// then "A", "C0 AF" is two U+FFFD (C0 starts nothing), "F4 90 80 80" is
// four.
//
// In UTF-16 a surrogate without its partner is refused by the readers that
// refuse and becomes one U+FFFD, unit by unit, where they replace.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zipsetup {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character read from UTF-8.
struct Utf8Character {
    char32_t codePoint = kReplacementCharacter;  // U+FFFD when invalid
    std::size_t length = 1;  // bytes: the sequence, or the maximal invalid subpart (at least 1)
    bool valid = false;
};

// The character that starts at `at` (which is inside `text`).
Utf8Character DecodeUtf8(std::string_view text, std::size_t at);

// Appends `codePoint` as UTF-8; a surrogate or a value above U+10FFFF is
// appended as U+FFFD.
void AppendUtf8(char32_t codePoint, std::string* out);

// Offset of the first byte that does not begin a well-formed sequence, or
// npos when the whole text is UTF-8.
std::size_t FirstInvalidUtf8(std::string_view text);

inline bool IsValidUtf8(std::string_view text) { return FirstInvalidUtf8(text) == std::string_view::npos; }

// Well-formed UTF-8 to UTF-16; false (and `utf16` untouched) for anything
// else.
bool Utf8ToUtf16(std::string_view utf8, std::u16string* utf16);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Index of the first surrogate without its partner, or npos.
std::size_t FirstUnpairedSurrogate(std::u16string_view utf16);

// UTF-16 as bytes, two to a unit.
enum class ByteOrder { kLittleEndian, kBigEndian };

// The units of `bytes`; an odd last byte is left out.
std::u16string Utf16FromBytes(std::string_view bytes, ByteOrder order);

std::string Utf16ToBytes(std::u16string_view utf16, ByteOrder order);

}  // namespace zipsetup
