// The headless window model of the simulated platform: what the installer
// window holds, and the user's actions, queued in advance and dispatched by
// the message loop and by every nested message pump, as a real user's clicks
// wait in the queue until the next wait.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "platform/window_layout.h"

namespace zipsetup::host {

enum class UserActionKind {
    Click,         // a button, whatever its caption
    SetPathText,   // the path box's text replaced
    BrowseAnswer,  // the folder dialog answered with `text` (for the next browse)
    BrowseCancel,  // the folder dialog cancelled (for the next browse)
    CoverClick,    // left button released over the cover
    Close,         // the window closed (close box, Alt+F4, Esc)
    Started,       // the window's started event, queued when the window is shown
    DpiChange,     // the window dragged onto a display of `dpi` (WM_DPICHANGED)
    Wait,          // nothing, while the installer handles its messages once more
};

struct UserAction {
    UserActionKind kind;
    ControlId control = ControlId::Window;
    Text text;  // GBK
    int dpi = 0;  // DpiChange
};

void QueueUserAction(const UserAction& action);
// A queued action would be dispatched by the next message pump.
bool UserActionWaiting();

// The installer's own process id as the simulated system reports it.
void SetOwnProcessId(std::uint32_t processId);
std::uint32_t OwnProcessId();

// The DPI of the display the window is created on (default 96).
void SetDisplayDpi(int dpi);

// What the window holds now.
struct ControlState {
    Text text;
    bool visible = false;
    bool enabled = true;
    Rect rect;  // in the container's client coordinates, in pixels at the window's DPI
};
const ControlState& WindowControlState(ControlId control);
int ProgressBarPosition();

// Whether the installer window was created in this run.
bool WindowWasCreated();

// Forgets the window and the queued actions.
void ResetWindowModel();

}  // namespace zipsetup::host
