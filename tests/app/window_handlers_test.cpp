// The window's pages and handlers, driven through the headless window model.
#include "app/window_handlers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/installer_state.h"
#include "common/gbk_texts.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "tests/support/installer_run.h"

namespace zipsetup {
namespace {

using host::UserActionKind;
using host::WindowControlState;
using testing::InstallerRun;
using testing::MakePackage;
using testing::TestPackage;

// Plays queued user actions against the window model and compares the controls, the log and the
// recorded events with what is expected. A test gives the run a package built from the texts here,
// queues clicks and path entries, and calls Run, which works through them. The same AcceptButton
// serves twice: the first click accepts the licence, the second starts the installation, so a path
// is entered or browsed for after the first. Control states are read once Run has returned.
TestPackage Texts() {
    TestPackage p;
    p.licenseTitle = "LicenceTitle";
    p.licenseText = "LicenceText";
    p.setupTitle = "SetupTitle";
    p.setupText = "SetupText";
    p.errorPageUrl = "https://example.invalid/help";
    return p;
}

// Each title event replaces the one before, so the page shown at the end counts; the result is
// empty if no title was set.
std::string LastTitle(const InstallerRun& run) {
    std::string title;
    for (const auto& e : run.Events())
        if (e.event == "title") title = *e.Text("text");
    return title;
}

TEST(WindowHandlersTest, PageStates) {
    using namespace texts;
    struct Case {
        const char* what;
        std::vector<host::UserAction> actions;
        Rect contentBox;
        bool panelShown;
        Rect panel;
        Text accept, reject;
        bool acceptEnabled;
        std::string title;
    };
    // Left, top, right, bottom. When shown, the panel takes over the lower 84 units of the box:
    // the box ends at 224 instead of 308, and the panel fills 224 to 308. Hidden, it has the same
    // size, 400 by 84, but another place.
    const Rect licenceBox{107, 8, 507, 308}, installBox{107, 8, 507, 224};
    const Rect hiddenPanel{115, 80, 515, 164}, shownPanel{107, 224, 507, 308};
    const host::UserAction accept{UserActionKind::Click, ControlId::AcceptButton};
    // The test makes no such folder, and the accept queued after this entry starts an installation
    // that fails.
    const host::UserAction missingPath{UserActionKind::SetPathText, ControlId::PathBox, "D:\\missing\\dir"};
    // A failure leaves the accept button disabled, so the last two cases expect the same state
    // although one of them clicks once more.
    const Case cases[] = {
        {"licence page", {}, licenceBox, false, hiddenPanel, kCaptionAccept, kCaptionReject, true, "LicenceTitle"},
        {"installation page", {accept}, installBox, true, shownPanel, kCaptionInstall, kCaptionCancel, true,
         "SetupTitle"},
        {"failed", {accept, missingPath, accept}, installBox, true, shownPanel, kCaptionInstall, kCaptionCancel,
         false, "SetupTitle"},
        {"a third click after a failure does nothing", {accept, missingPath, accept, accept}, installBox, true,
         shownPanel, kCaptionInstall, kCaptionCancel, false, "SetupTitle"},
    };
    for (const auto& c : cases) {
        InstallerRun run;
        run.SetPackage(MakePackage(Texts()));
        for (const auto& a : c.actions) run.Queue(a.kind, a.control, a.text);
        EXPECT_EQ(run.Run(), 0) << c.what;
        EXPECT_EQ(WindowControlState(ControlId::ContentBox).rect, c.contentBox) << c.what;
        EXPECT_EQ(WindowControlState(ControlId::DirectoryPanel).visible, c.panelShown) << c.what;
        EXPECT_EQ(WindowControlState(ControlId::DirectoryPanel).rect, c.panel) << c.what;
        EXPECT_EQ(WindowControlState(ControlId::AcceptButton).text, c.accept) << c.what;
        EXPECT_EQ(WindowControlState(ControlId::RejectButton).text, c.reject) << c.what;
        EXPECT_EQ(WindowControlState(ControlId::AcceptButton).enabled, c.acceptEnabled) << c.what;
        EXPECT_EQ(LastTitle(run), c.title) << c.what;
    }
}

TEST(WindowHandlersTest, AFailedInstallationLeavesTheExactLog) {
    InstallerRun run;
    run.SetPackage(MakePackage(Texts()));
    run.Queue(UserActionKind::Click, ControlId::AcceptButton);
    run.Queue(UserActionKind::SetPathText, ControlId::PathBox, "D:\\missing\\dir");
    run.Queue(UserActionKind::Click, ControlId::AcceptButton);
    EXPECT_EQ(run.Run(), 0);
    using namespace texts;
    const Text t = kLogTerminator;
    // The terminator follows each text except kLogTailRunAsAdmin, so the package's address ends
    // that same entry.
    EXPECT_EQ(WindowControlState(ControlId::ContentBox).text,
              Text(kLogPreparing) + t + kLogArchiveWriteFailed + t + kLogTailNoRights + t + kLogTailRunAsAdmin +
                  "https://example.invalid/help" + t + kLogTailCancel + t);
    EXPECT_EQ(installerState.installSucceeded, 0);
    // No queued action asks for this page: the failed installation opens it by itself.
    const auto* page = run.Find("open-url");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page->Text("url"), "https://example.invalid/help");
}

TEST(WindowHandlersTest, ASuccessfulInstallationFinishesAndEnds) {
    InstallerRun run;
    TestPackage package = Texts();
    package.runAfterInstall = "Foo\\readme.txt";  // also the shortcut's target
    run.SetPackage(MakePackage(package));
    run.Queue(UserActionKind::Click, ControlId::AcceptButton);
    run.Queue(UserActionKind::SetPathText, ControlId::PathBox, "C:\\Apps");
    // Run plays the queue later, so the target folder is there by the time of the second click.
    std::filesystem::create_directories(run.Root() + "/Apps");
    run.Queue(UserActionKind::Click, ControlId::AcceptButton);
    EXPECT_EQ(run.Run(), 0);
    // The progress bar went 0 (after the folder), 50 (after the file), 100.
    std::vector<std::int64_t> progress;
    for (const auto& e : run.Events())
        if (e.event == "progress") progress.push_back(*e.Number("percent"));
    // The whole list is compared, so a step too many or too few fails as well. The outer
    // parentheses keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(progress, (std::vector<std::int64_t>{0, 50, 100}));
    EXPECT_TRUE(std::filesystem::exists(run.Root() + "/Apps/Foo/readme.txt"));
    const auto names = run.EventNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "hidden"), names.end());
    EXPECT_NE(run.Find("shortcut"), nullptr);
    EXPECT_NE(run.Find("run"), nullptr);
    // No closing action was queued: the program ends by itself, and nothing is recorded after the
    // exit.
    EXPECT_EQ(names.back(), "exit");
}

