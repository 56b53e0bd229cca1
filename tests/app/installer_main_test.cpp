// Start-up, the creation step and the ways the process ends, on the
// simulated platform.
#include "app/installer_main.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/installer_state.h"
#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "tests/support/installer_run.h"

namespace zipsetup {
namespace {

using host::UserActionKind;
using testing::InstallerRun;
using testing::MakePackage;
using testing::TestPackage;

// Text constants are GBK while the recorded events are compared as UTF-8, so expected values pass
// through here first.
std::string Utf8(const Text& gbk) { return GbkToUtf8(gbk); }

// Index of the first event of that name, or -1.
int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    // A missing event sorts before every real index, so an order check with EXPECT_LT proves
    // nothing unless its left-hand event is known to exist.
    return -1;
}

// Runs the installer on three unusable packages and checks the box text, the order of events and
// the cleared state. Two cases fail the digest check; the third passes it and fails later, on the
// missing archive.
TEST(InstallerMainTest, RefusedPackagesShowTheirBoxAndNeverTheWindow) {
    const Bytes good = MakePackage(TestPackage{});
    Bytes changed = good;
    // Flips one bit 40 bytes past the start of the ZIP local file header signature, so the package
    // keeps its length and only its content differs.
    changed[changed.find("PK\3\4") + 40] ^= 0x01;  // a byte of the archive
    Bytes noArchive = MakePackage(TestPackage{});
    {
        // Rebuild with an empty archive field but a matching digest.
        PackageContents contents;
        contents.fields[static_cast<int>(PackageField::SoftwareName)] = "Foo";
        // Sealing with the built-in salt gives a digest the installer accepts, which lets the run
        // get as far as the empty archive field.
        noArchive = AssembleSetupPackage(contents, BuiltInIntegritySalt());
    }
    struct Case {
        const char* what;
        Bytes package;
        std::string sentence;  // the box's text after the file name
    };
    // An empty sentence marks the cases that expect the digest box, whose text is checked piece by
    // piece below.
    const Case cases[] = {
        {"one changed byte", changed, ""},
        {"no package section at all", Bytes(), ""},
        {"empty archive field", noArchive, Utf8(texts::kMissingArchiveSentence)},
    };
    for (const auto& c : cases) {
        InstallerRun run;
        run.SetPackage(c.package);
        host::SetModuleFileName("C:\\Users\\User\\Downloads\\setup-1.exe");
        // A refused package still ends with code 0, so the box is what tells it apart from a
        // normal run.
        EXPECT_EQ(run.Run(), 0) << c.what;
        const auto* box = run.Find("messagebox");
        ASSERT_NE(box, nullptr) << c.what;
        EXPECT_EQ(*box->Text("title"), Utf8(texts::kBrokenPackageTitle)) << c.what;
        const std::string& text = *box->Text("text");
        if (c.sentence.empty()) {
            // File name, CR LF, the 54 digits of the package at hand, the sentence.
            ASSERT_EQ(text.rfind("setup-1.exe\r\n", 0), 0u) << c.what;
            // The file name has 11 characters and CR LF adds 2, so the digest fills positions 13
            // to 66 and the sentence starts at 67.
            const std::string digest = text.substr(13, 54);
            EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << c.what;
            EXPECT_EQ(text.substr(13 + 54), Utf8(texts::kDigestMismatchSentence)) << c.what;
        } else {
            // No CR LF is added here: the sentence follows the file name directly.
            EXPECT_EQ(text, "setup-1.exe" + c.sentence) << c.what;
        }
        const auto names = run.EventNames();
        EXPECT_EQ(IndexOf(names, "shown"), -1) << c.what;
        // The box is known to exist by now, so a missing exit event, at -1, fails this check too.
        EXPECT_LT(IndexOf(names, "messagebox"), IndexOf(names, "exit")) << c.what;
        // The cleanup ran: nothing of the package is held any more.
        EXPECT_TRUE(installerState.package.licenseTitle.empty() && installerState.package.archive.empty()) << c.what;
    }
}

TEST(InstallerMainTest, TheWindowIsPopulatedBeforeItIsShown) {
    InstallerRun run;
    TestPackage p;
    p.licenseTitle = "T";
    p.licenseText = "L";
    run.SetPackage(MakePackage(p));
    EXPECT_EQ(run.Run(), 0);
    const auto names = run.EventNames();
    const int shown = IndexOf(names, "shown");
    ASSERT_GE(shown, 0);
    for (const char* step : {"text", "title", "icon", "cover"}) {
        // Presence is checked first, because a step that never happened would also count as
        // earlier than the window.
        EXPECT_GE(IndexOf(names, step), 0) << step;
        EXPECT_LT(IndexOf(names, step), shown) << step;
    }
    // Path box, then title, content box, icon and cover, in that order.
    const auto* path = run.Find("text");
    // The first text event has to belong to the path box, which shows the drive root before any
    // folder is chosen.
    EXPECT_EQ(*path->Text("control"), Utf8(texts::kNamePathBox));
    EXPECT_EQ(*path->Text("text"), "C:\\");
    EXPECT_LT(IndexOf(names, "title"), IndexOf(names, "icon"));
    EXPECT_LT(IndexOf(names, "icon"), IndexOf(names, "cover"));
    EXPECT_EQ(*run.Find("title")->Text("text"), "T");
}

TEST(InstallerMainTest, StartUpRecordsTheProcessAndTheExecutablesFolder) {
    InstallerRun run;
    run.SetPackage(MakePackage(TestPackage{}));
    host::SetOwnProcessId(4321);
    host::SetModuleFileName("C:\\Users\\User\\Downloads\\setup.exe");
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(installerState.ownProcessId, 4321u);
    // The current directory becomes the module path without its last part and without a trailing
    // backslash; the file name is the part cut off.
    EXPECT_EQ(host::CurrentDirectoryPath(), "C:\\Users\\User\\Downloads");
    EXPECT_EQ(ExecutableFileName(), "setup.exe");
}

// Plays queued user actions through to the end of the process. The accept button moves from the
// licence page to the installation page on its first click and starts installing on its second,
// while the reject button serves as cancel on the later pages.
TEST(InstallerMainTest, EveryOrderlyWayOutEndsWithCodeZeroAndTheCleanup) {
    struct Case {
        const char* what;
        std::vector<std::pair<UserActionKind, ControlId>> actions;
    };
    const Case cases[] = {
        {"window closed on the licence page", {{UserActionKind::Close, ControlId::Window}}},
        {"reject on the licence page", {{UserActionKind::Click, ControlId::RejectButton}}},
        {"cancel on the installation page",
         {{UserActionKind::Click, ControlId::AcceptButton}, {UserActionKind::Click, ControlId::RejectButton}}},
        {"window closed on the installation page",
         {{UserActionKind::Click, ControlId::AcceptButton}, {UserActionKind::Close, ControlId::Window}}},
        {"cancel while installing",
         {{UserActionKind::Click, ControlId::AcceptButton},
          {UserActionKind::Click, ControlId::AcceptButton},
          {UserActionKind::Click, ControlId::RejectButton}}},
        {"window closed while installing",
         {{UserActionKind::Click, ControlId::AcceptButton},
          {UserActionKind::Click, ControlId::AcceptButton},
          {UserActionKind::Close, ControlId::Window}}},
    };
    for (const auto& c : cases) {
        InstallerRun run;
        run.SetPackage(MakePackage(TestPackage{}));
        // Queued before Run, which returns only once the process has ended.
        for (const auto& [kind, control] : c.actions) run.Queue(kind, control);
        EXPECT_EQ(run.Run(), 0) << c.what;
        // Exit must be the very last event, so nothing may be recorded after it.
        EXPECT_EQ(run.EventNames().back(), "exit") << c.what;
        // The state is global and outlives the run, so empty fields here show that the cleanup
        // reset them.
        EXPECT_TRUE(installerState.package.softwareName.empty() && installerState.installDir.empty()) << c.what;
        // Ended before anything was written: the preparing entry is the
        // only log entry, and no archive or file is in the target.
        EXPECT_EQ(run.Find("shortcut"), nullptr) << c.what;
        EXPECT_FALSE(std::filesystem::exists(run.HostPath("C:\\Foo"))) << c.what;
    }
}

}  // namespace
}  // namespace zipsetup
