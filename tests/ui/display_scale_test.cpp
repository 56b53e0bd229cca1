// The window at display scales: the layout's rectangles (pixels at 96 DPI)
// scaled by DPI / 96, the window made at them, a move to a display of
// another scale, and what crosses the platform boundary staying in layout
// units.
#include "platform/display_scale.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/host/host_events.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "platform/platform.h"
#include "ui/installer_window.h"

namespace zipsetup {
namespace {

// The window's rectangles as laid down for the licence page: left, top,
// width, height in the container's client area.
struct Placed {
    ControlId id;
    int left, top, width, height;
};
const Placed kLicencePage[] = {
    {ControlId::ContentBox, 107, 8, 400, 300},  {ControlId::AcceptButton, 327, 319, 72, 24},
    {ControlId::RejectButton, 431, 319, 72, 24}, {ControlId::DirectoryPanel, 115, 80, 400, 84},
    {ControlId::CoverCanvas, 8, 8, 94, 300},    {ControlId::ProgressBar, 5, 61, 384, 16},
    {ControlId::LabelProgress, 5, 42, 80, 16},  {ControlId::BrowseButton, 320, 18, 72, 24},
    {ControlId::PathBox, 5, 20, 312, 20},       {ControlId::LabelTargetFolder, 5, 2, 80, 16},
};
const int kDpis[] = {96, 120, 144, 192};

int Rounded(int value, int dpi) { return static_cast<int>(std::lround(value * dpi / 96.0)); }

Rect Expected(const Placed& s, int dpi) {
    return Rect{Rounded(s.left, dpi), Rounded(s.top, dpi), Rounded(s.left + s.width, dpi),
                Rounded(s.top + s.height, dpi)};
}

TEST(DisplayScale, TheLayoutAtEachDpiIsItsRectanglesAt96Scaled) {
    for (int dpi : kDpis) {
        const ScaledWindowLayout scaled = ScaleWindowLayout(InstallerWindowLayout(), dpi);
        EXPECT_EQ(scaled.outerWidth, 520 * dpi / 96) << dpi;
        EXPECT_EQ(scaled.outerHeight, Rounded(380, dpi)) << dpi;
        for (const Placed& s : kLicencePage) {
            const Rect r = scaled.controls[static_cast<int>(s.id)];
            EXPECT_EQ(r, Expected(s, dpi)) << dpi << " control " << static_cast<int>(s.id);
            if (dpi == 96) EXPECT_EQ((Rect{s.left, s.top, s.left + s.width, s.top + s.height}), r);
        }
    }
    // Rounded to the nearest pixel, each edge on its own: at 120 DPI the
    // content box's left edge 107 is 133.75, its right edge 507 is 633.75.
    const Rect box = ScaleWindowLayout(InstallerWindowLayout(), 120).controls[static_cast<int>(ControlId::ContentBox)];
    EXPECT_EQ(box, (Rect{134, 10, 634, 385}));
    EXPECT_EQ(ScaleWindowLayout(InstallerWindowLayout(), 144).outerWidth, 780);
    EXPECT_EQ(ScaleWindowLayout(InstallerWindowLayout(), 192).outerHeight, 760);
}

TEST(DisplayScale, PixelsGoBackToTheLayoutUnitsTheyCameFrom) {
    for (int dpi : {96, 108, 120, 144, 168, 192, 288}) {
        for (int value = -50; value <= 1200; ++value) {
            ASSERT_EQ(UnscaleFromDpi(ScaleToDpi(value, dpi), dpi), value) << dpi;
        }
    }
    // A move from 144 to 120 DPI lands where the layout is at 120.
    const Rect at144 = ScaledRect(Rect{107, 8, 507, 308}, 144);
    EXPECT_EQ(RescaledRect(at144, 144, 120), ScaledRect(Rect{107, 8, 507, 308}, 120));
    EXPECT_EQ(LargeIconSize(144), 48);
    EXPECT_EQ(SmallIconSize(144), 24);
    EXPECT_EQ(SmallIconSize(120), 20);
}

class ScaledWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetHostPlatform();
        host::ResetWindowModel();
    }
    void TearDown() override { host::ResetWindowModel(); }
};

TEST_F(ScaledWindowTest, TheWindowIsMadeAtTheDisplaysDpiAndReportsLayoutUnits) {
    for (int dpi : kDpis) {
        SCOPED_TRACE(dpi);
        host::ResetWindowModel();
        host::SetDisplayDpi(dpi);
        ASSERT_TRUE(CreateInstallerWindow(WindowUserEvents()));
        EXPECT_EQ(platform::WindowDpi(), dpi);
        const Rect window = host::WindowControlState(ControlId::Window).rect;
        EXPECT_EQ(window.Width(), 520 * dpi / 96);
        EXPECT_EQ(window.Height(), Rounded(380, dpi));
        for (const Placed& s : kLicencePage) {
            EXPECT_EQ(host::WindowControlState(s.id).rect, Expected(s, dpi)) << static_cast<int>(s.id);
            EXPECT_EQ(ControlLeft(s.id), s.left);
            EXPECT_EQ(ControlHeight(s.id), s.height);
        }
        // The installation page moves in layout units, shown scaled.
        ShowInstallationPage("Title", "Text");
        EXPECT_EQ(host::WindowControlState(ControlId::ContentBox).rect,
                  Expected({ControlId::ContentBox, 107, 8, 400, 216}, dpi));
        EXPECT_EQ(host::WindowControlState(ControlId::DirectoryPanel).rect,
                  Expected({ControlId::DirectoryPanel, 107, 224, 400, 84}, dpi));
        EXPECT_EQ(ControlHeight(ControlId::ContentBox), 216);
    }
}

TEST_F(ScaledWindowTest, AMoveToADisplayOfAnotherScaleLaysTheWindowOutAgain) {
    host::SetDisplayDpi(96);
    host::QueueUserAction({host::UserActionKind::Click, ControlId::AcceptButton});
    host::QueueUserAction({host::UserActionKind::DpiChange, ControlId::Window, Text(), 144});
    host::QueueUserAction({host::UserActionKind::Close});
    WindowUserEvents events;
    events.acceptClicked = [](void*) { ShowInstallationPage("Title", "Text"); };
    ASSERT_TRUE(CreateInstallerWindow(events));
    std::vector<Rect> contentBoxes;
    host::SetEventSink([&contentBoxes](const host::HostEvent& event) {
        if (event.event == "dpi-changed")
            contentBoxes.push_back(host::WindowControlState(ControlId::ContentBox).rect);
    });
    platform::RunMessageLoop();
    host::SetEventSink(nullptr);
    ASSERT_EQ(contentBoxes.size(), 1u);
    // The installation page's content box, as it is at 144 DPI.
    EXPECT_EQ(contentBoxes[0], (Rect{161, 12, 761, 336}));
    EXPECT_EQ(host::WindowControlState(ControlId::Window).rect.Width(), 780);
    EXPECT_EQ(host::WindowControlState(ControlId::Window).rect.Height(), 570);
    EXPECT_EQ(host::WindowControlState(ControlId::BrowseButton).rect, (Rect{480, 27, 588, 63}));
    EXPECT_EQ(platform::WindowDpi(), 144);
}

}  // namespace
}  // namespace zipsetup
