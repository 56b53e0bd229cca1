// GBK conversion on Linux through iconv (code page 936 as glibc knows it).
#include <iconv.h>

#include <cerrno>

#include "platform/codepage.h"

#include "common/utf8.h"

namespace zipsetup {
namespace {

// Converts as far as possible; stops at the first unconvertible or invalid
// sequence and returns its offset, or npos when all was converted.
std::size_t Convert(const char* to, const char* from, const std::string& in, std::string* out) {
    out->clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::size_t failedAt = std::string::npos;
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out->append(buffer, sizeof buffer - outLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            failedAt = in.size() - inLeft;
            break;
        }
    }
    iconv_close(cd);
    return failedAt;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) {
    std::string result;
    std::size_t offset = 0;
    while (offset < gbk.size()) {
        std::string piece;
        const std::size_t failed = Convert("UTF-8", "CP936", gbk.substr(offset), &piece);
        result += piece;
        if (failed == std::string::npos) break;
        result += "\xEF\xBF\xBD";  // U+FFFD for the byte that did not convert
        offset += failed + 1;
    }
    return result;
}

bool Utf8ToGbk(const std::string& utf8, std::string* gbk, std::string* badCharacter) {
    // What is UTF-8 is the shared rule's to say, not iconv's; iconv then
    // stops only at a character GBK cannot hold.
    std::size_t failed = FirstInvalidUtf8(utf8);
    if (failed == std::string::npos) failed = Convert("CP936", "UTF-8", utf8, gbk);
    if (failed == std::string::npos) return true;
    gbk->clear();
    if (badCharacter) *badCharacter = utf8.substr(failed, DecodeUtf8(utf8, failed).length);
    return false;
}

}  // namespace zipsetup
