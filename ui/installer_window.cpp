/*
 * Stands between the installer's logic and the platform's window: user events go up to the
 * creator's callbacks, and changes to controls go down as platform calls. One WindowMemory serves
 * the whole process and holds the callbacks, the button captions and the sources of the icons and
 * cover. CreateInstallerWindow empties it, so icons or a cover set before that call are forgotten.
 * A DPI change rebuilds both pictures from this memory without asking the creator again.
 */
#include "ui/installer_window.h"

#include <algorithm>
#include <array>

#include "common/gbk_texts.h"
#include "engine/responsive_wait.h"
#include "platform/display_scale.h"
#include "platform/platform.h"
#include "ui/picture/cover_picture.h"
#include "ui/picture/cover_scaling.h"
#include "ui/picture/icon_choice.h"

namespace zipsetup {
namespace {

constexpr int kWaitAfterLogEntryMs = 10;

// `iconFile` is only a view, so its bytes must stay in place as long as the window may change its
// DPI. `cover` is a decoded copy; it has no pixels when no picture is set or decoding failed.
// `captions` is indexed by the number of the ControlId.
struct WindowMemory {
    std::array<Text, kControlCount> captions;  // buttons: as last written
    WindowUserEvents user;
    // What the icons and the cover are made from, made again for a display
    // of another scale.
    ByteSpan iconFile;
    RgbaImage cover;
};

// The static object keeps one address for the life of the process, so the platform can hold it as
// the event context.
WindowMemory& Memory() {
    static WindowMemory memory;
    return memory;
}

// The platform's reports come with the window's memory as their context
// and go on to the creator's with its own.
void Raise(void* context, void (*WindowUserEvents::*report)(void*)) {
    // `report` names the member to call, and a callback the creator left null is skipped.
    const WindowUserEvents& user = static_cast<WindowMemory*>(context)->user;
    if (user.*report) (user.*report)(user.context);
}

void OnButtonClicked(void* context, ControlId button) {
    switch (button) {
        case ControlId::AcceptButton: Raise(context, &WindowUserEvents::acceptClicked); break;
        case ControlId::RejectButton: Raise(context, &WindowUserEvents::rejectClicked); break;
        case ControlId::BrowseButton: Raise(context, &WindowUserEvents::browseClicked); break;
        default: break;
    }
}

// The icons for the window's DPI: at 96 DPI the images at their own size
// as chosen for 32 and 16 pixels; at another DPI the images chosen for its
// icon sizes, made at exactly those sizes.
void ShowIcons() {
    const int dpi = platform::WindowDpi();
    const int largeSize = LargeIconSize(dpi), smallSize = SmallIconSize(dpi);
    const IconChoice choice = ChooseIconImagesForSizes(Memory().iconFile, largeSize, smallSize);
    platform::IconImage large, small;
    // Without a usable choice both images stay empty and are still passed to the platform.
    if (choice.valid) {
        large = {choice.large.bytes, choice.large.width, choice.large.height, choice.large.bitCount};
        small = {choice.small.bytes, choice.small.width, choice.small.height, choice.small.bitCount};
        if (dpi != kLayoutDpi) {
            large.width = large.height = largeSize;
            small.width = small.height = smallSize;
        }
    }
    platform::SetWindowIcons(large, small);
}

// The cover for the window's DPI: at 96 DPI the picture itself, which the
// canvas tiles; at another DPI the canvas as it is at 96 DPI, resampled
// smoothly to the canvas's size in pixels.
void ShowCover() {
    const RgbaImage& picture = Memory().cover;
    const int dpi = platform::WindowDpi();
    // A missing picture takes this way at every DPI, since there is nothing to tile or resample.
    if (dpi == kLayoutDpi || picture.pixels.empty()) {
        platform::SetCoverImage(picture.width, picture.height, picture.pixels);
        return;
    }
    const ControlLayout& canvas = LayoutOf(ControlId::CoverCanvas);
    const Rect pixels = ScaledRect(LayoutRectOf(canvas), dpi);
    // Tiling comes before scaling, so the pattern repeats at the same places as at 96 DPI. A 100
    // by 60 canvas at 144 DPI is tiled at 100 by 60 and then resampled to about 150 by 90.
    const RgbaImage scaled =
        ResampleBilinear(TiledCanvas(picture, canvas.width, canvas.height), pixels.Width(), pixels.Height());
    platform::SetCoverImage(scaled.width, scaled.height, scaled.pixels);
}

void OnCreated(void* context) { Raise(context, &WindowUserEvents::created); }
// Needs no context: both functions read Memory() and ask the platform for the current DPI.
void OnDpiChanged(void*) {
    ShowIcons();
    ShowCover();
}
void OnCoverMouseUp(void* context) { Raise(context, &WindowUserEvents::coverClicked); }
void OnClosing(void* context) { Raise(context, &WindowUserEvents::closing); }
void OnStarted(void* context) { Raise(context, &WindowUserEvents::started); }

}  // namespace

bool CreateInstallerWindow(const WindowUserEvents& user) {
    WindowMemory& memory = Memory();
    // Drops the captions, icons and cover of an earlier window before the new callbacks go in.
    memory = WindowMemory();
    memory.user = user;
    const WindowLayout& layout = InstallerWindowLayout();
    // Lets ButtonCaption give the right text before the first SetButtonCaption.
    for (int i = 0; i < kControlCount; ++i) memory.captions[i] = layout.controls[i].initialText;
    platform::WindowEvents events;
    events.context = &memory;
    events.created = &OnCreated;
    events.buttonClicked = &OnButtonClicked;
    events.coverMouseUp = &OnCoverMouseUp;
    events.closing = &OnClosing;
    events.dpiChanged = &OnDpiChanged;
    // The other events are always hooked up and Raise skips missing callbacks; this one stays
    // unset in the platform's table when the creator does not want it.
    if (user.started) events.started = &OnStarted;
    return platform::CreateInstallerWindow(layout, events);
}

void ShowInstallationPage(const Text& title, const Text& content) {
    // The box gets its new height first, because the panel is placed at its lower edge: with a top
    // of 40 the panel goes to 256.
    MoveControl(ControlId::ContentBox, std::nullopt, std::nullopt, std::nullopt, 216);
    const int top = ControlTop(ControlId::ContentBox);
    const int height = ControlHeight(ControlId::ContentBox);
    const int left = ControlLeft(ControlId::ContentBox);
    MoveControl(ControlId::DirectoryPanel, left, top + height, std::nullopt, std::nullopt);
    SetVisible(ControlId::DirectoryPanel, true);
    SetButtonCaption(ControlId::AcceptButton, texts::kCaptionInstall);
    SetButtonCaption(ControlId::RejectButton, texts::kCaptionCancel);
    SetWindowTitle(title);
    SetControlText(ControlId::ContentBox, content);
}

void SetControlText(ControlId editBox, const Text& text) { platform::SetControlText(editBox, text); }

Text ControlText(ControlId editBox) { return platform::ControlText(editBox); }

void SetButtonCaption(ControlId button, const Text& caption) {
    // ButtonCaption answers from this copy and does not ask the platform, so captions have to be
    // changed through this function.
    Memory().captions[static_cast<int>(button)] = caption;
    platform::SetControlText(button, caption);
}

Text ButtonCaption(ControlId button) { return Memory().captions[static_cast<int>(button)]; }

void SetWindowTitle(const Text& title) { platform::SetWindowTitle(title); }

void SetVisible(ControlId control, bool visible) { platform::SetControlVisible(control, visible); }

void SetEnabled(ControlId control, bool enabled) { platform::SetControlEnabled(control, enabled); }

int ControlLeft(ControlId control) { return platform::ControlRect(control).left; }
int ControlTop(ControlId control) { return platform::ControlRect(control).top; }
int ControlHeight(ControlId control) { return platform::ControlRect(control).Height(); }

// A new left or top moves both edges and keeps the size; width and height then count from the new
// corner. From left 10 and right 110, left 30 with width 50 gives right 130, then 80. For width
// and height -1 means "keep", like nullopt; for left and top it is an ordinary coordinate.
void MoveControl(ControlId control, std::optional<int> left, std::optional<int> top,
                 std::optional<int> width, std::optional<int> height) {
    const Rect before = platform::ControlRect(control);
    Rect r = before;
    if (left) {
        r.right += *left - r.left;
        r.left = *left;
    }
    if (top) {
        r.bottom += *top - r.top;
        r.top = *top;
    }
    if (width && *width != -1) r.right = r.left + *width;
    if (height && *height != -1) r.bottom = r.top + *height;
    // An unchanged rectangle does not reach the platform.
    if (r == before) return;
    platform::MoveControlWindow(control, r);
}

void SetWindowIconBytes(ByteSpan iconFile) {
    Memory().iconFile = iconFile;
    ShowIcons();
}

void SetCoverPictureBytes(ByteSpan picture) {
    RgbaImage& image = Memory().cover;
    // A failed decode leaves an empty image, so neither the previous cover nor a half-decoded one
    // is shown.
    if (!DecodeCoverPicture(picture, platform::ButtonFaceColor(), &image)) image = RgbaImage();
    ShowCover();
}

void SetProgressPosition(int position) {
    // After both limits the position lies between 0 and 100: -5 gives 0 and 250 gives 100.
    position = std::clamp(position, 0, 32767);
    platform::SetProgressBarPosition(std::min(position, 100));
}

void AppendLog(const Text& line) {
    platform::AppendLogEntry(line);
    // The pause follows each entry, so 100 lines add about a second. Window messages are handled
    // meanwhile, so a callback such as a click may run before this returns.
    DelayWithMessages(kWaitAfterLogEntryMs);
}

}  // namespace zipsetup
