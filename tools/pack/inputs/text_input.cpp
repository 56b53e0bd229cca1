#include "tools/pack/inputs/text_input.h"

#include <cstdio>

#include "common/utf8.h"
#include "platform/codepage.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {
namespace {

std::string CodePointName(const std::string& character) {
    if (character.empty()) return "?";
    const Utf8Character c = DecodeUtf8(character, 0);
    if (!c.valid) return "?";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c.codePoint));
    return buffer;
}

}  // namespace

Text Utf8TextToGbk(const std::string& utf8, const std::string& what) {
    if (!IsValidUtf8(utf8)) throw InputError(what + ": the text is not valid UTF-8");
    Text gbk;
    std::string bad;
    if (Utf8ToGbk(utf8, &gbk, &bad)) return gbk;
    // The first character that failed is the first occurrence of it.
    std::string where;
    const std::size_t at = utf8.find(bad);
    if (!bad.empty() && at != std::string::npos && utf8.find('\n') != std::string::npos) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < at; ++i) line += utf8[i] == '\n';
        where = " (line " + std::to_string(line) + ")";
    }
    throw InputError(what + ": the character \"" + bad + "\" (" + CodePointName(bad) + ")" + where +
                     " cannot be written in GBK (code page 936), which the installer uses");
}

Text OptionTextToGbk(const std::string& value, const std::string& option) {
    return Utf8TextToGbk(value, option + " \"" + (IsValidUtf8(value) ? value : std::string("?")) + "\"");
}

std::string NormaliseTextFile(const Bytes& contents) {
    std::size_t start = 0;
    if (contents.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    std::string text;
    text.reserve(contents.size() + contents.size() / 16);
    for (std::size_t i = start; i < contents.size(); ++i) {
        if (contents[i] == '\n' && (i == start || contents[i - 1] != '\r')) text += '\r';
        text += contents[i];
    }
    return text;
}

}  // namespace zipsetup::pack
