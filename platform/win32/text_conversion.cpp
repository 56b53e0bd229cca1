// The code page 936 boundary of the wide-character Windows calls.
#include "platform/win32/win32_internal.h"

namespace zipsetup::platform::win32 {

std::wstring GbkToWide(const Text& text) {
    std::wstring wide;
    if (!MultiByteToWide(kGbkCodePage, 0, text.data(), text.size(), &wide)) return std::wstring();
    return wide;
}

Text WideToGbk(const wchar_t* text, std::size_t length) {
    return WideToMultiByte(kGbkCodePage, text, length);
}

Text WideToGbk(const std::wstring& text) { return WideToGbk(text.data(), text.size()); }

}  // namespace zipsetup::platform::win32
