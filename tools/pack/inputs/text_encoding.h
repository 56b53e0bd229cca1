// Text files as publishers have them (UTF-8 with or without a byte-order
// mark, UTF-16 with one, GBK as Chinese Windows saves "ANSI" text) turned
// into UTF-8.
#pragma once

#include <string>

#include "common/bytes.h"

namespace zipsetup::pack {

enum class TextEncoding { kAuto, kUtf8, kGbk };

// "auto", "utf-8" (also "utf8") or "gbk" (also "cp936"); InputError naming
// `option` otherwise.
TextEncoding ParseTextEncoding(const std::string& value, const std::string& option);

struct DecodedText {
    std::string utf8;
    std::string encodingName;  // "UTF-8", "UTF-8 with a byte-order mark", "UTF-16 LE", "UTF-16 BE", "GBK"
    bool guessed = false;      // auto chose something other than plain UTF-8: worth telling
};

// kAuto: a byte-order mark decides (UTF-8, UTF-16 LE, UTF-16 BE); else
// valid UTF-8; else valid GBK; else an InputError naming `what` and the
// offset of the first byte that is neither. kUtf8 and kGbk take the text
// as that (a UTF-8 byte-order mark is still dropped, under kGbk too; a
// UTF-16 one is then a bad byte) and name the first bad byte's offset when
// it is not.
DecodedText DecodeTextFile(const Bytes& contents, TextEncoding encoding, const std::string& what);

// True when every byte is below 0x80.
bool IsAscii(const std::string& bytes);
// True when `bytes` are GBK (code page 936) that read back to the same bytes.
bool IsGbk(const std::string& bytes);

// Offset of the first byte that is not GBK (code page 936), or npos.
std::size_t FirstBadGbkByte(const std::string& bytes);

}  // namespace zipsetup::pack
