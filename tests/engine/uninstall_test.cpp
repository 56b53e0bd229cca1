// The uninstall entry, the uninstaller's record and the removal it drives,
// on the simulated platform.
#include <gtest/gtest.h>


#include <memory>

#include "common/gbk_texts.h"
#include "engine/default_install_directory.h"
#include "engine/registry.h"
#include "engine/uninstall.h"
#include "engine/uninstall_record.h"
#include "engine/uninstall_registration.h"
#include "package/integrity_digest.h"

#include "package/uninstall_settings.h"
#include "platform/host/host_platform.h"
#include "tests/engine/host_fixture.h"
#include "tests/support/planned_install.h"
#include "tests/engine/zip_builder.h"

namespace zipsetup {
namespace {

using testing::HostTest;

// The name is four non-ASCII bytes, and each path and registry key below is built from it, so
// double-byte text runs through the whole step and not just through one case.
const Text kName = "\xc8\xed\xbc\xfe";  // 软件
const Text kEntryKey = Text(texts::kUninstallKeyPrefix) + kName;
const Text kUninstaller = "C:\\Apps\\" + kName + "\\" + texts::kUninstallerFileName;
const std::string kUninstallerImage = "MZ the uninstaller program";

// Installed() lays out the disk and a matching state, Register() or RegisterLogged() runs the
// registration on it, and Value() and RecordOfUninstaller() read back what was written. Tests set
// elevation before registering, since it decides which registry root gets the entry.
class UninstallTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host::CreateUserFolders();
        // The uninstaller program as the package carries it: an XZ stream.
        uninstallerStream_ = testing::XzStream(kUninstallerImage);
    }

    // The state after extracting a folder with two files and a subfolder.
    InstallerState Installed() {
        // The files written here and the extracted list below describe the same content and have
        // to change together. The sizes 3000 and 1 add up to the 3001 bytes behind the expected
        // EstimatedSize.
        MakeDirectory("C:\\Apps");
        MakeDirectory("C:\\Apps\\" + kName);
        MakeDirectory("C:\\Apps\\" + kName + "\\data");
        WriteFile("C:\\Apps\\" + kName + "\\app.exe", std::string(3000, 'a'));
        WriteFile("C:\\Apps\\" + kName + "\\data\\a.txt", "a");
        InstallerState state;
        state.package.softwareName = kName;
        state.package.uninstall =
            UninstallFieldContent(UninstallSettings{true, "1.2.3", "ACME \xb9\xab\xcb\xbe"});  // 公司
        state.installDir = "C:\\Apps\\";
        // The span is taken over the fixture's member, not a local, so the bytes are still there
        // after this function returns.
        state.package.uninstaller = ByteSpan(uninstallerStream_);
        // Names are in archive form, with forward slashes and a trailing slash on folders. The
        // record holds the same entries with backslashes and no trailing one.
        state.extracted = {{kName + "/", true, 0},
                           {kName + "/app.exe", false, 3000},
                           {kName + "/data/", true, 0},
                           {kName + "/data/a.txt", false, 1}};
        return state;
    }

    // The shortcut's path and target are only handed over here. A test that needs the link on disk
    // creates it itself with CreateShellLink.
    void Register(const InstallerState& state) {
        InstallEvents events;
        events.log = [](void*, const Text&) {};
        InstallerState copy = state;
        testing::RegisterAt(copy, "C:\\Users\\User\\Desktop\\" + kName + ".lnk", "C:\\Apps\\" + kName + "\\app.exe",
                            events);
    }

    // The log lines of the step, without a shortcut.
    static std::vector<std::string> RegisterLogged(const InstallerState& state) {
        std::vector<std::string> log;
        InstallEvents events;
        // The callback captures nothing and reaches the vector through this pointer, so context
        // and log have to be set together.
        events.context = &log;
        events.log = [](void* context, const Text& line) { static_cast<std::vector<std::string>*>(context)->push_back(line); };
        InstallerState copy = state;
        testing::RegisterAt(copy, "", "", events);
        return log;
    }

    // Returns the raw stored bytes, including the zero that ends a string value. The marker text
    // keeps a missing value apart from an empty one and shows up in the failure message.
    std::string Value(platform::RegistryKey root, const char* name) const {
        const auto value = host::RegistryValue(root, kEntryKey, name);
        return value ? *value : std::string("<absent>");
    }

