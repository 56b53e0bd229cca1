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

Text PathToGbk(const std::wstring& path) {
    const Text whole = WideToGbk(path);
    if (!HoldsUnrepresentable(whole)) return whole;
    // Each name GBK cannot hold by the file system's own short alias (8.3)
    // of that folder or file, the same one: "C:\Users\김민준" is
    // "C:\Users\0F7E~1". Only those names change, so that a path reads
    // the same however it was reached. A name that does not exist yet (or
    // has no alias) keeps the marker.
    Text converted;
    std::wstring prefix;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring name = path.substr(start, end - start);
        prefix += name;
        Text piece = WideToGbk(name);
        if (HoldsUnrepresentable(piece)) {
            wchar_t alias[MAX_PATH];
            const DWORD got = GetShortPathNameW(prefix.c_str(), alias, MAX_PATH);
            const std::wstring aliasPath = got > 0 && got < MAX_PATH ? std::wstring(alias, got) : std::wstring();
            const std::size_t last = aliasPath.find_last_of(L'\\');
            const Text aliasName = last == std::wstring::npos ? Text() : WideToGbk(aliasPath.substr(last + 1));
            if (!aliasName.empty() && !HoldsUnrepresentable(aliasName)) piece = aliasName;
        }
        converted += piece;
        if (end == path.size()) break;
        converted += '\\';
        prefix += L'\\';
        start = end + 1;
    }
    return converted;
}

}  // namespace zipsetup::platform::win32
