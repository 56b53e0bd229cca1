// The installer window: creation of the window and its controls, their
// window procedures and the control operations.
#include "platform/win32/win32_internal.h"  // first: <windows.h>

#include <commctrl.h>

#include <vector>

#include "common/gbk_texts.h"
#include "platform/display_scale.h"
#include "platform/platform.h"

namespace zipsetup::platform {

using win32::GbkToWide;
using win32::WideToGbk;

namespace {

constexpr wchar_t kWindowClass[] = L"ZipSetupInstallerWindow";
constexpr wchar_t kLabelClass[] = L"ZipSetupLabel";
constexpr wchar_t kPanelClass[] = L"ZipSetupPanel";
constexpr wchar_t kCanvasClass[] = L"ZipSetupCanvas";

// There is no sizing border or maximise box, so the user cannot resize the window away from the
// fixed layout. WS_VISIBLE is missing too: the window stays hidden until CreateInstallerWindow
// shows it.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// WS_VISIBLE is left out, so each control starts hidden and appears only through the shownAtStart
// pass in CreateInstallerWindow or through SetControlVisible.
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS;

// Control ids start well above IDOK and IDCANCEL, which the dialog manager
// sends for Enter and Esc.
constexpr int kFirstControlId = 1000;

struct WindowState {
    HWND window = nullptr;
    HWND controls[kControlCount] = {};
    const WindowLayout* layout = nullptr;
    WindowEvents events;
    // Enabled state of the controls that have no window.
    bool enabledWithoutWindow[kControlCount] = {};
    HFONT controlFont = nullptr;  // owned unless it is DEFAULT_GUI_FONT
    bool ownsControlFont = false;
    // DEFAULT_GUI_FONT, or at a DPI other than the system's one made for it.
    HFONT contentFont = nullptr;
    bool ownsContentFont = false;
    int dpi = kLayoutDpi;  // the window's, which every place is scaled by
    // Recorded only while a child of the window has the focus. It may go stale, so OnActivate
    // tests it before use.
    HWND focusBeforeDeactivation = nullptr;
    bool messageLoopStarted = false;
    // True while ReleaseWindowResources destroys the window, so that WM_DESTROY posts no quit
    // message for a teardown that the program itself started.
    bool releasing = false;
};

// The single instance behind all functions here; there is one installer window at a time. Nothing
// locks it.
WindowState state;

int IndexOf(ControlId control) { return static_cast<int>(control); }

// Guards the array accesses: a value outside 0 to kControlCount - 1 has no slot in the state's
// arrays.
bool IsControl(ControlId control) {
    const int index = IndexOf(control);
    return index >= 0 && index < kControlCount;
}

// The control whose window is `window`, or -1.
int ControlIndexOfWindow(HWND window) {
    // Controls without a window keep a null slot, so without this test a null handle would match
    // the first of them and be taken for that control.
    if (window == nullptr) return -1;
    for (int i = 0; i < kControlCount; ++i) {
        if (state.controls[i] == window) return i;
    }
    return -1;
}

// Window is answered before the range check because it has its own handle outside the array. Null
// covers a control without a window, an unknown id and the time before creation or after
// destruction; the control operations rely on that one test.
HWND WindowOf(ControlId control) {
    if (control == ControlId::Window) return state.window;
    return IsControl(control) ? state.controls[IndexOf(control)] : nullptr;
}

// The null test matters here as well: before the boxes are created and after the window is
// destroyed their slots are null and would equal a null handle.
bool IsEditBox(HWND window) {
    return window != nullptr && (window == state.controls[IndexOf(ControlId::ContentBox)] ||
                                 window == state.controls[IndexOf(ControlId::PathBox)]);
}

bool WantsHandCursor(HWND window) {
    const int index = ControlIndexOfWindow(window);
    return index >= 0 && state.layout != nullptr && state.layout->controls[index].handCursor;
}

// Both edit boxes are black on white, also while read-only, where Windows
// would grey them.
LRESULT EditBoxColours(HDC dc) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    // The answer to a WM_CTLCOLOR message is the brush for the background. A stock brush needs no
    // deletion, so one can be returned for every paint.
    return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
}

// Turns a button's notification into the buttonClicked event. Clicks on buttons inside the panel
// arrive here too, because PanelProc forwards WM_COMMAND with its parameters unchanged.
void OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    const auto source = reinterpret_cast<HWND>(lParam);
    if (source == nullptr) {
        // IDCANCEL from the dialog manager is Esc: the window closes like
        // through its close box. Posted, so the dialog manager is done first.
        if (LOWORD(wParam) == IDCANCEL) PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    // Edit boxes send their change and focus notifications through the same message; those stop
    // here.
    if (HIWORD(wParam) != BN_CLICKED) return;
    const int index = ControlIndexOfWindow(source);
    if (index < 0 || state.layout == nullptr) return;
    // The notification code alone does not prove a button, since its number has other meanings for
    // other control classes. The layout's kind decides.
    if (state.layout->controls[index].kind != ControlKind::PushButton) return;
    if (state.events.buttonClicked != nullptr) {
        state.events.buttonClicked(state.events.context, static_cast<ControlId>(index));
    }
}

// Keeps the keyboard focus across deactivation, as a dialog box does, and
// starts in the content box.
void OnActivate(HWND window, WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) state.focusBeforeDeactivation = focus;
        return;
    }
    if (HIWORD(wParam) != 0) return;  // minimised
    HWND target = state.focusBeforeDeactivation;
    // IsWindowVisible also looks at the parents, so a control inside the hidden panel is rejected
    // even though its own visible flag is set. The focus then goes to the content box instead of a
    // control the user cannot see.
    if (target == nullptr || !IsWindow(target) || !IsWindowVisible(target) ||
        !IsWindowEnabled(target)) {
        target = state.controls[IndexOf(ControlId::ContentBox)];
    }
    if (target != nullptr) SetFocus(target);
}

