// The installer window's layout: the window and its twelve controls as they
// are when created. Pure data: the window logic in ui/ hands it to the
// platform layer, whose two implementations build the window from it, so it
// lives here, below both.
#pragma once

#include <cstdint>

namespace zipsetup {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
    bool operator!=(const Rect& other) const { return !(*this == other); }
};

// The controls in creation order, then the window itself.
enum class ControlId : int {
    Hyperlink = 0,      // 超级链接框1: never shown; pages open through OpenWebPage
    ZipComponent,       // ZIP压缩: extraction component, no screen presence
    ProgressBar,        // 进度条1
    LabelProgress,      // 标签2
    BrowseButton,       // 按钮浏览
    PathBox,            // 编辑框路径
    LabelTargetFolder,  // 标签1
    DirectoryPanel,     // 图片框选择目录
    CoverCanvas,        // 画板版权图片
    RejectButton,       // 按钮拒绝
    AcceptButton,       // 按钮接受
    ContentBox,         // 编辑框显示内容
    Window,             // InstallerWindow itself
};
constexpr int kControlCount = 12;

enum class ControlKind {
    Hyperlink,
    Component,
    ProgressBar,
    Label,
    PushButton,
    SingleLineEdit,
    MultiLineEdit,
    Panel,
    Canvas,
};

enum class Container { Window, Panel };

struct ControlLayout {
    ControlId id;
    const char* name;  // the control's own name, GBK
    ControlKind kind;
    Container container;
    int left, top, width, height;
    bool shownAtStart;
    bool tabStop;
    const char* initialText;  // GBK; empty for none
    int tabOrder;
    bool handCursor;
    bool usesControlFont;  // ControlFont, else DEFAULT_GUI_FONT
};

struct WindowLayout {
    int outerWidth;
    int outerHeight;
    const ControlLayout* controls;  // kControlCount entries, creation order
};

// The installer window as built into this program.
const WindowLayout& InstallerWindowLayout();
const ControlLayout& LayoutOf(ControlId id);

// ControlFont: a LOGFONTA of height -12, weight 400, no face name.
constexpr int kControlFontHeight = -12;
constexpr int kControlFontWeight = 400;

}  // namespace zipsetup