    // Reading needs the same salt the record was written with. A refused record fails the test but
    // does not stop it, so later expectations may then report follow-on failures.
    UninstallRecord RecordOfUninstaller() const {
        const std::string file = ReadFile("C:\\Apps\\" + kName + "\\" + texts::kUninstallRecordFileName);
        const RecordReading reading = ReadUninstallRecord(ByteSpan(file), BuiltInIntegritySalt());
        EXPECT_EQ(reading.verdict, RecordVerdict::Accepted);
        return reading.record;
    }

    std::string uninstallerStream_;
};

TEST_F(UninstallTest, ElevatedInstallationWritesTheMachineEntryAndTheUninstaller) {
    host::SetElevated(true);
    Register(Installed());
    const std::string quoted = "\"" + kUninstaller + "\"";
    // Values are compared byte for byte: strings with their closing zero, numbers as four
    // little-endian bytes. The explicit length 4 is needed because a plain literal would end at
    // its first zero byte. 3001 bytes are about 2.93 KB, and the entry holds 3, not 2.
    const std::pair<const char*, std::string> expected[] = {
        {"DisplayName", kName + '\0'},
        {"DisplayVersion", std::string("1.2.3") + '\0'},
        {"Publisher", "ACME \xb9\xab\xcb\xbe" + std::string(1, '\0')},
        {"DisplayIcon", kUninstaller + '\0'},
        {"InstallLocation", "C:\\Apps\\" + kName + '\0'},
        {"UninstallString", quoted + '\0'},
        {"QuietUninstallString", quoted + " /S" + '\0'},
        {"InstallDate", std::string("20260102") + '\0'},
        {"EstimatedSize", std::string("\x03\x00\x00\x00", 4)},  // 3001 bytes: 3 KB
        {"NoModify", std::string("\x01\x00\x00\x00", 4)},
        {"NoRepair", std::string("\x01\x00\x00\x00", 4)},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(Value(0x80000002u, name), value) << name;
    // The entry exists once: neither under the current user nor in the 32-bit view of the
    // machine's registry.
    EXPECT_FALSE(host::RegistryKeyExists(0x80000001u, kEntryKey));
    EXPECT_FALSE(host::RegistryKeyExists(0x80000002u, kEntryKey, host::RegistryView::Wow32));

    // The uninstaller as the package carries it, the record beside it.
    EXPECT_EQ(ReadFile(kUninstaller), kUninstallerImage);
    const UninstallRecord record = RecordOfUninstaller();
    EXPECT_EQ(record.registryRoot, kRootLocalMachine);
    EXPECT_EQ(record.installDir, "C:\\Apps\\");
    EXPECT_EQ(record.shortcutTarget, "C:\\Apps\\" + kName + "\\app.exe");
    // Kind and path are joined into one text per entry, so a single comparison covers both as well
    // as the order, which is that of the extracted list.
    std::vector<std::string> listed;
    for (const InstalledPath& p : record.paths) listed.push_back((p.isFolder ? "D " : "F ") + p.path);
    EXPECT_EQ(listed, (std::vector<std::string>{"D " + kName, "F " + kName + "\\app.exe", "D " + kName + "\\data",
                                                "F " + kName + "\\data\\a.txt"}));
}

// A name no program has (an angle bracket, a control byte) would make the
// record one its own uninstaller refuses: it is left out, the rest carried.
TEST_F(UninstallTest, TheRecordCarriesTheProcessNamesItCanHold) {
    // Names are judged one by one. In the third row the only name is dropped, which leaves an
    // empty list. In the fourth, "\t" is a tab, so that name goes, and so does the empty one
    // between the two commas. Bytes above 0x7f are no reason to drop a name.
    const std::pair<const char*, const char*> cases[] = {
        {"Foo.exe,setup.exe", "Foo.exe,setup.exe"},
        {"Foo.exe,<b>.exe,Bar.exe", "Foo.exe,Bar.exe"},
        {"a>b.exe", ""},
        {"Foo.exe,x\tab.exe,,Bar.exe", "Foo.exe,Bar.exe"},
        {"\xb9\xab\xcb\xbe.exe", "\xb9\xab\xcb\xbe.exe"},  // 公司.exe
    };
    for (const auto& [listed, carried] : cases) {
        host::SetElevated(true);
        InstallerState state = Installed();
        state.package.processesToEnd = listed;
        Register(state);
        EXPECT_EQ(RecordOfUninstaller().processesToEnd, carried) << listed;
    }
}

// Elevation is not set here, so the test relies on the fixture starting without it.
TEST_F(UninstallTest, WithoutElevationTheEntryGoesToTheUserAndTheLogSaysSo) {
    const std::vector<std::string> log = RegisterLogged(Installed());
    EXPECT_EQ(Value(0x80000001u, "UninstallString"), "\"" + kUninstaller + "\"" + '\0');
    EXPECT_FALSE(host::RegistryKeyExists(0x80000002u, kEntryKey));
    // The exact list also fixes the order: the uninstaller is written first, then the entry, then
    // the note that it went to the user.
    EXPECT_EQ(log, (std::vector<std::string>{texts::kLogWritingUninstaller, texts::kLogWritingUninstallEntry,
                                             texts::kLogUninstallEntryForUser}));
    // The record has to name the root the entry really went to, because removal works from the
    // record.
    EXPECT_EQ(RecordOfUninstaller().registryRoot, kRootCurrentUser);
}

TEST_F(UninstallTest, AnUninstallerThatCannotBeWrittenLeavesNoEntryAndSaysSo) {
    host::SetElevated(true);
    // The byte is changed before Installed() takes its span over the stream.
    uninstallerStream_[uninstallerStream_.size() / 2] ^= 0x55;  // damaged: it does not decode
    const std::vector<std::string> log = RegisterLogged(Installed());
    // The log ends with the failure. The line about writing the entry is absent, so a failed
    // uninstaller stops the step before the registry is touched.
    EXPECT_EQ(log, (std::vector<std::string>{texts::kLogWritingUninstaller,
                                             texts::kLogUninstallerFailed + kUninstaller}));
    EXPECT_FALSE(host::RegistryKeyExists(0x80000002u, kEntryKey));
    EXPECT_FALSE(Exists(kUninstaller));
    EXPECT_FALSE(Exists("C:\\Apps\\" + kName + "\\" + texts::kUninstallRecordFileName));
    // The installed files are untouched.
    EXPECT_TRUE(Exists("C:\\Apps\\" + kName + "\\app.exe"));
}

TEST_F(UninstallTest, NothingWithoutTheSetting) {
    host::SetElevated(true);
    InstallerState state = Installed();
    // The uninstaller program is still in the package; the empty settings field alone turns the
    // step off.
    state.package.uninstall.clear();
    Register(state);
    EXPECT_FALSE(host::RegistryKeyExists(0x80000002u, kEntryKey));
    EXPECT_FALSE(host::RegistryKeyExists(0x80000001u, kEntryKey));
    EXPECT_FALSE(Exists(kUninstaller));
}

TEST_F(UninstallTest, TheNextInstallerProposesTheParentOfTheQuotedUninstaller) {
    host::SetElevated(true);
    // The fallback folder has to exist for the last row below, which expects it as the proposal.
    MakeDirectory("C:\\Program Files");
    Register(Installed());
    EXPECT_EQ(DefaultInstallDirectory(kName), "C:\\Apps\\");
    // Unquoted values are read as before; a quote with no end takes the rest.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Apps\\" + kName + "\\u.exe", "C:\\Apps\\"},
        {"\"C:\\Apps\\" + kName + "\\u.exe", "C:\\Apps\\"},
        {"\"C:\\Other\\" + kName + "\\u.exe\" /S", "C:\\Program Files"},  // that folder is not there
    };
    // Each row overwrites the value in the entry that Register() made, with the closing zero a
    // stored string has.
    for (const auto& [value, proposal] : cases) {
        host::SetRegistryValue(0x80000002u, kEntryKey, "UninstallString", value + '\0');
        EXPECT_EQ(DefaultInstallDirectory(kName), proposal) << value;
    }
}

