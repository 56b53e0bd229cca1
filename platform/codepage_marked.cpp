#include "common/utf8.h"
#include "platform/codepage.h"

namespace zipsetup {

std::string Utf8ToGbkMarked(const std::string& utf8) {
    std::string gbk;
    if (Utf8ToGbk(utf8, &gbk)) return gbk;
    gbk.clear();
    // Character by character: each one GBK holds as it is, the others marked.
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Character character = DecodeUtf8(utf8, at);
        std::string piece;
        if (character.valid && Utf8ToGbk(utf8.substr(at, character.length), &piece)) {
            gbk += piece;
        } else {
            gbk += kUnrepresentableCharacter;
        }
        at += character.length;
    }
    return gbk;
}

}  // namespace zipsetup