TEST(WindowHandlersTest, BrowseFillsThePathBoxOnlyWhenAFolderIsChosen) {
    struct Case {
        const char* what;
        std::vector<host::UserAction> actions;
        Text expected;
    };
    // The first case shows that the box starts out with C:\, the second that cancelling keeps what
    // is there instead of putting that back. A chosen drive root keeps its backslash.
    const Case cases[] = {
        {"cancelled", {{UserActionKind::BrowseCancel}}, "C:\\"},
        {"cancelled after the box was emptied",
         {{UserActionKind::SetPathText, ControlId::PathBox, ""}, {UserActionKind::BrowseCancel}}, ""},
        {"a folder", {{UserActionKind::BrowseAnswer, ControlId::Window, "C:\\Program Files"}}, "C:\\Program Files"},
        {"a drive root", {{UserActionKind::BrowseAnswer, ControlId::Window, "D:\\"}}, "D:\\"},
    };
    for (const auto& c : cases) {
        InstallerRun run;
        run.SetPackage(MakePackage(Texts()));
        run.Queue(UserActionKind::Click, ControlId::AcceptButton);
        for (const auto& a : c.actions) run.Queue(a.kind, a.control, a.text);
        EXPECT_EQ(run.Run(), 0) << c.what;
        EXPECT_EQ(WindowControlState(ControlId::PathBox).text, c.expected) << c.what;
        const auto* browse = run.Find("browse");
        ASSERT_NE(browse, nullptr) << c.what;
        // The event holds UTF-8 while the text table holds GBK.
        EXPECT_EQ(*browse->Text("title"), GbkToUtf8(texts::kBrowseTitle)) << c.what;
    }
}

TEST(WindowHandlersTest, TheFolderDialogOpensAtTheNearestFolderOfThePathBox) {
    struct Case {
        const char* what;
        Text path;
        std::string start;
    };
    const Case cases[] = {
        {"an existing folder", "C:\\Apps", "C:\\Apps"},
        {"its trailing backslash dropped", "C:\\Apps\\", "C:\\Apps"},
        {"a folder still to be made", "C:\\Apps\\New\\Sub", "C:\\Apps"},
        {"a drive's root", "C:\\Missing", "C:\\"},
        {"a drive that is not there", "Q:\\Apps", ""},
        {"an empty box", "", ""},
    };
    for (const auto& c : cases) {
        InstallerRun run;
        run.SetPackage(MakePackage(Texts()));
        std::filesystem::create_directories(run.Root() + "/Apps");
        run.Queue(UserActionKind::Click, ControlId::AcceptButton);
        run.Queue(UserActionKind::SetPathText, ControlId::PathBox, c.path);
        run.Queue(UserActionKind::BrowseCancel);
        EXPECT_EQ(run.Run(), 0) << c.what;
        const auto* browse = run.Find("browse");
        ASSERT_NE(browse, nullptr) << c.what;
        EXPECT_EQ(*browse->Text("start"), c.start) << c.what;
    }
}

