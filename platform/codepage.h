// Conversion between code page 936 (GBK) and UTF-8, for the edges where the
// installer's GBK texts meet file names, JSON, arguments and the console.
#pragma once

#include <string>

namespace zipsetup {

// GBK to UTF-8. Bytes that are not valid GBK become U+FFFD.
std::string GbkToUtf8(const std::string& gbk);

// UTF-8 to GBK. False when the input is not UTF-8 or holds a character GBK
// cannot represent; `badCharacter` then receives that character (UTF-8).
bool Utf8ToGbk(const std::string& utf8, std::string* gbk, std::string* badCharacter = nullptr);

// Where a text from the system (a path Windows gives, one the user typed)
// holds a character that code page 936 cannot hold, it comes into GBK as
// this byte: ASCII SUB, a control character no Windows name may hold, so
// that a path holding it can never open another file or folder (as the '?'
// of a plain conversion would, a wildcard to FindFirstFile) nor be taken
// for a look-alike (as best-fit mapping turns "Zoë" into "Zoe"). Never the
// second byte of a two-byte character.
inline constexpr char kUnrepresentableCharacter = '\x1A';

// UTF-8 to GBK with every character GBK cannot hold (and every invalid
// sequence) as kUnrepresentableCharacter.
std::string Utf8ToGbkMarked(const std::string& utf8);

// The text holds a character its conversion could not keep.
inline bool HoldsUnrepresentable(const std::string& gbk) {
    return gbk.find(kUnrepresentableCharacter) != std::string::npos;
}

}  // namespace zipsetup
