// The installer window: its creation, its two pages and its control
// operations. It reports what the user does through WindowUserEvents and
// decides nothing itself; app/ answers the reports. Each operation runs on
// the window thread and completes before it returns (AppendLog after its
// wait).
#pragma once

#include <optional>

#include "common/bytes.h"
#include "platform/window_layout.h"

namespace zipsetup {

// What the user did, reported to the window's creator. Every report gets
// `context` back; a report left null is dropped.
struct WindowUserEvents {
    void* context = nullptr;
    // All controls exist and the window is still hidden: fill it. A run
    // that ends in here never shows the window.
    void (*created)(void* context) = nullptr;
    void (*acceptClicked)(void* context) = nullptr;  // 按钮接受, whatever its caption
    void (*rejectClicked)(void* context) = nullptr;  // 按钮拒绝
    void (*browseClicked)(void* context) = nullptr;  // 按钮浏览
    void (*coverClicked)(void* context) = nullptr;   // the mouse released over the cover picture
    // The window is about to close (close box, Alt+F4, Esc).
    void (*closing)(void* context) = nullptr;
    // Raised once from the message queue after the window was shown; null:
    // not raised.
    void (*started)(void* context) = nullptr;
};

// Creates InstallerWindow hidden with its controls (in layout units, made
// for the display's DPI by the platform), raises `created`, then shows it. The events record is kept for the window's life. False when the
// window cannot be created.
bool CreateInstallerWindow(const WindowUserEvents& events);

// The licence page becomes the installation page: the content box gives its
// lower part to the directory panel, the buttons read 安 装 and 取 消, and
// the title and content are the installation page's.
void ShowInstallationPage(const Text& title, const Text& content);

// Edit boxes (编辑框显示内容, 编辑框路径): the whole text, set in one go; read
// back as the box holds it now.
void SetControlText(ControlId editBox, const Text& text);
Text ControlText(ControlId editBox);

// Buttons: the caption is remembered; reading gives the caption last written
// (or the one from creation).
void SetButtonCaption(ControlId button, const Text& caption);
Text ButtonCaption(ControlId button);

void SetWindowTitle(const Text& title);
// The window (ControlId::Window) or a control.
void SetVisible(ControlId control, bool visible);
void SetEnabled(ControlId control, bool enabled);

// Left, top and height in the container's client coordinates.
int ControlLeft(ControlId control);
int ControlTop(ControlId control);
int ControlHeight(ControlId control);
// Moves and sizes a control; omitted values (and a width or height of -1)
// stay as they are.
void MoveControl(ControlId control, std::optional<int> left, std::optional<int> top,
                 std::optional<int> width, std::optional<int> height);

// Window icon from icon-file bytes, chosen for the icon sizes of the
// window's DPI; the executable's own icon when they give none. The bytes
// must stay for the window's life: a move to a display of another scale
// chooses again.
void SetWindowIconBytes(ByteSpan iconFile);
// The cover canvas's background picture from picture-file bytes; at a DPI
// other than 96 the canvas's 96-DPI look, resampled smoothly to its size.
void SetCoverPictureBytes(ByteSpan picture);
// Progress bar position, clamped to 0..32767 and then to 0..100.
void SetProgressPosition(int position);

// The install log: appends `line` and the entry terminator to the content
// box in one go, then waits 10 ms (dispatching messages) so the entry is
// seen before the next step begins.
void AppendLog(const Text& line);

}  // namespace zipsetup
