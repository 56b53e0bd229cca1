// The cover canvas's picture, tiled from the canvas's top-left corner.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace zipsetup::platform {

namespace {

// A pattern brush of the picture: filling any part of the canvas with it,
// brush origin at the canvas's corner, draws the picture edge to edge from
// (0, 0) across and down, clipped to that part.
HBRUSH coverBrush = nullptr;

}  // namespace

namespace win32 {

void PaintCoverCanvas(HDC dc, const RECT& area) {
    if (coverBrush != nullptr) {
        SetBrushOrgEx(dc, 0, 0, nullptr);
        FillRect(dc, &area, coverBrush);
    } else {
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    }
}

void ReleaseCoverImage() {
    if (coverBrush != nullptr) DeleteObject(coverBrush);
    coverBrush = nullptr;
}

}  // namespace win32

void SetCoverImage(int width, int height, const std::vector<std::uint32_t>& pixels) {
    win32::ReleaseCoverImage();
    const bool sound = width > 0 && height > 0 &&
                       static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) ==
                           pixels.size();
    if (sound) {
        // 0xAARRGGBB in memory is the blue, green, red, unused order of a
        // 32-bit DIB; top-down rows.
        BITMAPINFO info;
        ZeroMemory(&info, sizeof info);
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr && bits != nullptr) {
            std::memcpy(bits, pixels.data(), pixels.size() * sizeof(std::uint32_t));
            coverBrush = CreatePatternBrush(bitmap);  // the brush keeps its own copy
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
    }
    HWND canvas = win32::ControlHandle(ControlId::CoverCanvas);
    if (canvas != nullptr) InvalidateRect(canvas, nullptr, FALSE);
}

}  // namespace zipsetup::platform
