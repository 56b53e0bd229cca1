// GBK and UTF-8 on Windows: both conversions pass through UTF-16 with the
// system's own code page 936 tables.
#include <climits>

#include "platform/codepage.h"

#include "common/gbk_characters.h"
#include "common/utf8.h"
#include "platform/win32/win32_internal.h"

namespace zipsetup {

namespace platform::win32 {

bool MultiByteToWide(UINT codePage, DWORD flags, const char* data, std::size_t size,
                     std::wstring* wide) {
    wide->clear();
    if (size == 0) return true;
    if (size > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(size);
    const int needed = MultiByteToWideChar(codePage, flags, data, length, nullptr, 0);
    if (needed <= 0) return false;
    wide->resize(static_cast<std::size_t>(needed));
    const int written = MultiByteToWideChar(codePage, flags, data, length, &(*wide)[0], needed);
    if (written <= 0) return false;
    wide->resize(static_cast<std::size_t>(written));
    return true;
}

std::string WideToMultiByte(UINT codePage, const wchar_t* wide, std::size_t length) {
    if (wide == nullptr || length == 0 || length > static_cast<std::size_t>(INT_MAX)) {
        return std::string();
    }
    const int count = static_cast<int>(length);
    const int needed = WideCharToMultiByte(codePage, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::string result(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(codePage, 0, wide, count, &result[0], needed, nullptr, nullptr);
    result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return result;
}

}  // namespace platform::win32

namespace {

using platform::win32::kGbkCodePage;
using platform::win32::MultiByteToWide;

std::string WideToUtf8(const std::wstring& wide) {
    return platform::win32::WideToMultiByte(CP_UTF8, wide.data(), wide.size());
}

// Converts UTF-16 to GBK refusing best-fit substitutes and default
// characters: false when any character has no GBK form of its own.
bool WideToGbkExact(const wchar_t* wide, int length, std::string* gbk) {
    gbk->clear();
    if (length == 0) return true;
    BOOL usedDefault = FALSE;
    const int needed = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, length,
                                           nullptr, 0, nullptr, &usedDefault);
    if (needed <= 0 || usedDefault) return false;
    gbk->resize(static_cast<std::size_t>(needed));
    const int written = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide, length,
                                            &(*gbk)[0], needed, nullptr, &usedDefault);
    if (written <= 0 || usedDefault) return false;
    gbk->resize(static_cast<std::size_t>(written));
    return true;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) {
    std::wstring wide;
    if (MultiByteToWide(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), gbk.size(), &wide)) {
        return WideToUtf8(wide);
    }
    // Some byte is not valid GBK: convert character by character so that
    // only the bad bytes become U+FFFD.
    std::wstring result;
    std::size_t i = 0;
    while (i < gbk.size()) {
        const unsigned char lead = static_cast<unsigned char>(gbk[i]);
        std::size_t step = (IsGbkLeadByte(lead) && i + 1 < gbk.size()) ? 2 : 1;
        std::wstring piece;
        if (!MultiByteToWide(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data() + i, step, &piece)) {
            piece = L"\xFFFD";
            step = 1;
        }
        result += piece;
        i += step;
    }
    return WideToUtf8(result);
}

bool Utf8ToGbk(const std::string& utf8, std::string* gbk, std::string* badCharacter) {
    gbk->clear();
    std::wstring wide;
    // What is UTF-8 is the shared rule's to say; the bad character named is
    // its maximal invalid subpart.
    const std::size_t invalid = FirstInvalidUtf8(utf8);
    if (invalid != std::string::npos) {
        if (badCharacter) *badCharacter = utf8.substr(invalid, DecodeUtf8(utf8, invalid).length);
        return false;
    }
    if (!MultiByteToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8.size(), &wide)) return false;
    if (wide.size() > static_cast<std::size_t>(INT_MAX)) return false;
    if (WideToGbkExact(wide.data(), static_cast<int>(wide.size()), gbk)) return true;
    gbk->clear();
    // Find the first character (a surrogate pair counts as one) that GBK
    // cannot hold.
    if (badCharacter) {
        badCharacter->clear();
        std::size_t i = 0;
        while (i < wide.size()) {
            std::size_t length = 1;
            if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) length = 2;
            std::string piece;
            if (!WideToGbkExact(wide.data() + i, static_cast<int>(length), &piece)) {
                *badCharacter = WideToUtf8(wide.substr(i, length));
                break;
            }
            i += length;
        }
    }
    return false;
}

}  // namespace zipsetup
