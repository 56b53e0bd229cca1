// The code page 936 boundary of the wide-character Windows calls.
#include "platform/win32/win32_internal.h"

#include <climits>

#include "platform/codepage.h"

namespace zipsetup::platform::win32 {

std::wstring GbkToWide(const Text& text) {
    std::wstring wide;
    if (!MultiByteToWide(kGbkCodePage, 0, text.data(), text.size(), &wide)) return std::wstring();
    return wide;
}

Text WideToGbk(const wchar_t* text, std::size_t length) {
    // No best fit ("Zoë" must not become "Zoe", another path) and no '?'
    // (a wildcard): a character GBK cannot hold becomes the marker no name
    // holds, which the engine refuses by name.
    if (text == nullptr || length == 0 || length > static_cast<std::size_t>(INT_MAX)) return Text();
    const int count = static_cast<int>(length);
    const char marker[] = {kUnrepresentableCharacter, '\0'};
    const int needed = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, text, count, nullptr, 0, marker, nullptr);
    if (needed <= 0) return Text();
    Text result(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, text, count, &result[0], needed, marker, nullptr);
    result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return result;
}

Text WideToGbk(const std::wstring& text) { return WideToGbk(text.data(), text.size()); }

}  // namespace zipsetup::platform::win32
