/*
 * Validates UTF-8, converts it to GBK with errors that point at the offending character, and gives
 * text files CR LF line ends. SequenceLength is the decoder the rest leans on: IsUtf8 steps
 * through a text with it, and CodePointName uses it to print a character's number. Utf8TextToGbk
 * runs IsUtf8 first, so malformed input and characters GBK lacks get different messages.
 */
#include "tools/pack/text_input.h"

#include <cstdio>

#include "platform/codepage.h"
#include "tools/pack/pack_error.h"

namespace zipsetup::pack {
namespace {

// Length of the UTF-8 sequence starting at `i`, or 0 when it is malformed
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t SequenceLength(const std::string& s, std::size_t i, std::uint32_t* codePoint) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t cp;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 are left out because they could only begin overlong forms of ASCII.
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this must come before the
    // continuation bytes are read.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E4 BD A0 goes from 0x4 to 0x13D to 0x4F60.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 would be an overlong 0, and ED A0 80
    // the surrogate U+D800.
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    *codePoint = cp;
    return length;
}

std::string CodePointName(const std::string& character) {
    std::uint32_t cp = 0;
    if (character.empty() || SequenceLength(character, 0, &cp) == 0) return "?";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
    return buffer;
}

}  // namespace

bool IsUtf8(const std::string& text) {
    std::uint32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i, &cp);
        // Returning here also matters for the loop, which would never advance on a length of 0.
        if (length == 0) return false;
        i += length;
    }
    return true;
}

Text Utf8TextToGbk(const std::string& utf8, const std::string& what) {
    if (!IsUtf8(utf8)) throw InputError(what + ": the text is not valid UTF-8");
    Text gbk;
    std::string bad;
    if (Utf8ToGbk(utf8, &gbk, &bad)) return gbk;
    // The first character that failed is the first occurrence of it.
    std::string where;
    const std::size_t at = utf8.find(bad);
    // An empty `bad` would be found at position 0 and give a false line, so it is excluded. Text
    // of a single line gets no line number.
    if (!bad.empty() && at != std::string::npos && utf8.find('\n') != std::string::npos) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < at; ++i) line += utf8[i] == '\n';
        where = " (line " + std::to_string(line) + ")";
    }
    throw InputError(what + ": the character \"" + bad + "\" (" + CodePointName(bad) + ")" + where +
                     " cannot be written in GBK (code page 936), which the installer uses");
}

std::string NormaliseTextFile(const Bytes& contents) {
    std::size_t start = 0;
    // Drops a UTF-8 byte order mark. Contents shorter than three bytes simply compare unequal.
    if (contents.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    std::string text;
    text.reserve(contents.size() + contents.size() / 16);
    for (std::size_t i = start; i < contents.size(); ++i) {
        // Only a line feed without a carriage return before it gets one, so "a\nb\r\n" becomes
        // "a\r\nb\r\n". Testing `i == start` first avoids reading before the beginning.
        if (contents[i] == '\n' && (i == start || contents[i - 1] != '\r')) text += '\r';
        text += contents[i];
    }
    return text;
}

}  // namespace zipsetup::pack