void OnDpiChanged(HWND window, int dpi, const RECT& suggested);

// Posted once after the window was shown, for WindowEvents::started.
constexpr UINT kStartedMessage = WM_APP + 1;

LRESULT CALLBACK InstallerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(window, wParam, lParam);
            return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            if (IsEditBox(reinterpret_cast<HWND>(lParam))) {
                return EditBoxColours(reinterpret_cast<HDC>(wParam));
            }
            break;
        case WM_SETCURSOR:
            // Controls ask their parent first; the panel passes the question on.
            if (LOWORD(lParam) == HTCLIENT && WantsHandCursor(reinterpret_cast<HWND>(wParam))) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_ACTIVATE:
            OnActivate(window, wParam);
            return 0;
        case kStartedMessage:
            if (state.events.started != nullptr) state.events.started(state.events.context);
            return 0;
        case WM_DPICHANGED:
            OnDpiChanged(window, LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            if (state.events.closing != nullptr) state.events.closing(state.events.context);
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            if (state.messageLoopStarted && !state.releasing) PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY:
            state.window = nullptr;
            for (HWND& control : state.controls) control = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Labels draw their caption themselves: one line, left, vertically centred,
// black on the button face colour, in the font given by WM_SETFONT.
LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(label, &paint);
            RECT client;
            GetClientRect(label, &client);
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            const int length = GetWindowTextLengthW(label);
            if (length > 0) {
                std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
                const int got = GetWindowTextW(label, text.data(), length + 1);
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, RGB(0, 0, 0));
                auto font = reinterpret_cast<HFONT>(GetWindowLongPtrW(label, GWLP_USERDATA));
                HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
                DrawTextW(dc, text.data(), got, &client, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
                // The font must leave the device context before EndPaint, since a font that is
                // still selected cannot be deleted properly later.
                if (oldFont != nullptr) SelectObject(dc, oldFont);
            }
            EndPaint(label, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills the whole label
        case WM_SETFONT:
            SetWindowLongPtrW(label, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
            if (LOWORD(lParam)) InvalidateRect(label, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return GetWindowLongPtrW(label, GWLP_USERDATA);
        case WM_SETTEXT: {
            // DefWindowProcW stores the new caption, so it must run before the repaint is
            // requested. It does not redraw the client area, which is why the label invalidates
            // itself.
            const LRESULT result = DefWindowProcW(label, message, wParam, lParam);
            InvalidateRect(label, nullptr, TRUE);
            return result;
        }
        default:
            break;
    }
    return DefWindowProcW(label, message, wParam, lParam);
}

// The directory panel: a plain container that hands its children's
// notifications and colour questions to the window.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSCROLLBAR: {
            HWND parent = GetParent(panel);
            // The result goes back to the control, because for the colour messages it is the
            // brush. Without the forwarding, clicks on the panel's buttons would end here and its
            // edit box would lose its white background.
            if (parent != nullptr) return SendMessageW(parent, message, wParam, lParam);
            break;
        }
        default:
            break;
    }
    return DefWindowProcW(panel, message, wParam, lParam);
}

