// The window alone, over the headless window model: its reports and its
// control operations (what the reports do is the app's, tested there).
#include "ui/installer_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/gbk_texts.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "platform/platform.h"

namespace zipsetup {
namespace {

using host::UserAction;
using host::UserActionKind;

// The names of the reports, in order, kept where the context points.
using Reports = std::vector<std::string>;

// The lambdas capture nothing and find the list only through the context pointer, so the list must
// live until the message loop has ended. The "started" report is left unset unless asked for,
// which lets a test see the window with and without it.
WindowUserEvents Recording(Reports* reports, bool withStarted) {
    WindowUserEvents events;
    events.context = reports;
    events.created = [](void* c) { static_cast<Reports*>(c)->push_back("created"); };
    events.acceptClicked = [](void* c) { static_cast<Reports*>(c)->push_back("accept"); };
    events.rejectClicked = [](void* c) { static_cast<Reports*>(c)->push_back("reject"); };
    events.browseClicked = [](void* c) { static_cast<Reports*>(c)->push_back("browse"); };
    events.coverClicked = [](void* c) { static_cast<Reports*>(c)->push_back("cover"); };
    events.closing = [](void* c) { static_cast<Reports*>(c)->push_back("closing"); };
    if (withStarted) events.started = [](void* c) { static_cast<Reports*>(c)->push_back("started"); };
    return events;
}

// Each case lists the user's actions and the exact reports they must cause, in order. Cancelling
// the folder dialog and answering it both give just "browse", while typing in the path box gives
// no report.
TEST(InstallerWindowTest, EachUserActionReachesItsReportWithTheCreatorsContext) {
    struct Case {
        const char* what;
        bool withStarted;
        std::vector<UserAction> actions;
        Reports expected;
    };
    const UserAction click{UserActionKind::Click, ControlId::AcceptButton};
    const Case cases[] = {
        {"buttons by control", false, {click, {UserActionKind::Click, ControlId::RejectButton}},
         {"created", "accept", "reject", "closing"}},
        {"a browse answer is a click on browse", false,
         {{UserActionKind::BrowseCancel}, {UserActionKind::BrowseAnswer, ControlId::Window, "C:\\X"}},
         {"created", "browse", "browse", "closing"}},
        {"cover and close", false, {{UserActionKind::CoverClick}, {UserActionKind::Close}, click},
         {"created", "cover", "closing"}},
        {"started comes first when asked for", true, {click}, {"created", "started", "accept", "closing"}},
        {"the path box's text is no report", false, {{UserActionKind::SetPathText, ControlId::PathBox, "D:\\"}},
         {"created", "closing"}},
    };
    // The model is reset for each case, so no queued action or window state reaches the next one.
    // The actions are queued before the window exists and are played once the message loop runs.
    for (const Case& c : cases) {
        host::ResetHostPlatform();
        host::ResetWindowModel();
        Reports reports;
        for (const UserAction& action : c.actions) host::QueueUserAction(action);
        ASSERT_TRUE(CreateInstallerWindow(Recording(&reports, c.withStarted))) << c.what;
        // Returns even where no Close was queued: the window then closes when the actions run out,
        // which is why each expected list ends in "closing". After a queued Close the remaining
        // click is dropped.
        platform::RunMessageLoop();
        EXPECT_EQ(reports, c.expected) << c.what;
    }
}

// The corners are absolute, as left, top, right, bottom. The box's full height of 300 runs from 8
// to 308; it keeps 216 down to 224, and the panel takes the other 84 from exactly there, so the
// two neither overlap nor leave a gap.
TEST(InstallerWindowTest, TheInstallationPageGivesTheContentBoxsLowerPartToThePanel) {
    host::ResetWindowModel();
    // No reports are set, so this also shows that a window can be made and a page shown without
    // them.
    ASSERT_TRUE(CreateInstallerWindow(WindowUserEvents()));
    ShowInstallationPage("Title", "Text");
    EXPECT_EQ(host::WindowControlState(ControlId::ContentBox).rect, (Rect{107, 8, 507, 224}));
    EXPECT_TRUE(host::WindowControlState(ControlId::DirectoryPanel).visible);
    EXPECT_EQ(host::WindowControlState(ControlId::DirectoryPanel).rect, (Rect{107, 224, 507, 308}));
    EXPECT_EQ(ButtonCaption(ControlId::AcceptButton), texts::kCaptionInstall);
    EXPECT_EQ(ButtonCaption(ControlId::RejectButton), texts::kCaptionCancel);
    EXPECT_EQ(host::WindowControlState(ControlId::ContentBox).text, "Text");
}

TEST(InstallerWindowTest, ProgressPositionIsClampedToTheBarsRange) {
    // The range is 0 to 100, both ends included. The two large values catch a position cut to 16
    // bits before it is clamped: 40000 would turn into -25536 and show 0, and -40000 into 25536
    // and show 100.
    const std::pair<int, int> cases[] = {{0, 0}, {57, 57}, {100, 100}, {150, 100}, {-5, 0}, {40000, 100}, {-40000, 0}};
    for (const auto& [written, shown] : cases) {
        SetProgressPosition(written);
        EXPECT_EQ(host::ProgressBarPosition(), shown) << written;
    }
}

TEST(InstallerWindowTest, MoveControlChangesOnlyWhatIsGiven) {
    host::ResetWindowModel();
    platform::WindowEvents none;
    // Goes to the platform layer directly, as only the controls of the layout are needed and no
    // reports.
    platform::CreateInstallerWindow(InstallerWindowLayout(), none);
    struct Case {
        // An empty value keeps what the control has. For width and height, -1 does the same.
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
        // Puts the box back to its start, so the cases don't build on one another and can be
        // reordered.
        platform::MoveControlWindow(ControlId::ContentBox, Rect{107, 8, 507, 308});
        MoveControl(ControlId::ContentBox, c.left, c.top, c.width, c.height);
        EXPECT_EQ(host::WindowControlState(ControlId::ContentBox).rect, c.expected);
    }
}

}  // namespace
}  // namespace zipsetup