TEST_F(UninstallTest, RemovalKeepsWhatTheUserAddedAndWhatIsInUse) {
    host::SetElevated(true);
    const InstallerState state = Installed();
    Register(state);
    platform::CreateShellLink("C:\\Users\\User\\Desktop\\" + kName + ".lnk", "C:\\Apps\\" + kName + "\\app.exe", "");
    // This file is not in the record, so removal must leave it and the folder holding it.
    WriteFile("C:\\Apps\\" + kName + "\\data\\mine.txt", "the user's");
    // The record is read once, before anything is removed, and serves both passes.
    const UninstallRecord record = RecordOfUninstaller();

    host::SetFileHeldOpen("C:\\Apps\\" + kName + "\\app.exe", true);
    // First pass, with the program in use: the file is reported and the registry entry stays, so
    // the uninstallation can be started again. The shortcut goes all the same.
    UninstallResult held = RemoveInstallation(record, 1);
    EXPECT_EQ(held.notRemoved, (std::vector<Text>{"C:\\Apps\\" + kName + "\\app.exe"}));
    EXPECT_TRUE(held.shortcutRemoved);
    EXPECT_TRUE(host::RegistryKeyExists(0x80000002u, kEntryKey));

    host::SetFileHeldOpen("C:\\Apps\\" + kName + "\\app.exe", false);
    // Second pass with the same record: the shortcut that is already gone does not count as
    // something left over, and the entry is now removed.
    const UninstallResult done = RemoveInstallation(record, 1);
    EXPECT_TRUE(done.notRemoved.empty());
    EXPECT_FALSE(done.entryKept);
    // Only the folder with the user's file is listed, although its parent necessarily remains too.
    EXPECT_EQ(done.keptFolders, (std::vector<Text>{"C:\\Apps\\" + kName + "\\data"}));
    EXPECT_FALSE(host::RegistryKeyExists(0x80000002u, kEntryKey));
    EXPECT_FALSE(Exists("C:\\Apps\\" + kName + "\\app.exe"));
    EXPECT_FALSE(Exists("C:\\Apps\\" + kName + "\\data\\a.txt"));
    EXPECT_TRUE(Exists("C:\\Apps\\" + kName + "\\data\\mine.txt"));
    EXPECT_FALSE(Exists("C:\\Users\\User\\Desktop\\" + kName + ".lnk"));
    // The running uninstaller keeps its file until it has ended.
    EXPECT_TRUE(Exists(kUninstaller));
}

