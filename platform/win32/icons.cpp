// The window's icons.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace zipsetup::platform {

namespace {

// The executable's own icon group in both sizes, loaded once for the
// window's DPI (again after a move to a display of another scale).
HICON defaultLarge = nullptr;
HICON defaultSmall = nullptr;
bool defaultLoaded = false;
int defaultDpi = 0;
// Default icons of an earlier DPI: the window may still show them until it
// is given the new ones, so they go with the window's resources.
std::vector<HICON> retiredIcons;
// The icons made from the package, destroyed when replaced.
HICON madeLarge = nullptr;
HICON madeSmall = nullptr;

void LoadDefaultIcons() {
    const int dpi = WindowDpi();
    if (defaultLoaded && defaultDpi == dpi) return;
    if (defaultLarge != nullptr) retiredIcons.push_back(defaultLarge);
    if (defaultSmall != nullptr) retiredIcons.push_back(defaultSmall);
    defaultLoaded = true;
    defaultDpi = dpi;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    defaultLarge = static_cast<HICON>(LoadImageW(instance, L"DEFAULT_ICON", IMAGE_ICON,
                                                 win32::SystemMetricForDpi(SM_CXICON, dpi),
                                                 win32::SystemMetricForDpi(SM_CYICON, dpi), LR_DEFAULTCOLOR));
    defaultSmall = static_cast<HICON>(LoadImageW(instance, L"DEFAULT_ICON", IMAGE_ICON,
                                                 win32::SystemMetricForDpi(SM_CXSMICON, dpi),
                                                 win32::SystemMetricForDpi(SM_CYSMICON, dpi), LR_DEFAULTCOLOR));
}

// One icon image of an icon file (a DIB with its mask, or a PNG) at its own
// size. A copy goes to the system: the package's bytes are read-only.
HICON MakeIcon(const IconImage& image) {
    if (image.bytes.empty() || image.bytes.size > 0xFFFFFFFFu) return nullptr;
    std::vector<BYTE> bytes(image.bytes.begin(), image.bytes.end());
    const auto size = static_cast<DWORD>(bytes.size());
    HICON icon = CreateIconFromResourceEx(bytes.data(), size, TRUE, 0x30000, image.width,
                                          image.height, LR_DEFAULTCOLOR);
    if (icon == nullptr && image.bitCount != 16) {
        icon = CreateIconFromResource(bytes.data(), size, TRUE, 0x30000);
    }
    return icon;
}

void GiveIcons(HWND window, HICON large, HICON small) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void DestroyMadeIcons() {
    if (madeLarge != nullptr) DestroyIcon(madeLarge);
    if (madeSmall != nullptr) DestroyIcon(madeSmall);
    madeLarge = nullptr;
    madeSmall = nullptr;
}

}  // namespace

namespace win32 {

void SetDefaultWindowIcons(HWND window) {
    LoadDefaultIcons();
    GiveIcons(window, defaultLarge, defaultSmall);
}

void ReleaseWindowIcons() {
    HWND window = InstallerWindowHandle();
    if (window != nullptr) GiveIcons(window, nullptr, nullptr);
    DestroyMadeIcons();
    if (defaultLarge != nullptr) DestroyIcon(defaultLarge);
    if (defaultSmall != nullptr) DestroyIcon(defaultSmall);
    for (HICON icon : retiredIcons) DestroyIcon(icon);
    retiredIcons.clear();
    defaultLarge = nullptr;
    defaultSmall = nullptr;
    defaultLoaded = false;
    defaultDpi = 0;
}

}  // namespace win32

void SetWindowIcons(const IconImage& large, const IconImage& small) {
    HWND window = win32::InstallerWindowHandle();
    if (window == nullptr) return;
    HICON newLarge = MakeIcon(large);
    HICON newSmall = MakeIcon(small);
    if (newLarge == nullptr && newSmall == nullptr) {
        // Nothing usable: the executable's own icon.
        LoadDefaultIcons();
        GiveIcons(window, defaultLarge, defaultSmall);
        DestroyMadeIcons();
        return;
    }
    GiveIcons(window, newLarge, newSmall);
    DestroyMadeIcons();
    madeLarge = newLarge;
    madeSmall = newSmall;
}

}  // namespace zipsetup::platform
