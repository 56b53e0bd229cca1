// The code page 936 boundary of the wide-character Windows calls.
#include <climits>

#include "platform/win32/win32_internal.h"

namespace zipsetup::platform::win32 {

std::wstring GbkToWide(const Text& text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::wstring();
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(kGbkCodePage, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(kGbkCodePage, 0, text.data(), length, &wide[0], needed);
    wide.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return wide;
}

Text WideToGbk(const wchar_t* text, std::size_t length) {
    if (text == nullptr || length == 0 || length > static_cast<std::size_t>(INT_MAX)) return Text();
    const int count = static_cast<int>(length);
    const int needed =
        WideCharToMultiByte(kGbkCodePage, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return Text();
    Text gbk(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(kGbkCodePage, 0, text, count, &gbk[0], needed, nullptr, nullptr);
    gbk.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return gbk;
}

Text WideToGbk(const std::wstring& text) { return WideToGbk(text.data(), text.size()); }

}  // namespace zipsetup::platform::win32