TEST_F(UninstallTest, AShortcutTheUserPointedElsewhereStays) {
    host::SetElevated(true);
    Register(Installed());
    // The record still names app.exe under C:\Apps as the target. The link no longer matches it,
    // so removal leaves the link alone.
    platform::CreateShellLink("C:\\Users\\User\\Desktop\\" + kName + ".lnk", "C:\\Other\\app.exe", "");
    EXPECT_FALSE(RemoveInstallation(RecordOfUninstaller(), 1).shortcutRemoved);
    EXPECT_TRUE(Exists("C:\\Users\\User\\Desktop\\" + kName + ".lnk"));
}

TEST_F(UninstallTest, RecordsNamingAPathOutsideAreRefused) {
    UninstallRecord record;
    record.softwareName = kName;
    record.installDir = "C:\\Apps\\";
    // The rows cover climbing out with "..", rooted, drive and server paths, a colon, empty and
    // "." components, and a device name. In the last one, 0xb0 could begin a GBK character, but
    // '<' cannot be its second byte, so it still counts as an angle bracket.
    const Text refused[] = {"..\\x", kName + "\\..\\..\\x", "\\Windows\\x", "C:\\Windows\\x", "a:b",
                            kName + "\\\\x", "x\\.", "\\\\server\\share\\x", "nul",
                            // Bytes no Windows name holds: a zero byte would end the list early.
                            kName + "\\a" + Text(1, '\0') + "b", "a\rb", "a<b", "a?b", "a\"b", "a|b", "\xb0<"};
    for (const Text& path : refused) {
        // An acceptable path comes first, so refusedPath has to name the offending entry and not
        // simply the first.
        record.paths = {InstalledPath{kName + "\\ok.txt", false}, InstalledPath{path, false}};
        // The record is assembled with a valid digest, so the refusal comes from the path check
        // and not from the integrity check.
        const Bytes bytes = AssembleUninstallRecord(record, BuiltInIntegritySalt());
        const RecordReading reading = ReadUninstallRecord(ByteSpan(bytes), BuiltInIntegritySalt());
        EXPECT_EQ(reading.verdict, RecordVerdict::PathOutside) << path;
        EXPECT_EQ(reading.refusedPath, path);
    }
    record.paths = {InstalledPath{kName + "\\ok.txt", false}};
    // The software name is also a folder name below the install directory, so ".." is refused
    // there even though the listed path is fine.
    record.softwareName = "..";
    Bytes bytes = AssembleUninstallRecord(record, BuiltInIntegritySalt());
    EXPECT_EQ(ReadUninstallRecord(ByteSpan(bytes), BuiltInIntegritySalt()).verdict, RecordVerdict::PathOutside);

    // With the name restored the same record is accepted, which shows that the name was the only
    // reason.
    record.softwareName = kName;
    bytes = AssembleUninstallRecord(record, BuiltInIntegritySalt());
    EXPECT_EQ(ReadUninstallRecord(ByteSpan(bytes), BuiltInIntegritySalt()).verdict, RecordVerdict::Accepted);
    // The altered path would still be a valid name, so only the digest can reveal the change.
    bytes[bytes.find("ok.txt")] = 'O';  // changed after the digest was taken
    EXPECT_EQ(ReadUninstallRecord(ByteSpan(bytes), BuiltInIntegritySalt()).verdict, RecordVerdict::Damaged);
}

