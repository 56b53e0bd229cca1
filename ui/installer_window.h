// The installer window's control operations, used by its handlers and by the
// creation step in app/. Each runs on the window thread and completes before
// it returns (AppendLog after its wait).
#pragma once

#include <optional>

#include "common/bytes.h"
#include "platform/window_layout.h"

namespace zipsetup {

// Creates InstallerWindow hidden with its controls and handlers bound,
// raises its created event (OnInstallerWindowCreated), then shows it.
// False when the window cannot be created.
bool CreateInstallerWindow();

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

// Window icon from icon-file bytes; the executable's own icon when they give
// none.
void SetWindowIconBytes(ByteSpan iconFile);
// The cover canvas's background picture from picture-file bytes.
void SetCoverPictureBytes(ByteSpan picture);
// Progress bar position, clamped to 0..32767 and then to 0..100.
void SetProgressPosition(int position);

// The install log: appends `line` and the entry terminator to the content
// box in one go, then waits 10 ms (dispatching messages) so the entry is
// seen before the next step begins.
void AppendLog(const Text& line);

}  // namespace zipsetup
