// Helpers shared by the Windows implementation of the platform layer: the
// code page 936 boundary and access to the installer window's handles.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "platform/window_layout.h"

// The platform layer's own functions carry some Windows names that
// <windows.h> defines as macros; the Windows calls are made by their W names.
#undef CreateDirectory
#undef DeleteFile
#undef RegOpenKeyEx
#undef RegQueryValueEx
#undef SetCurrentDirectory
#undef SetFileAttributes
#undef RemoveDirectory
#undef CopyFile
#undef RegCreateKeyEx
#undef RegDeleteKeyEx
#undef RegDeleteValue
#undef MoveFile

namespace zipsetup::platform::win32 {

// The installer's texts are GBK bytes; the wide-character functions get
// them converted here so that they show correctly whatever the system's
// ANSI code page. Invalid GBK bytes become the code page's default
// character, as the ANSI functions would make them.
constexpr UINT kGbkCodePage = 936;
std::wstring GbkToWide(const Text& text);
Text WideToGbk(const wchar_t* text, std::size_t length);
Text WideToGbk(const std::wstring& text);
// A path Windows gives: as WideToGbk, but where a character GBK cannot hold
// is in a part that exists, that part by its short (8.3) name, the same
// folder; the marker stays only where there is none.
Text PathToGbk(const std::wstring& path);

// The SID of the user this process runs as ("S-1-5-..."); empty when the
// token cannot be read.
Text ProcessUserSid();

// The two-call MultiByteToWideChar and WideCharToMultiByte (codepage.cpp).
// MultiByteToWide: true with an empty result for empty input; false for
// input over INT_MAX bytes or when a call fails (with MB_ERR_INVALID_CHARS:
// an invalid sequence somewhere in the input). WideToMultiByte converts
// with no flags; empty for null, empty or oversize input and on failure.
bool MultiByteToWide(UINT codePage, DWORD flags, const char* data, std::size_t size,
                     std::wstring* wide);
std::string WideToMultiByte(UINT codePage, const wchar_t* wide, std::size_t length);

// The installer window and the window of a control; null when it does not
// exist (the hyperlink and the ZIP component have no window).
HWND InstallerWindowHandle();
HWND ControlHandle(ControlId control);
// True when `window` is one of the installer window's push buttons.
bool IsInstallerPushButton(HWND window);

// The display scale (dpi.cpp): the system DPI; a window's own DPI (that of
// its display where Windows has per-monitor scales, else the system's); a
// system metric at a DPI.
int SystemDpi();
int DpiOfWindow(HWND window);
int SystemMetricForDpi(int index, int dpi);

// The window's icons (icons.cpp): the executable's own "DEFAULT_ICON" at
// first, at the icon sizes of the window's DPI; released with the window's
// resources.
void SetDefaultWindowIcons(HWND window);
void ReleaseWindowIcons();

// The cover canvas's picture (cover.cpp): paints `area` of the canvas;
// released with the window's resources.
void PaintCoverCanvas(HDC dc, const RECT& area);
void ReleaseCoverImage();

// Handles one message the way the main loop does: dialog keys (Tab among
// the tab stops, Esc), then TranslateMessage and DispatchMessageW.
void DispatchQueuedMessage(MSG& message);
// Set when the main loop has started; from then on destroying the window
// ends the loop.
void MarkMessageLoopStarted();

}  // namespace zipsetup::platform::win32