// Accepted is only what the writer writes back to the same record: a zero
// byte would end a text early, a control byte or an angle bracket would
// make another line or marker of it, and no Windows path holds any of them.
TEST_F(UninstallTest, AcceptedIsWhatTheWriterWritesBack) {
    UninstallRecord good;
    good.softwareName = kName;
    good.installDir = "C:\\Apps\\";
    // A name may end in 0x80, a character of its own in Windows names (the
    // line end after it still ends the line), and '|' may be the second
    // byte of a character.
    good.paths = {InstalledPath{kName + "\\euro\x80", false}, InstalledPath{kName + "\\\x81|", false},
                  InstalledPath{kName, true}};
    const auto reading = [](const UninstallRecord& record) {
        return ReadUninstallRecord(ByteSpan(AssembleUninstallRecord(record, BuiltInIntegritySalt())),
                                   BuiltInIntegritySalt());
    };
    const auto verdict = [&](const UninstallRecord& record) { return reading(record).verdict; };
    const RecordReading read = reading(good);
    ASSERT_EQ(read.verdict, RecordVerdict::Accepted) << read.refusedPath;
    // This has to stop the test on a mismatch, because the loop below indexes both lists by the
    // same count.
    ASSERT_EQ(read.record.paths.size(), good.paths.size());
    for (std::size_t i = 0; i < good.paths.size(); ++i) EXPECT_EQ(read.record.paths[i].path, good.paths[i].path);
    // Member pointers let one loop spoil a different field per row. The last row embeds the marker
    // that opens the path list, followed by text shaped like an entry. Bad bytes in these fields
    // give Damaged, whereas in a listed path they give PathOutside.
    const struct {
        Text UninstallRecord::*field;
        Text value;
    } damaged[] = {
        {&UninstallRecord::shortcutFile, "C:\\Users\\U\\Desktop\\x.lnk" + Text(1, '\0') + "y"},
        {&UninstallRecord::processesToEnd, "a.exe\r\nb.exe"},
        {&UninstallRecord::installDir, "C:\\Apps\x01\\"},
        {&UninstallRecord::shortcutTarget, "C:\\Apps\\" + Text(texts::kMarkerInstalledPathsStart) + "F\tx"},
    };
    for (const auto& row : damaged) {
        // Each row starts from a fresh copy of the accepted record, so exactly one field is wrong
        // at a time.
        UninstallRecord record = good;
        record.*row.field = row.value;
        EXPECT_EQ(verdict(record), RecordVerdict::Damaged) << row.value;
    }
    // The digest is valid here as well; a root number the reader does not know is enough for
    // Damaged.
    UninstallRecord unknownRoot = good;
    unknownRoot.registryRoot = 7;
    EXPECT_EQ(verdict(unknownRoot), RecordVerdict::Damaged);
}

}  // namespace
}  // namespace zipsetup