// The cover canvas paints its picture on every paint, clipped to the area
// being painted; a released left button is the window's cover event.
LRESULT CALLBACK CanvasProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(canvas, &paint);
            win32::PaintCoverCanvas(dc, paint.rcPaint);
            EndPaint(canvas, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_LBUTTONUP:
            if (state.events.coverMouseUp != nullptr) state.events.coverMouseUp(state.events.context);
            break;
        default:
            break;
    }
    return DefWindowProcW(canvas, message, wParam, lParam);
}

bool RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    // A class that is already registered counts as success, so the window can be created again in
    // the same process.
    if (GetClassInfoExW(instance, name, &windowClass)) return true;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour given in place of a brush has to be its index plus one, so that index 0
    // differs from a null brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0;
}

bool RegisterClasses(HINSTANCE instance) {
    return RegisterWindowClass(instance, kWindowClass, InstallerWindowProc) &&
           RegisterWindowClass(instance, kLabelClass, LabelProc) &&
           RegisterWindowClass(instance, kPanelClass, PanelProc) &&
           RegisterWindowClass(instance, kCanvasClass, CanvasProc);
}

// ControlFont: height -12 at 96 DPI (scaled for the window's), normal
// weight, default character set and precisions, proof quality. The face is
// the one of DEFAULT_GUI_FONT, the system's default face for dialogs.
// DEFAULT_GUI_FONT when it cannot be made.
void MakeControlFont(int dpi) {
    auto defaultFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW font;
    ZeroMemory(&font, sizeof font);
    LOGFONTW guiFont;
    ZeroMemory(&guiFont, sizeof guiFont);
    if (GetObjectW(defaultFont, sizeof guiFont, &guiFont) == sizeof guiFont) {
        lstrcpynW(font.lfFaceName, guiFont.lfFaceName, LF_FACESIZE);
    }
    font.lfHeight = ScaleToDpi(kControlFontHeight, dpi);
    font.lfWeight = kControlFontWeight;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH;
    HFONT made = CreateFontIndirectW(&font);
    state.controlFont = made != nullptr ? made : defaultFont;
    state.ownsControlFont = made != nullptr;
}

// The content box's and the window's font: DEFAULT_GUI_FONT, which Windows
// makes for the system DPI; on a display of another scale the same font
// made for the window's DPI.
void MakeContentFont(int dpi) {
    auto defaultFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    state.contentFont = defaultFont;
    state.ownsContentFont = false;
    const int systemDpi = win32::SystemDpi();
    LOGFONTW font;
    ZeroMemory(&font, sizeof font);
    if (dpi == systemDpi || GetObjectW(defaultFont, sizeof font, &font) != sizeof font) return;
    font.lfHeight = MulDiv(font.lfHeight, dpi, systemDpi);
    HFONT made = CreateFontIndirectW(&font);
    if (made == nullptr) return;
    state.contentFont = made;
    state.ownsContentFont = true;
}

void DeleteFonts(HFONT controlFont, bool ownsControl, HFONT contentFont, bool ownsContent) {
    if (ownsControl && controlFont != nullptr) DeleteObject(controlFont);
    if (ownsContent && contentFont != nullptr) DeleteObject(contentFont);
}

