// The Start menu entry: where it goes in each scope, the ID it carries, its
// removal by the uninstaller, /NOSTARTMENU, and its undo when the run fails.
#include <gtest/gtest.h>

#include "common/gbk_texts.h"
#include "engine/start_menu.h"
#include "engine/uninstall.h"
#include "engine/uninstall_record.h"
#include "package/integrity_digest.h"
#include "package/uninstall_settings.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tests/engine/host_fixture.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/planned_install.h"

namespace zipsetup {
namespace {

using testing::HostTest;

const Text kCommonEntry = Text(host::kCommonProgramsMenuFolder) + "\\Foo.lnk";
const Text kUserEntry = Text(host::kProgramsMenuFolder) + "\\Foo.lnk";
const Text kProgram = "C:\\Apps\\Foo\\Foo.exe";
const Text kRecordPath = Text("C:\\Apps\\Foo\\") + texts::kUninstallRecordFileName;

class StartMenuTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host::CreateUserFolders();
        host::SetElevated(true);
        MakeDirectory("C:\\Apps");
        archive_ = testing::BuildZip({testing::DirectoryMember("Foo/"), {"Foo/Foo.exe", "program"}});
        uninstaller_ = testing::XzStream("MZ the uninstaller program");
        state_.package.softwareName = "Foo";
        state_.package.archive = ByteSpan(archive_);
        state_.package.runAfterInstall = "Foo\\Foo.exe";
        state_.package.uninstall = UninstallFieldContent(UninstallSettings{true, "1.0", "ACME Tools"});
        state_.package.uninstaller = ByteSpan(uninstaller_);
        state_.package.startMenu = true;
    }

    RunOutcome Install(RunChoices choices = RunChoices{}) {
        InstallEvents events;
        events.context = &log_;
        events.log = [](void* context, const Text& line) { static_cast<std::vector<Text>*>(context)->push_back(line); };
        return testing::InstallAt(state_, "C:\\Apps", events, choices);
    }

    bool Logged(const Text& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }

    UninstallRecord Record() const {
        const std::string file = ReadFile(kRecordPath);
        const RecordReading reading = ReadUninstallRecord(ByteSpan(file), BuiltInIntegritySalt());
        EXPECT_EQ(reading.verdict, RecordVerdict::Accepted);
        return reading.record;
    }

    std::string archive_;
    std::string uninstaller_;
    InstallerState state_;
    std::vector<Text> log_;
};

// Machine-wide and for SYSTEM: every user's menu; the user's own
// installation: the user's menu. Straight in Programs, no subfolder.
TEST_F(StartMenuTest, TheEntryGoesIntoTheProgramsFolderOfItsScope) {
    struct Case {
        const char* what;
        bool userScope;
        bool localSystem;
        Text entry;
        Text other;
    };
    const Case cases[] = {
        {"machine", false, false, kCommonEntry, kUserEntry},
        {"user", true, false, kUserEntry, kCommonEntry},
        {"SYSTEM, user scope", true, true, kCommonEntry, kUserEntry},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        host::SetLocalSystem(c.localSystem);
        state_.package.userScope = c.userScope;
        ASSERT_EQ(Install(), RunOutcome::Completed);
        EXPECT_TRUE(Logged(texts::kLogCreatingStartMenu));
        ASSERT_TRUE(platform::FileExists(c.entry));
        EXPECT_FALSE(platform::FileExists(c.other));
        EXPECT_EQ(platform::ShellLinkTarget(c.entry), kProgram);
        EXPECT_EQ(platform::ShellLinkAppUserModelId(c.entry), "ACMETools.Foo");
        const UninstallRecord record = Record();
        EXPECT_EQ(record.startMenuFile, c.entry);
        EXPECT_EQ(record.startMenuTarget, kProgram);
        const std::vector<host::HostEvent> shortcuts = EventsNamed("shortcut");
        ASSERT_EQ(shortcuts.size(), 2u);  // the desktop's, then the Start menu's
        const std::string* id = shortcuts[1].Text("appUserModelId");
        EXPECT_EQ(id ? *id : "", "ACMETools.Foo");
    }
}

TEST_F(StartMenuTest, TheUninstallerRemovesTheEntryWhileItPointsAtTheProgram) {
    ASSERT_EQ(Install(), RunOutcome::Completed);
    const UninstallRecord record = Record();
    EXPECT_TRUE(RemoveInstallation(record, 1).startMenuRemoved);
    EXPECT_FALSE(platform::FileExists(kCommonEntry));

    // Pointed elsewhere by the user, it is theirs and stays.
    ASSERT_EQ(Install(), RunOutcome::Completed);
    ASSERT_EQ(platform::CreateShellLink(kCommonEntry, "C:\\Other\\other.exe", "other"), 1);
    EXPECT_FALSE(RemoveInstallation(Record(), 1).startMenuRemoved);
    EXPECT_TRUE(platform::FileExists(kCommonEntry));
}

TEST_F(StartMenuTest, NoStartMenuLeavesItOutAndSaysSo) {
    ASSERT_EQ(Install(RunChoices{true, true, false}), RunOutcome::Completed);
    EXPECT_FALSE(platform::FileExists(kCommonEntry));
    EXPECT_TRUE(Logged(texts::kLogNoStartMenu));
    EXPECT_TRUE(Record().startMenuFile.empty());
    // The desktop shortcut is /NOSHORTCUT's alone.
    EXPECT_TRUE(platform::FileExists("C:\\Users\\User\\Desktop\\Foo.lnk"));
}