TEST(WindowHandlersTest, TheBrowseButtonIsDisabledOnceTheInstallationRuns) {
    InstallerRun run;
    run.SetPackage(MakePackage(Texts()));
    run.Queue(UserActionKind::Click, ControlId::AcceptButton);
    run.Queue(UserActionKind::SetPathText, ControlId::PathBox, "D:\\missing\\dir");
    run.Queue(UserActionKind::Click, ControlId::AcceptButton);
    // Handled inside the installation's wait, and after its failure.
    run.Queue(UserActionKind::BrowseAnswer, ControlId::Window, "C:\\Elsewhere");
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(WindowControlState(ControlId::BrowseButton).enabled);
    EXPECT_EQ(run.Find("browse"), nullptr);
    EXPECT_EQ(WindowControlState(ControlId::PathBox).text, "D:\\missing\\dir");
}

// After an installation that went through, a box tells when the program
// was to start and was not, with the log's line that says why; none when
// it started or the package names none, and none in a /P run.
TEST(WindowHandlersTest, ABoxSaysWhenTheProgramWasNotStarted) {
    struct Case {
        const char* what;
        Text arguments;
        Text runAfterInstall;
        bool elevatedWithoutShell;
        std::string reason;  // empty: no box
    };
    const Case cases[] = {
        {"started", "", "Foo\\readme.txt", false, ""},
        {"not there", "", "Foo\\missing.exe", false, u8"未启动软件主程序：无法启动 C:\\Apps\\Foo\\missing.exe"},
        {"elevated, no desktop user", "", "Foo\\readme.txt", true,
         u8"未启动软件主程序：无法以当前桌面用户的身份启动（安装程序以管理员身份运行）。"},
        {"no program in the package: nothing went wrong", "", "", false, ""},
        {"a /P run tells nobody", "/P /D=C:\\Apps", "Foo\\missing.exe", false, ""},
    };
    for (const auto& c : cases) {
        InstallerRun run;
        TestPackage package = Texts();
        package.runAfterInstall = c.runAfterInstall;
        package.shortcutSpec = "Foo\\readme.txt";
        run.SetPackage(MakePackage(package));
        std::filesystem::create_directories(run.Root() + "/Apps");
        host::SetCommandLineArguments(c.arguments);
        if (c.elevatedWithoutShell) {
            host::SetElevated(true);
            host::SetShellWindowAvailable(false);
        }
        if (c.arguments.empty()) {
            run.Queue(UserActionKind::Click, ControlId::AcceptButton);
            run.Queue(UserActionKind::SetPathText, ControlId::PathBox, "C:\\Apps");
            run.Queue(UserActionKind::Click, ControlId::AcceptButton);
        }
        run.Run();
        EXPECT_TRUE(std::filesystem::exists(run.Root() + "/Apps/Foo/readme.txt")) << c.what;
        std::vector<std::string> boxes;
        for (const auto& e : run.Events())
            if (e.event == "messagebox") boxes.push_back(*e.Text("text"));
        if (c.reason.empty()) {
            EXPECT_TRUE(boxes.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0], std::string(u8"安装成功！\r\n\r\n") + c.reason) << c.what;
        // The box comes after the window was hidden, before the end.
        const auto names = run.EventNames();
        const auto hidden = std::find(names.begin(), names.end(), "hidden");
        const auto box = std::find(names.begin(), names.end(), "messagebox");
        EXPECT_LT(hidden, box) << c.what;
        EXPECT_EQ(names.back(), "exit") << c.what;
    }
}

TEST(WindowHandlersTest, ACoverClickOpensThePackagesCoverUrlOrNothing) {
    struct Case {
        const char* coverUrl;
        int opened;
    };
    for (const Case& c : {Case{"https://publisher.example/", 2}, Case{"", 0}}) {
        InstallerRun run;
        TestPackage package = Texts();
        package.coverUrl = c.coverUrl;
        run.SetPackage(MakePackage(package));
        run.Queue(UserActionKind::CoverClick);
        run.Queue(UserActionKind::CoverClick);
        EXPECT_EQ(run.Run(), 0);
        // A failed installation records open-url as well; none is started here, so what is counted
        // comes from the cover clicks.
        int opened = 0;
        for (const auto& e : run.Events())
            if (e.event == "open-url") {
                EXPECT_EQ(*e.Text("url"), c.coverUrl);
                ++opened;
            }
        EXPECT_EQ(opened, c.opened) << c.coverUrl;
    }
}

}  // namespace
}  // namespace zipsetup