// The path box is at least one double-byte character plus its edges high.
void GrowToCharacterHeight(HWND edit, HFONT font) {
    HDC dc = GetDC(edit);
    if (dc == nullptr) return;
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE extent = {0, 0};
    const BOOL measured = GetTextExtentPoint32W(dc, L"\x4E2D", 1, &extent);  // a CJK character
    SelectObject(dc, oldFont);
    ReleaseDC(edit, dc);
    if (!measured) return;
    const int minimum = extent.cy + 2 * win32::SystemMetricForDpi(SM_CYEDGE, state.dpi);
    RECT bounds;
    GetWindowRect(edit, &bounds);
    const int width = bounds.right - bounds.left;
    if (bounds.bottom - bounds.top < minimum) {
        SetWindowPos(edit, nullptr, 0, 0, width, minimum,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

HFONT FontOf(const ControlLayout& control) {
    return control.usesControlFont ? state.controlFont : state.contentFont;
}

HWND CreateControl(const ControlLayout& control, const Rect& place, HINSTANCE instance) {
    const std::wstring text = GbkToWide(control.initialText != nullptr ? control.initialText : "");
    const DWORD tabStop = control.tabStop ? WS_TABSTOP : 0;
    const wchar_t* className = nullptr;
    DWORD style = kChildStyle | tabStop;
    DWORD exStyle = 0;
    switch (control.kind) {
        case ControlKind::Hyperlink:
        case ControlKind::Component:
            return nullptr;  // no screen presence
        case ControlKind::ProgressBar:
            className = PROGRESS_CLASSW;
            exStyle = WS_EX_STATICEDGE;
            break;
        case ControlKind::Label:
            className = kLabelClass;
            break;
        case ControlKind::PushButton:
            className = L"BUTTON";
            style |= BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
            break;
        case ControlKind::SingleLineEdit:
            className = L"EDIT";
            exStyle = WS_EX_CLIENTEDGE;
            style |= ES_LEFT | ES_AUTOHSCROLL;
            break;
        case ControlKind::MultiLineEdit:
            className = L"EDIT";
            exStyle = WS_EX_CLIENTEDGE;
            style |= ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_READONLY |
                     WS_VSCROLL;
            break;
        case ControlKind::Panel:
            className = kPanelClass;
            style |= WS_CLIPCHILDREN;
            exStyle = WS_EX_CONTROLPARENT;  // Tab goes on into its children
            break;
        case ControlKind::Canvas:
            className = kCanvasClass;
            break;
    }
    const int id = kFirstControlId + IndexOf(control.id);
    HWND handle = CreateWindowExW(exStyle, className, text.c_str(), style, place.left, place.top,
                                  place.Width(), place.Height(), state.window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                  nullptr);
    if (handle == nullptr) return nullptr;

    HFONT font = FontOf(control);
    SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    switch (control.kind) {
        case ControlKind::ProgressBar:
            SendMessageW(handle, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
            SendMessageW(handle, PBM_SETPOS, 0, 0);
            break;
        case ControlKind::SingleLineEdit:
            SendMessageW(handle, EM_LIMITTEXT, 0, 0);
            GrowToCharacterHeight(handle, font);
            break;
        case ControlKind::MultiLineEdit:
            SendMessageW(handle, EM_LIMITTEXT, 0, 0);
            break;
        default:
            break;
    }
    return handle;
}

// A control's window rectangle in its container's client coordinates, in
// pixels.
Rect PixelRectOf(HWND control) {
    RECT bounds;
    if (!GetWindowRect(control, &bounds)) return Rect();
    POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
    HWND container = GetParent(control);
    ScreenToClient(container, &corners[0]);
    ScreenToClient(container, &corners[1]);
    return Rect{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The window dragged onto a display of another scale: the size Windows
// suggests, every control where it is at the new DPI, the fonts made for
// it (the old ones deleted once no control uses them), then the creator
// makes its pictures anew.
void OnDpiChanged(HWND window, int dpi, const RECT& suggested) {
    const int before = state.dpi;
    if (dpi <= 0 || dpi == before || state.layout == nullptr) return;
    state.dpi = dpi;
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    const HFONT oldControlFont = state.controlFont, oldContentFont = state.contentFont;
    const bool ownedControlFont = state.ownsControlFont, ownedContentFont = state.ownsContentFont;
    MakeControlFont(dpi);
    MakeContentFont(dpi);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(state.contentFont), FALSE);
    for (int i = 0; i < kControlCount; ++i) {
        HWND control = state.controls[i];
        if (control == nullptr) continue;
        const ControlLayout& layout = state.layout->controls[i];
        Rect place = RescaledRect(PixelRectOf(control), before, dpi);
        // The path box grows anew from its own height for the new font.
        if (layout.kind == ControlKind::SingleLineEdit) place.bottom = place.top + ScaleToDpi(layout.height, dpi);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(layout)), FALSE);
        MoveWindow(control, place.left, place.top, place.Width(), place.Height(), TRUE);
        if (layout.kind == ControlKind::SingleLineEdit) GrowToCharacterHeight(control, FontOf(layout));
    }
    DeleteFonts(oldControlFont, ownedControlFont, oldContentFont, ownedContentFont);
    InvalidateRect(window, nullptr, TRUE);
    if (state.events.dpiChanged != nullptr) state.events.dpiChanged(state.events.context);
}

}  // namespace

namespace win32 {

HWND InstallerWindowHandle() { return state.window; }

HWND ControlHandle(ControlId control) { return WindowOf(control); }

bool IsInstallerPushButton(HWND window) {
    const int index = ControlIndexOfWindow(window);
    return index >= 0 && state.layout != nullptr &&
           state.layout->controls[index].kind == ControlKind::PushButton;
}

void MarkMessageLoopStarted() { state.messageLoopStarted = true; }

}  // namespace win32

bool CreateInstallerWindow(const WindowLayout& layout, const WindowEvents& events) {
    // The progress bar's class, before any control is made.
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&classes);
    state.layout = &layout;
    state.events = events;
    for (bool& enabled : state.enabledWithoutWindow) enabled = true;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterClasses(instance)) return false;

    // Made for the system DPI first, then for the DPI of the display it
    // came up on where Windows has one per display. Centred on the primary
    // screen; the division truncates toward zero.
    int dpi = win32::SystemDpi();
    ScaledWindowLayout scaled = ScaleWindowLayout(layout, dpi);
    int width = scaled.outerWidth;
    int height = scaled.outerHeight;
    int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    state.window = CreateWindowExW(0, kWindowClass, L"", kWindowStyle, left, top, width, height,
                                   nullptr, nullptr, instance, nullptr);
    if (state.window == nullptr) return false;
    const int windowDpi = win32::DpiOfWindow(state.window);
    const bool otherDpi = windowDpi != dpi;
    if (otherDpi) {
        dpi = windowDpi;
        scaled = ScaleWindowLayout(layout, dpi);
        width = scaled.outerWidth;
        height = scaled.outerHeight;
        left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    state.dpi = dpi;
    RECT bounds;
    GetWindowRect(state.window, &bounds);
    if (otherDpi || bounds.right - bounds.left != width || bounds.bottom - bounds.top != height) {
        MoveWindow(state.window, left, top, width, height, FALSE);
    }
    win32::SetDefaultWindowIcons(state.window);
    MakeContentFont(dpi);
    SendMessageW(state.window, WM_SETFONT, reinterpret_cast<WPARAM>(state.contentFont), FALSE);

    // Every control starts as a child of the window at its place in the
    // table; the panel's five then move into the panel, at the same numbers
    // in its client area.
    MakeControlFont(dpi);
    for (int i = 0; i < kControlCount; ++i) {
        const ControlLayout& control = layout.controls[i];
        state.controls[i] = CreateControl(control, scaled.controls[i], instance);
        const bool needsWindow =
            control.kind != ControlKind::Hyperlink && control.kind != ControlKind::Component;
        if (needsWindow && state.controls[i] == nullptr) {
            DestroyWindow(state.window);
            return false;
        }
    }
    HWND panel = state.controls[IndexOf(ControlId::DirectoryPanel)];
    for (int i = 0; i < kControlCount; ++i) {
        const ControlLayout& control = layout.controls[i];
        if (control.container != Container::Panel || state.controls[i] == nullptr) continue;
        SetParent(state.controls[i], panel);
        SetWindowPos(state.controls[i], nullptr, scaled.controls[i].left, scaled.controls[i].top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (int i = 0; i < kControlCount; ++i) {
        if (layout.controls[i].shownAtStart && state.controls[i] != nullptr) {
            ShowWindow(state.controls[i], SW_SHOWNA);
        }
    }
    ShowWindow(panel, SW_HIDE);

    // The created event fills the window; a refused package ends the process
    // in it, before the window was ever shown.
    if (state.events.created != nullptr) state.events.created(state.events.context);
    if (state.window == nullptr) return false;
    ShowWindow(state.window, SW_SHOW);
    UpdateWindow(state.window);
    if (state.events.started != nullptr) PostMessageW(state.window, kStartedMessage, 0, 0);
    return true;
}

std::uint32_t InstallerWindowProcessId() {
    DWORD processId = 0;
    if (state.window != nullptr) GetWindowThreadProcessId(state.window, &processId);
    return processId;
}

void ReleaseWindowResources() {
    state.releasing = true;
    if (state.window != nullptr) DestroyWindow(state.window);
    win32::ReleaseWindowIcons();
    win32::ReleaseCoverImage();
    DeleteFonts(state.controlFont, state.ownsControlFont, state.contentFont, state.ownsContentFont);
    state.controlFont = nullptr;
    state.ownsControlFont = false;
    state.contentFont = nullptr;
    state.ownsContentFont = false;
    state.focusBeforeDeactivation = nullptr;
    state.releasing = false;
}

void SetWindowTitle(const Text& title) {
    if (state.window == nullptr) return;
    const std::wstring wide = GbkToWide(title);
    SetWindowTextW(state.window, wide.c_str());
}

void SetControlText(ControlId control, const Text& text) {
    HWND window = WindowOf(control);
    if (window == nullptr) return;
    const std::wstring wide = GbkToWide(text);
    SetWindowTextW(window, wide.c_str());
}

// Returns the text as GBK bytes, empty when the control has no window or no text. The length
// reported first may exceed the real one, so only the count GetWindowTextW returns is converted.
Text ControlText(ControlId control) {
    HWND window = WindowOf(control);
    if (window == nullptr) return Text();
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return Text();
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, buffer.data(), length + 1);
    return got > 0 ? WideToGbk(buffer.data(), static_cast<std::size_t>(got)) : Text();
}

void AppendLogEntry(const Text& line) {
    SetControlText(ControlId::ContentBox, ControlText(ControlId::ContentBox) + line + texts::kLogTerminator);
    // The box follows the newest entry: the caret to the end, scrolled into
    // view (WM_SETTEXT leaves the box at its first line).
    HWND box = WindowOf(ControlId::ContentBox);
    if (box == nullptr) return;
    const LRESULT length = SendMessageW(box, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(length), length);
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

void SetControlVisible(ControlId control, bool visible) {
    HWND window = WindowOf(control);
    if (window != nullptr) ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

// Shown by its own flag: the panel's controls count as shown while the
// hidden panel keeps them out of sight.
bool ControlVisible(ControlId control) {
    HWND window = WindowOf(control);
    return window != nullptr && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

void SetControlEnabled(ControlId control, bool enabled) {
    HWND window = WindowOf(control);
    if (window != nullptr) {
        EnableWindow(window, enabled ? TRUE : FALSE);
    } else if (IsControl(control)) {
        state.enabledWithoutWindow[IndexOf(control)] = enabled;
    }
}

bool ControlEnabled(ControlId control) {
    HWND window = WindowOf(control);
    if (window != nullptr) return IsWindowEnabled(window) != FALSE;
    return IsControl(control) && state.enabledWithoutWindow[IndexOf(control)];
}

// The window's own rectangle is on the screen, in pixels; a control's in
// its container (the window, or the panel for the panel's controls), in
// layout units.
Rect ControlRect(ControlId control) {
    HWND window = WindowOf(control);
    if (window == nullptr) return Rect();
    if (control != ControlId::Window) return UnscaledRect(PixelRectOf(window), state.dpi);
    RECT bounds;
    if (!GetWindowRect(window, &bounds)) return Rect();
    return Rect{bounds.left, bounds.top, bounds.right, bounds.bottom};
}

void MoveControlWindow(ControlId control, const Rect& layoutRect) {
    HWND window = WindowOf(control);
    if (window == nullptr) return;
    const Rect rect = control == ControlId::Window ? layoutRect : ScaledRect(layoutRect, state.dpi);
    MoveWindow(window, rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
}

int WindowDpi() { return state.window != nullptr ? state.dpi : win32::SystemDpi(); }

// The bar's range is 0 to 100, set in CreateControl, so the position is a percentage; the control
// limits values outside it to the nearest end.
void SetProgressBarPosition(int position) {
    HWND bar = WindowOf(ControlId::ProgressBar);
    if (bar != nullptr) SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// COLORREF keeps red in the lowest byte, while the result has red in bits 16 to 23. A face colour
// of red 240, green 241 and blue 242 is 0xF2F1F0 as a COLORREF and is returned as 0xF0F1F2.
std::uint32_t ButtonFaceColor() {
    const COLORREF colour = GetSysColor(COLOR_BTNFACE);
    return (std::uint32_t{GetRValue(colour)} << 16) | (std::uint32_t{GetGValue(colour)} << 8) |
           std::uint32_t{GetBValue(colour)};
}

}  // namespace zipsetup::platform