// A package without the setting: no entry, nothing logged about one, and a
// record without its fields, byte for byte as before.
TEST_F(StartMenuTest, APackageWithoutTheSettingMakesNoEntry) {
    state_.package.startMenu = false;
    ASSERT_EQ(Install(), RunOutcome::Completed);
    EXPECT_FALSE(platform::FileExists(kCommonEntry));
    EXPECT_FALSE(Logged(texts::kLogNoStartMenu));
    EXPECT_FALSE(Logged(texts::kLogCreatingStartMenu));
    EXPECT_EQ(ReadFile(kRecordPath).find(texts::kMarkerStartMenuFileStart), std::string::npos);
    EXPECT_EQ(EventsNamed("shortcut").size(), 1u);
}

// The record, written after the entry, cannot be written: the entry goes,
// and the earlier one of the same name is put back as it was.
TEST_F(StartMenuTest, AFailedRunUndoesTheEntry) {
    ASSERT_EQ(platform::CreateShellLink(kCommonEntry, "C:\\Old\\Foo.exe", "old"), 1);
    const std::string earlier = ReadFile(kCommonEntry);
    MakeDirectory("C:\\Apps\\Foo");
    WriteFile(kRecordPath, "not a record");
    host::SetFileHeldOpen(kRecordPath, true);
    EXPECT_NE(Install(), RunOutcome::Completed);
    host::SetFileHeldOpen(kRecordPath, false);
    EXPECT_TRUE(Logged(texts::kLogCreatingStartMenu));
    EXPECT_TRUE(Logged(texts::kLogRestored));
    EXPECT_EQ(ReadFile(kCommonEntry), earlier);
    EXPECT_FALSE(platform::FileExists(kProgram));
}

// Without an administrator's rights every user's menu is closed: the entry
// goes into the user's own.
TEST_F(StartMenuTest, AnEntryRefusedByEveryUsersMenuGoesIntoTheUsersOwn) {
    host::SetElevated(false);
    host::SetFileHeldOpen(kCommonEntry, true);  // stands for the closed folder: no file can be made there
    ASSERT_EQ(platform::CreateShellLink(kCommonEntry, "x", "x"), 1);
    ASSERT_EQ(Install(), RunOutcome::Completed);
    host::SetFileHeldOpen(kCommonEntry, false);
    EXPECT_EQ(Record().startMenuFile, kUserEntry);
    EXPECT_EQ(platform::ShellLinkTarget(kUserEntry), kProgram);
}

TEST(AppUserModelIdTest, PublisherAndNameWithoutSpacesUnlessTheSettingGivesOne) {
    struct Case {
        Text publisher;
        Text name;
        Text appId;
        Text expected;
    };
    const Case cases[] = {
        {"ACME", "Foo", "", "ACME.Foo"},
        {"ACME Tools Inc", "Foo Viewer", "", "ACMEToolsInc.FooViewer"},
        {"", "Foo", "", "Foo"},
        {"ACME", "Foo", "Contoso.Foo.Beta", "Contoso.Foo.Beta"},
        {"\xb9\xab\xcb\xbe", "\xc8\xed\xbc\xfe", "", "\xb9\xab\xcb\xbe.\xc8\xed\xbc\xfe"},  // 公司.软件
        {"P", Text(200, 'n'), "", "P." + Text(126, 'n')},
    };
    for (const Case& c : cases) {
        PackageFields package;
        package.softwareName = c.name;
        if (!c.publisher.empty()) package.uninstall = UninstallFieldContent(UninstallSettings{true, "1", c.publisher});
        package.appId = c.appId;
        EXPECT_EQ(AppUserModelIdOf(package), c.expected) << c.name;
        EXPECT_TRUE(IsAppUserModelId(AppUserModelIdOf(package)));
    }
    EXPECT_FALSE(IsAppUserModelId("ACME Foo"));
    EXPECT_FALSE(IsAppUserModelId(""));
    EXPECT_FALSE(IsAppUserModelId(std::string(129, 'a')));
}

}  // namespace
}  // namespace zipsetup

namespace zipsetup {
namespace {

// An upgrade that makes no entry (/NOSTARTMENU, or a package without the
// setting) keeps the earlier one in its record while it points where it
// did: the uninstaller still removes it.
TEST_F(StartMenuTest, AnUpgradeWithoutAnEntryKeepsTheEarlierOneRecorded) {
    ASSERT_EQ(Install(), RunOutcome::Completed);
    ASSERT_EQ(Install(RunChoices{true, true, false}), RunOutcome::Completed);
    EXPECT_EQ(Record().startMenuFile, kCommonEntry);
    EXPECT_TRUE(RemoveInstallation(Record(), 1).startMenuRemoved);

    // Pointed elsewhere meanwhile, it is not the installation's any more.
    ASSERT_EQ(Install(), RunOutcome::Completed);
    ASSERT_EQ(platform::CreateShellLink(kCommonEntry, "C:\\Other\\other.exe", "other"), 1);
    state_.package.startMenu = false;
    ASSERT_EQ(Install(), RunOutcome::Completed);
    EXPECT_TRUE(Record().startMenuFile.empty());
}

}  // namespace
}  // namespace zipsetup
