#include "tools/pack/inputs/text_encoding.h"

#include <cstdio>

#include "common/utf8.h"
#include "platform/codepage.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {

bool IsAscii(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool IsGbk(const std::string& bytes) {
    if (IsAscii(bytes)) return true;
    const std::string utf8 = GbkToUtf8(bytes);
    if (utf8.find("\xEF\xBF\xBD") != std::string::npos) return false;
    std::string back;
    return Utf8ToGbk(utf8, &back) && back == bytes;
}

namespace {

const char kUtf8Bom[] = "\xEF\xBB\xBF";

std::string Offset(std::size_t offset, const std::string& bytes) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(bytes[offset]));
    return "byte " + std::string(hex) + " at offset " + std::to_string(offset);
}

// UTF-16 after its byte-order mark; InputError at an odd length or a
// surrogate without its partner.
std::string Utf16FileToUtf8(const Bytes& contents, ByteOrder order, const std::string& what) {
    const std::size_t start = 2;
    if ((contents.size() - start) % 2 != 0)
        throw InputError(what + ": UTF-16 (by its byte-order mark), but its length is odd: the last byte, at offset " +
                         std::to_string(contents.size() - 1) + ", is half a character");
    const std::u16string text = Utf16FromBytes(std::string_view(contents).substr(start), order);
    const std::size_t unpaired = FirstUnpairedSurrogate(text);
    if (unpaired != std::u16string::npos)
        throw InputError(what + ": UTF-16 (by its byte-order mark), but the surrogate at offset " +
                         std::to_string(start + 2 * unpaired) + " has no partner");
    return Utf16ToUtf8(text);
}

// The file's bytes from `start` on (after a byte-order mark) as GBK;
// offsets in messages count from the file's first byte.
std::string GbkFileToUtf8(const std::string& contents, std::size_t start, const std::string& what) {
    const std::string gbk = contents.substr(start);
    const std::size_t bad = FirstBadGbkByte(gbk);
    if (bad != std::string::npos)
        throw InputError(what + ": read as GBK, but the " + Offset(start + bad, contents) +
                         " is not GBK (code page 936)");
    return GbkToUtf8(gbk);
}

}  // namespace

TextEncoding ParseTextEncoding(const std::string& value, const std::string& option) {
    if (value.empty() || value == "auto") return TextEncoding::kAuto;
    if (value == "utf-8" || value == "utf8" || value == "UTF-8") return TextEncoding::kUtf8;
    if (value == "gbk" || value == "GBK" || value == "cp936") return TextEncoding::kGbk;
    throw InputError(option + " \"" + value + "\": the text encoding is one of auto, utf-8 and gbk");
}

std::size_t FirstBadGbkByte(const std::string& bytes) {
    // One conversion of the whole text first; only a text that fails it is
    // converted character by character to find the place.
    const bool whole = IsGbk(bytes);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // 0x80 alone is the euro sign of code page 936 where the converter knows it.
        const std::size_t length = lead == 0x80 ? 1 : 2;
        if (length == 2) {
            if (lead == 0xFF || i + 1 >= bytes.size()) return i;
            const auto trail = static_cast<unsigned char>(bytes[i + 1]);
            if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return i;
        }
        if (!whole && !IsGbk(bytes.substr(i, length))) return i;  // a code with no character
        i += length;
    }
    return std::string::npos;
}

DecodedText DecodeTextFile(const Bytes& contents, TextEncoding encoding, const std::string& what) {
    DecodedText text;
    const bool utf8Bom = contents.compare(0, 3, kUtf8Bom) == 0;
    if (encoding == TextEncoding::kAuto && contents.size() >= 2) {
        const bool le = contents[0] == '\xFF' && contents[1] == '\xFE';
        const bool be = contents[0] == '\xFE' && contents[1] == '\xFF';
        if (le || be) {
            text.utf8 = Utf16FileToUtf8(contents, be ? ByteOrder::kBigEndian : ByteOrder::kLittleEndian, what);
            text.encodingName = le ? "UTF-16 LE" : "UTF-16 BE";
            text.guessed = true;
            return text;
        }
    }
    // A UTF-8 byte-order mark is dropped whatever the encoding: as GBK it
    // would read as the two characters "锘" and a broken one.
    const std::string body = utf8Bom ? contents.substr(3) : contents;
    if (encoding == TextEncoding::kGbk) {
        text.utf8 = GbkFileToUtf8(contents, utf8Bom ? 3 : 0, what);
        text.encodingName = "GBK";
        return text;
    }
    const std::size_t badUtf8 = FirstInvalidUtf8(body);
    if (badUtf8 == std::string::npos) {
        text.utf8 = body;
        text.encodingName = utf8Bom ? "UTF-8 with a byte-order mark" : "UTF-8";
        return text;
    }
    const std::size_t shownUtf8 = badUtf8 + (utf8Bom ? 3 : 0);
    if (encoding == TextEncoding::kUtf8 || utf8Bom)
        throw InputError(what + ": the text is not valid UTF-8: the " + Offset(shownUtf8, contents) +
                         " does not begin a UTF-8 character");
    const std::size_t badGbk = FirstBadGbkByte(contents);
    if (badGbk != std::string::npos)
        throw InputError(what + ": the text is neither UTF-8 (the " + Offset(shownUtf8, contents) +
                         " does not begin a UTF-8 character) nor GBK (the " + Offset(badGbk, contents) +
                         " is not GBK); save it as UTF-8, UTF-16 with a byte-order mark, or GBK, or give "
                         "--text-encoding");
    text.utf8 = GbkToUtf8(contents);
    text.encodingName = "GBK";
    text.guessed = true;
    return text;
}

}  // namespace zipsetup::pack
