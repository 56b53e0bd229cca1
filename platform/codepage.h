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

}  // namespace zipsetup
