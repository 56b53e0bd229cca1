// The installer window at a display scale: its layout is given in pixels at
// 96 DPI, and a window on a display of another DPI takes every number
// multiplied by DPI / 96. Pure arithmetic, shared by both platform
// implementations and the window logic, so it lives here, below all three.
#pragma once

#include "platform/window_layout.h"

namespace zipsetup {

// The DPI at which the layout's numbers are pixels.
constexpr int kLayoutDpi = 96;

// value * dpi / 96, rounded to the nearest pixel (halves away from zero, as
// MulDiv does). At 96 DPI the value itself.
int ScaleToDpi(int value, int dpi);
// The inverse, pixels at `dpi` back into layout units, rounded the same
// way. For every DPI of 96 or more it gives back exactly the value that
// ScaleToDpi scaled.
int UnscaleFromDpi(int pixels, int dpi);

// Each edge scaled on its own, so controls that touch at 96 DPI still touch.
Rect ScaledRect(const Rect& layoutRect, int dpi);
Rect UnscaledRect(const Rect& pixels, int dpi);
// A rectangle in pixels at `fromDpi` as it is at `toDpi` (the window moved
// to a display of another scale).
Rect RescaledRect(const Rect& pixels, int fromDpi, int toDpi);

// A control's place in the layout, as a rectangle in its container.
Rect LayoutRectOf(const ControlLayout& control);

// The window at one DPI: its outer size and each control's rectangle in
// its container's client coordinates, in pixels.
struct ScaledWindowLayout {
    int outerWidth = 0;
    int outerHeight = 0;
    Rect controls[kControlCount];
};
ScaledWindowLayout ScaleWindowLayout(const WindowLayout& layout, int dpi);

// The window's icon sizes at a DPI: 32 and 16 pixels at 96 DPI.
int LargeIconSize(int dpi);
int SmallIconSize(int dpi);

}  // namespace zipsetup
