// The headless installer window: controls held in memory, changes reported
// as events, user actions dispatched from a queue.
#include "platform/host/host_window.h"

#include <array>
#include <deque>
#include <optional>

#include "common/gbk_texts.h"
#include "platform/display_scale.h"
#include "platform/host/host_internal.h"
#include "platform/platform.h"

namespace zipsetup {
namespace host {
namespace {

struct WindowModel {
    bool exists = false;
    const WindowLayout* layout = nullptr;  // as given when the window was created
    std::array<ControlState, kControlCount + 1> controls;  // + the window
    int progress = 0;
    platform::WindowEvents events;
    std::deque<UserAction> actions;
    std::optional<Text> browseAnswer;  // nullopt: cancel
    std::uint32_t ownProcessId = 1000;
    bool created = false;
    int displayDpi = kLayoutDpi;  // where the window is made
    int dpi = kLayoutDpi;         // where it is now
};

WindowModel& Model() {
    static WindowModel model;
    return model;
}

ControlState& State(ControlId id) { return Model().controls[static_cast<int>(id)]; }

const ControlLayout& CreatedLayoutOf(ControlId id) { return Model().layout->controls[static_cast<int>(id)]; }

std::string ControlName(ControlId id) {
    // The window has no entry in the layout, so it is answered before the layout is read.
    if (id == ControlId::Window) return "InstallerWindow";
    // Before a window has been created there are no names, and the control's number stands in.
    return Model().layout ? Utf8(CreatedLayoutOf(id).name) : std::to_string(static_cast<int>(id));
}

bool IsButton(ControlId id) {
    return id != ControlId::Window && Model().layout && CreatedLayoutOf(id).kind == ControlKind::PushButton;
}

// The window on a display of another scale: the outer size the system
// suggests (the same corner, the size scaled), every control at its place
// at the new DPI, then the creator's report.
void ChangeDpi(int dpi) {
    WindowModel& m = Model();
    if (dpi <= 0 || dpi == m.dpi) return;
    const int before = m.dpi;
    m.dpi = dpi;
    Rect& window = State(ControlId::Window).rect;
    window.right = window.left + ScaleToDpi(m.layout->outerWidth, dpi);
    window.bottom = window.top + ScaleToDpi(m.layout->outerHeight, dpi);
    for (int i = 0; i < kControlCount; ++i) m.controls[i].rect = RescaledRect(m.controls[i].rect, before, dpi);
    Emit("dpi-changed", {}, {{"dpi", dpi}, {"width", window.Width()}, {"height", window.Height()}});
    if (m.events.dpiChanged) m.events.dpiChanged(m.events.context);
}

void Dispatch(const UserAction& action) {
    WindowModel& m = Model();
    if (!m.exists) return;
    switch (action.kind) {
        case UserActionKind::Click:
            // A disabled button or a hidden one takes no clicks.
            if (!State(action.control).enabled || !State(action.control).visible) return;
            if (CreatedLayoutOf(action.control).container == Container::Panel &&
                !State(ControlId::DirectoryPanel).visible)
                return;
            if (m.events.buttonClicked) m.events.buttonClicked(m.events.context, action.control);
            return;
        case UserActionKind::SetPathText:
            State(ControlId::PathBox).text = action.text;
            Emit("text", {{"control", ControlName(ControlId::PathBox)}, {"text", Utf8(action.text)}});
            return;
        case UserActionKind::BrowseAnswer:
        case UserActionKind::BrowseCancel:
            // A disabled browse button takes no clicks.
            if (!State(ControlId::BrowseButton).enabled) return;
            if (action.kind == UserActionKind::BrowseAnswer) {
                m.browseAnswer = action.text;
            } else {
                m.browseAnswer.reset();
            }
            if (m.events.buttonClicked) m.events.buttonClicked(m.events.context, ControlId::BrowseButton);
            return;
        case UserActionKind::CoverClick:
            if (m.events.coverMouseUp) m.events.coverMouseUp(m.events.context);
            return;
        case UserActionKind::Close:
            if (m.events.closing) m.events.closing(m.events.context);
            m.exists = false;
            Emit("closed");
            return;
        case UserActionKind::Started:
            if (m.events.started) m.events.started(m.events.context);
            return;
        case UserActionKind::DpiChange:
            ChangeDpi(action.dpi);
            return;
        case UserActionKind::Wait:
            return;
    }
}

}  // namespace

void QueueUserAction(const UserAction& action) { Model().actions.push_back(action); }

bool UserActionWaiting() {
    const WindowModel& m = Model();
    return m.exists && !m.actions.empty();
}
void SetOwnProcessId(std::uint32_t processId) { Model().ownProcessId = processId; }
void SetDisplayDpi(int dpi) { Model().displayDpi = dpi > 0 ? dpi : kLayoutDpi; }
std::uint32_t OwnProcessId() { return Model().ownProcessId; }
const ControlState& WindowControlState(ControlId control) { return State(control); }
int ProgressBarPosition() { return Model().progress; }
bool WindowWasCreated() { return Model().created; }

void ResetWindowModel() {
    // The process id is carried over the reset; the queue, the callbacks, the layout pointer and
    // the control states all start afresh.
    const std::uint32_t pid = Model().ownProcessId;
    Model() = WindowModel();
    Model().ownProcessId = pid;
}

}  // namespace host

namespace platform {

using host::Model;
using host::State;

bool CreateInstallerWindow(const WindowLayout& layout, const WindowEvents& events) {
    auto& m = Model();
    m.exists = true;
    m.created = true;
    m.layout = &layout;
    m.events = events;
    m.dpi = m.displayDpi;
    // Centred on a screen of 1024 x 768 at 96 DPI (as many more pixels at
    // another DPI), exactly the outer size at the window's DPI.
    const ScaledWindowLayout scaled = ScaleWindowLayout(layout, m.dpi);
    const int screenWidth = ScaleToDpi(1024, m.dpi), screenHeight = ScaleToDpi(768, m.dpi);
    auto& window = State(ControlId::Window);
    window.rect = Rect{(screenWidth - scaled.outerWidth) / 2, (screenHeight - scaled.outerHeight) / 2,
                       (screenWidth - scaled.outerWidth) / 2 + scaled.outerWidth,
                       (screenHeight - scaled.outerHeight) / 2 + scaled.outerHeight};
    window.visible = false;
    for (int i = 0; i < kControlCount; ++i) {
        const ControlLayout& c = layout.controls[i];
        auto& s = m.controls[i];
        s.rect = scaled.controls[i];
        s.text = c.initialText;
        s.enabled = true;
        s.visible = c.shownAtStart;
    }
    if (events.created) events.created(events.context);
    window.visible = true;
    host::Emit("shown");
    // Posted after the showing: ahead of the user's actions queued so far.
    if (events.started) m.actions.push_front(host::UserAction{host::UserActionKind::Started});
    return true;
}

std::uint32_t InstallerWindowProcessId() { return Model().ownProcessId; }

int WindowDpi() { return Model().exists || Model().created ? Model().dpi : Model().displayDpi; }

void ReleaseWindowResources() {
    Model().exists = false;
    // Actions still waiting are dropped, so they cannot reach a window created later.
    Model().actions.clear();
}

void SetWindowTitle(const Text& title) {
    State(ControlId::Window).text = title;
    host::Emit("title", {{"text", host::Utf8(title)}});
}

void SetControlText(ControlId control, const Text& text) {
    State(control).text = text;
    // A button's text is reported as "caption", that of other controls as "text".
    if (host::IsButton(control)) {
        host::Emit("caption", {{"control", host::ControlName(control)}, {"text", host::Utf8(text)}});
        return;
    }
    host::Emit("text", {{"control", host::ControlName(control)}, {"text", host::Utf8(text)}});
}

Text ControlText(ControlId control) { return State(control).text; }

void AppendLogEntry(const Text& line) {
    // The box collects all lines, each with its terminator, while the event carries only the new
    // line without it.
    State(ControlId::ContentBox).text += line + texts::kLogTerminator;
    host::Emit("log", {{"text", host::Utf8(line)}});
}

void SetControlVisible(ControlId control, bool visible) {
    auto& s = State(control);
    // Setting the state a control already has emits nothing, so events mark real changes only.
    if (s.visible == visible) return;
    s.visible = visible;
    if (control == ControlId::Window) {
        host::Emit(visible ? "shown" : "hidden");
        return;
    }
    host::Emit("visible", {{"control", host::ControlName(control)}}, {{"visible", visible ? 1 : 0}});
}

bool ControlVisible(ControlId control) { return State(control).visible; }

void SetControlEnabled(ControlId control, bool enabled) {
    auto& s = State(control);
    // As with visibility, only a change is reported.
    if (s.enabled == enabled) return;
    s.enabled = enabled;
    host::Emit("enabled", {{"control", host::ControlName(control)}}, {{"enabled", enabled ? 1 : 0}});
}

bool ControlEnabled(ControlId control) { return State(control).enabled; }

// The window's own rectangle is on the screen, in pixels; the controls' in
// layout units.
Rect ControlRect(ControlId control) {
    const Rect& pixels = State(control).rect;
    return control == ControlId::Window ? pixels : UnscaledRect(pixels, Model().dpi);
}

void MoveControlWindow(ControlId control, const Rect& layoutRect) {
    const Rect rect = control == ControlId::Window ? layoutRect : ScaledRect(layoutRect, Model().dpi);
    State(control).rect = rect;
    host::Emit("moved", {{"control", host::ControlName(control)}},
               {{"left", rect.left}, {"top", rect.top}, {"width", rect.Width()}, {"height", rect.Height()}});
}

void SetProgressBarPosition(int position) {
    Model().progress = position;
    host::Emit("progress", {}, {{"percent", position}});
}

void SetWindowIcons(const IconImage& large, const IconImage& small) {
    // 0 for an icon not set.
    const int largeWidth = large.bytes.empty() ? 0 : large.width;
    const int smallWidth = small.bytes.empty() ? 0 : small.width;
    // The default is reported only when both icons are empty; one icon alone is enough to clear
    // it.
    const bool defaultIcon = large.bytes.empty() && small.bytes.empty();
    host::Emit("icon", {}, {{"largeWidth", largeWidth}, {"smallWidth", smallWidth},
                            {"default", defaultIcon ? 1 : 0}});
}

// The pixels are not used; only the size reaches the event.
void SetCoverImage(int width, int height, const std::vector<std::uint32_t>&) {
    host::Emit("cover", {}, {{"width", width}, {"height", height}});
}

std::uint32_t ButtonFaceColor() { return 0xF0F0F0; }

Text BrowseForFolder(const Text& title, const Text& startFolder) {
    auto& m = Model();
    host::Emit("browse", {{"title", host::Utf8(title)}, {"start", host::Utf8(startFolder)}});
    if (!m.browseAnswer) return Text();
    Text answer = *m.browseAnswer;
    m.browseAnswer.reset();
    return answer;
}

void ProcessPendingMessages() {
    auto& m = Model();
    while (!m.actions.empty() && m.exists) {
        const host::UserAction action = m.actions.front();
        m.actions.pop_front();
        // The actions after a wait arrive at a later handling.
        if (action.kind == host::UserActionKind::Wait) return;
        host::Dispatch(action);
    }
}

int RunMessageLoop() {
    auto& m = Model();
    // Callbacks may add further actions, and these are played first. A close is added only when
    // the queue is empty, and dispatching it clears exists, which ends the loop.
    while (m.exists) {
        if (m.actions.empty()) {
            // The script has run out while the window is open: the user
            // closes it.
            m.actions.push_back(host::UserAction{host::UserActionKind::Close});
        }
        const host::UserAction action = m.actions.front();
        m.actions.pop_front();
        host::Dispatch(action);
    }
    return 0;
}

}  // namespace platform
}  // namespace zipsetup
