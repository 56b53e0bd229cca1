/*
 * Converts lengths and rectangles between 96 DPI layout units and a display's pixels with one
 * rounded multiply and divide. Rectangles go edge by edge through the same two conversions, and a
 * whole window layout is scaled from the controls' left, top, width and height turned into edges.
 * A DPI of zero or less leaves values unchanged, which also keeps the divisor positive.
 */
#include "platform/display_scale.h"

#include <cstdint>

namespace zipsetup {
namespace {

// a * b / c rounded to nearest, halves away from zero; c > 0.
int MulDivRounded(int a, int b, int c) {
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    // Half the divisor is added to the magnitude: 15 at 144 DPI gives (2160 + 48) / 96 = 23, and
    // -15 gives -23.
    const std::int64_t magnitude = (product < 0 ? -product : product) + c / 2;
    const std::int64_t quotient = magnitude / c;
    return static_cast<int>(product < 0 ? -quotient : quotient);
}

}  // namespace

int ScaleToDpi(int value, int dpi) {
    if (dpi <= 0 || dpi == kLayoutDpi) return value;
    return MulDivRounded(value, dpi, kLayoutDpi);
}

int UnscaleFromDpi(int pixels, int dpi) {
    if (dpi <= 0 || dpi == kLayoutDpi) return pixels;
    return MulDivRounded(pixels, kLayoutDpi, dpi);
}

Rect ScaledRect(const Rect& r, int dpi) {
    return Rect{ScaleToDpi(r.left, dpi), ScaleToDpi(r.top, dpi), ScaleToDpi(r.right, dpi),
                ScaleToDpi(r.bottom, dpi)};
}

Rect UnscaledRect(const Rect& r, int dpi) {
    return Rect{UnscaleFromDpi(r.left, dpi), UnscaleFromDpi(r.top, dpi), UnscaleFromDpi(r.right, dpi),
                UnscaleFromDpi(r.bottom, dpi)};
}

Rect RescaledRect(const Rect& pixels, int fromDpi, int toDpi) {
    if (fromDpi == toDpi) return pixels;
    // Going through layout units drops earlier rounding: 23 pixels at 144 DPI become 15, then 30
    // at 192 DPI, where direct scaling would give 31.
    return ScaledRect(UnscaledRect(pixels, fromDpi), toDpi);
}

Rect LayoutRectOf(const ControlLayout& c) { return Rect{c.left, c.top, c.left + c.width, c.top + c.height}; }

ScaledWindowLayout ScaleWindowLayout(const WindowLayout& layout, int dpi) {
    ScaledWindowLayout scaled;
    scaled.outerWidth = ScaleToDpi(layout.outerWidth, dpi);
    scaled.outerHeight = ScaleToDpi(layout.outerHeight, dpi);
    for (int i = 0; i < kControlCount; ++i) scaled.controls[i] = ScaledRect(LayoutRectOf(layout.controls[i]), dpi);
    return scaled;
}

int LargeIconSize(int dpi) { return ScaleToDpi(32, dpi); }
int SmallIconSize(int dpi) { return ScaleToDpi(16, dpi); }

}  // namespace zipsetup
