// The window's control operations over the headless window model.
#include "ui/installer_window.h"

#include <gtest/gtest.h>

#include "platform/host/host_window.h"
#include "platform/platform.h"
#include "tests/support/installer_run.h"

namespace zipsetup {
namespace {

TEST(InstallerWindowTest, ProgressPositionIsClampedToTheBarsRange) {
    const std::pair<int, int> cases[] = {{0, 0}, {57, 57}, {100, 100}, {150, 100}, {-5, 0}, {40000, 100}, {-40000, 0}};
    for (const auto& [written, shown] : cases) {
        SetProgressPosition(written);
        EXPECT_EQ(host::ProgressBarPosition(), shown) << written;
    }
}

TEST(InstallerWindowTest, MoveControlChangesOnlyWhatIsGiven) {
    testing::InstallerRun run;  // a fresh window model
    platform::WindowEvents none;
    platform::CreateInstallerWindow(InstallerWindowLayout(), none);
    struct Case {
        std::optional<int> left, top, width, height;
        Rect expected;
    };
    // The content box starts at 107, 8, 400 x 300.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, 216, {107, 8, 507, 224}},
        {10, std::nullopt, std::nullopt, std::nullopt, {10, 8, 410, 308}},
        {std::nullopt, 20, -1, -1, {107, 20, 507, 320}},
        {1, 2, 3, 4, {1, 2, 4, 6}},
    };
    for (const auto& c : cases) {
        platform::MoveControlWindow(ControlId::ContentBox, Rect{107, 8, 507, 308});
        MoveControl(ControlId::ContentBox, c.left, c.top, c.width, c.height);
        EXPECT_EQ(host::WindowControlState(ControlId::ContentBox).rect, c.expected);
    }
}

}  // namespace
}  // namespace zipsetup
