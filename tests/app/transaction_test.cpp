// An installation is all or nothing: whatever fails or is cancelled, and
// wherever the process dies, the machine ends as it was before the run (a
// fresh installation leaves nothing, an upgrade the earlier version whole)
// or, run again, as a clean installation would have left it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/gbk_texts.h"
#include "platform/host/host_platform.h"
#include "engine/install_plan.h"
#include "tests/app/machine_test.h"

namespace zipsetup {
namespace {

namespace fs = std::filesystem;
using K = host::UserActionKind;

// Bytes that do not compress, so that a write limit falls where it is meant.
std::string Noise(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return bytes;
}

const std::vector<std::pair<std::string, std::string>> kV1Files = {
    {"app.exe", Noise(20000, 1)}, {"data/", ""}, {"data/a.txt", "v1 data"}, {"lib.dll", Noise(5000, 2)}};
const std::vector<std::pair<std::string, std::string>> kV2Files = {
    {"app.exe", Noise(20000, 3)}, {"data/", ""},       {"data/a.txt", "v2 data"},
    {"new.txt", "new in v2"},     {"lib.dll", Noise(5000, 4)}};

// What an installation can change: every file and folder of drive C:
// (links by their target), and the whole registry.
struct MachineState {
    std::map<std::string, std::string> tree;
    std::string registry;
    bool operator==(const MachineState& other) const { return tree == other.tree && registry == other.registry; }
};

std::string Differences(const MachineState& was, const MachineState& is) {
    std::ostringstream out;
    for (const auto& [path, what] : was.tree) {
        const auto now = is.tree.find(path);
        if (now == is.tree.end()) out << "gone: " << path << "\n";
        else if (now->second != what) out << "changed: " << path << "\n";
    }
    for (const auto& [path, what] : is.tree)
        if (!was.tree.count(path)) out << "new: " << path << "\n";
    if (was.registry != is.registry) out << "registry before:\n" << was.registry << "registry now:\n" << is.registry;
    return out.str();
}

class TransactionTest : public MachineTest {
protected:
    MachineState Snapshot() const {
        MachineState state;
        const fs::path root = run_.Root();
        for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
             ++entry) {
            const std::string name = entry->path().lexically_relative(root).generic_string();
            if (entry->is_symlink()) {
                state.tree[name] = "link " + fs::read_symlink(entry->path()).string();
                entry.disable_recursion_pending();
            } else if (entry->is_directory()) {
                state.tree[name] = "folder";
            } else {
                state.tree[name] = "file " + ReadHostFile(entry->path().string());
            }
        }
        state.registry = host::RegistryDump();
        return state;
    }

    // Drive C: and the registry as they are now, to come back to.
    struct SavedMachine {
        std::string copy;
        std::string registry;
    };
    SavedMachine Save() const {
        SavedMachine saved{run_.Root() + ".saved", host::RegistryDump()};
        fs::remove_all(saved.copy);
        fs::copy(run_.Root(), saved.copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        return saved;
    }
    void Restore(const SavedMachine& saved) {
        fs::remove_all(run_.Root());
        fs::copy(saved.copy, run_.Root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        host::LoadRegistryDump(saved.registry);
    }

    // The machine after a clean installation of `package` over what is
    // there now, the machine itself left as it was.
    MachineState CleanInstallationOf(const Bytes& package) {
        const SavedMachine saved = Save();
        EXPECT_EQ(Install(package, "/S /D=C:\\Apps"), 0);
        const MachineState after = Snapshot();
        Restore(saved);
        return after;
    }

    // The uninstall as the machine sees it end: the uninstaller, then its
    // copy that removes it once it has ended, then the next restart.
    int UninstallCompletely() {
        const int code = Uninstall(Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName, "/S");
        const std::vector<host::HostEvent> helpers = Events("helper");
        if (helpers.empty()) return code;
        // Event texts are UTF-8; the programs take GBK.
        const Text copy = Gbk(*helpers[0].Text("applicationName"));
        const Text commandLine = Gbk(*helpers[0].Text("commandLine"));
        EXPECT_EQ(RunProgram(copy, Bytes(), commandLine.substr(commandLine.find("/CLEANUP")), true, {}, {},
                             /*uninstaller=*/true),
                  0);
        for (const host::HostEvent& restart : Events("delete-at-restart"))
            fs::remove_all(run_.HostPath(Gbk(*restart.Text("path"))));
        return code;
    }

    const Text setupLog_ = "C:\\Users\\User\\setup.log";
    std::string LastLog() { return Read(setupLog_); }
};

struct FailureCase {
    const char* what;
    int exitCode;
    const char* logged;  // a line the log must hold
    bool upgradeOnly;
    // Sets up the failure for a package of `archiveBytes` in its archive.
    void (*arrange)(TransactionTest& test, std::size_t archiveBytes);
    bool damagesLib;  // lib.dll's CRC-32 does not match its data
};

const FailureCase kFailures[] = {
    {"disk full while the archive is written", 112, u8"正在提取文件失败！", false,
     [](TransactionTest&, std::size_t) { host::SetWriteLimit(3000); }, false},
    {"disk full while the files are extracted", 112, u8"正在解压文件失败！", false,
     [](TransactionTest&, std::size_t archive) { host::SetWriteLimit(archive + archive / 2); }, false},
    {"a damaged member", 1392, u8"安装程序中的安装包已经损坏，无法解压！", false, nullptr, true},
    {"the entry refused after three of its values", 5, u8"未能写入卸载信息：", false,
     [](TransactionTest&, std::size_t) { host::SetValueWritesAllowed(3); }, false},
    {"the earlier uninstaller held open", 5, u8"未能写入卸载程序：", true,
     [](TransactionTest&, std::size_t) {
         host::SetFileHeldOpen(Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName, true, "scanner.exe");
     },
     false},
};

std::size_t RawSize(const std::vector<std::pair<std::string, std::string>>& files) {
    std::size_t size = 0;
    for (const auto& file : files) size += file.second.size();
    return size;
}

// Both versions make a Start menu entry besides the desktop shortcut, so
// that each kind of change outside the software's folder is undone too.
const std::vector<std::pair<PackageField, Bytes>> kStartMenu = {{PackageField::StartMenu, "yes"}};

Bytes V1Package() { return FooPackage(kV1Files, Form::Deflate, false, false, {}, "Foo", kStartMenu); }

Bytes V2Package(bool damagesLib) {
    return FooPackage(
        kV2Files, Form::Deflate, false, false,
        [&](std::vector<pack::ZipMember>& members) {
            if (!damagesLib) return;
            for (pack::ZipMember& member : members)
                if (member.name == "Foo/lib.dll") member.crc ^= 1;
        },
        "Foo", kStartMenu);
}

// Each failure, on a fresh machine and over v1: the machine as before,
// byte for byte, and the log says what failed and that it was undone.
TEST_F(TransactionTest, EveryFailureLeavesTheMachineAsItWas) {
    for (const bool upgrade : {false, true}) {
        for (const FailureCase& c : kFailures) {
            if (c.upgradeOnly && !upgrade) continue;
            SCOPED_TRACE(std::string(c.what) + (upgrade ? ", upgrade" : ", fresh"));
            if (upgrade) ASSERT_EQ(Install(V1Package(), "/S /D=C:\\Apps"), 0);
            const MachineState before = Snapshot();
            if (c.arrange) c.arrange(*this, RawSize(kV2Files));
            const int code = Install(V2Package(c.damagesLib), "/S /D=C:\\Apps /LOG=C:\\Users\\User\\setup.log");
            host::SetWriteLimit(std::nullopt);
            host::SetValueWritesAllowed(std::nullopt);
            host::SetFileHeldOpen(Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName, false);
            EXPECT_EQ(code, c.exitCode);
            const std::string log = LastLog();
            fs::remove(run_.HostPath(setupLog_));
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_NE(log.find(u8"已撤销本次安装所做的全部更改，恢复为安装前的状态。"), std::string::npos) << log;
            const MachineState after = Snapshot();
            EXPECT_TRUE(after == before) << Differences(before, after);
            // The earlier version still removes itself whole.
            if (upgrade) {
                EXPECT_EQ(UninstallCompletely(), 0);
                EXPECT_FALSE(Exists("C:\\Apps\\Foo"));
                EXPECT_FALSE(host::RegistryKeyExists(kMachine, kEntryKey));
            }
        }
    }
}

// An upgrade replacing more files than one backup folder holds: a damaged
// last member undoes it, every file put back from whichever folder it
// was moved into; the upgrade that goes through leaves no backup.
TEST_F(TransactionTest, AnUpgradeOfManyFilesIsUndoneWhole) {
    std::vector<std::pair<std::string, std::string>> v1, v2;
    for (int i = 0; i < 600; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        v1.push_back({name, "v1 " + name});
        v2.push_back({name, "v2 " + name});
    }
    ASSERT_EQ(Install(FooPackage(v1), "/S /D=C:\\Apps"), 0);
    const MachineState before = Snapshot();
    const Bytes damaged = FooPackage(v2, Form::Deflate, false, false, [](std::vector<pack::ZipMember>& members) {
        members.back().crc ^= 1;
    });
    EXPECT_EQ(Install(damaged, "/S /D=C:\\Apps"), 1392);
    const MachineState after = Snapshot();
    EXPECT_TRUE(after == before) << Differences(before, after);
    ASSERT_EQ(Install(FooPackage(v2), "/S /D=C:\\Apps"), 0);
    EXPECT_EQ(Read("C:\\Apps\\Foo\\f599.txt"), "v2 f599.txt");
    EXPECT_FALSE(Exists(BackupFolderOf("C:\\Apps\\", "Foo")));
}

// A cancel at every point where the installation looks at its messages
// once it has begun to change things: until the run gets through, each
// cancel restores the machine.
TEST_F(TransactionTest, ACancelAtAnyPointLeavesTheMachineAsItWas) {
    for (const bool upgrade : {false, true}) {
        SCOPED_TRACE(upgrade ? "upgrade" : "fresh");
        if (upgrade) ASSERT_EQ(Install(V1Package(), "/S /D=C:\\Apps"), 0);
        const MachineState before = Snapshot();
        const Bytes v2 = V2Package(false);
        const MachineState installed = CleanInstallationOf(v2);
        // The log of a run whose cancel arrives after `checks` looks.
        const auto cancelAfter = [&](int checks) {
            std::vector<host::UserAction> actions = {{K::Click, ControlId::AcceptButton},
                                                     {K::Click, ControlId::AcceptButton}};
            actions.insert(actions.end(), checks, host::UserAction{K::Wait});
            actions.push_back({K::Click, ControlId::RejectButton});
            EXPECT_EQ(Install(v2, "/D=C:\\Apps /LOG=C:\\Users\\User\\setup.log", true, actions), 0);
            const std::string log = LastLog();
            fs::remove(run_.HostPath(setupLog_));
            return log;
        };
        const auto lines = [](const std::string& log) { return std::count(log.begin(), log.end(), '\n'); };
        // The wait after ending processes looks many times before the
        // first step: found by halving, from where the log shows no more
        // than the preparation, the cancel and the end.
        const SavedMachine saved = Save();
        int low = 0, high = 1 << 16;
        while (low < high) {
            const int middle = (low + high) / 2;
            const std::string log = cancelAfter(middle);
            const bool cancelled = log.find(u8"已取消安装。") != std::string::npos;
            if (cancelled && lines(log) <= 4) low = middle + 1; else high = middle;
            Restore(saved);
        }
        int cancelled = 0;
        for (int checks = low;; ++checks) {
            ASSERT_LT(checks, low + 400) << "the cancel is never seen";
            const std::string log = cancelAfter(checks);
            const MachineState after = Snapshot();
            if (log.find(u8"已取消安装。") == std::string::npos) {
                // Too late: the installation was complete before the click.
                EXPECT_NE(log.find(u8"正在解压完毕！"), std::string::npos) << log;
                EXPECT_TRUE(after == installed) << Differences(installed, after);
                break;
            }
            ++cancelled;
            EXPECT_NE(log.find(u8"已撤销本次安装所做的全部更改"), std::string::npos) << log;
            ASSERT_TRUE(after == before) << "after " << checks << " checks:\n" << log << Differences(before, after);
        }
        EXPECT_GT(cancelled, 5) << "checks between steps and between members";
        // Back to where the loop began, for the next round.
        ASSERT_EQ(UninstallCompletely(), 0);
    }
}

// The process dies after every number of changes in turn (a power cut):
// the next run of the installer first undoes what the dead one did, so a
// run that then fails at once leaves v1 as it was, and one that succeeds
// leaves what a clean upgrade does.
TEST_F(TransactionTest, AnInterruptedUpgradeIsUndoneByTheNextRun) {
    ASSERT_EQ(Install(V1Package(), "/S /D=C:\\Apps"), 0);
    const MachineState v1 = Snapshot();
    const Bytes v2 = V2Package(false);
    const MachineState upgraded = CleanInstallationOf(v2);
    int crashes = 0, completed = 0;
    for (std::uint64_t changes = 0;; ++changes) {
        ASSERT_LT(changes, 400u);
        SCOPED_TRACE("crash after " + std::to_string(changes) + " changes");
        host::SetCrashAfterChanges(changes);
        const int code = Install(v2, "/S /D=C:\\Apps");
        host::SetCrashAfterChanges(std::nullopt);
        if (code == 0) {
            const MachineState after = Snapshot();
            EXPECT_TRUE(after == upgraded) << Differences(upgraded, after);
            break;
        }
        ++crashes;
        ASSERT_EQ(code, host::kCrashExitCode);
        // A run that finds the journal and then cannot write at all.
        host::SetWriteLimit(0);
        const int failed = Install(v2, "/S /D=C:\\Apps");
        host::SetWriteLimit(std::nullopt);
        EXPECT_EQ(failed, 112);
        // Cut off before the installation kept its changes, it is undone;
        // after, it is completed. Never anything in between.
        MachineState after = Snapshot();
        if (after == upgraded) {
            ++completed;
        } else {
            EXPECT_TRUE(after == v1) << Differences(v1, after);
        }
        // And one that succeeds.
        ASSERT_EQ(Install(v2, "/S /D=C:\\Apps"), 0);
        after = Snapshot();
        EXPECT_TRUE(after == upgraded) << Differences(upgraded, after);
        // v1 again, for the next crash.
        ASSERT_EQ(UninstallCompletely(), 0);
        ASSERT_EQ(Install(V1Package(), "/S /D=C:\\Apps"), 0);
        after = Snapshot();
        ASSERT_TRUE(after == v1) << Differences(v1, after);
    }
    EXPECT_GT(crashes, 10);
    EXPECT_GT(crashes - completed, 10);
}

// The uninstaller that finds an interrupted installation undoes it first,
// then removes the earlier version whole.
TEST_F(TransactionTest, TheUninstallerUndoesAnInterruptedUpgradeFirst) {
    ASSERT_EQ(Install(V1Package(), "/S /D=C:\\Apps"), 0);
    host::SetCrashAfterChanges(12);
    ASSERT_EQ(Install(V2Package(false), "/S /D=C:\\Apps"), host::kCrashExitCode);
    host::SetCrashAfterChanges(std::nullopt);
    EXPECT_EQ(UninstallCompletely(), 0);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo"));
    EXPECT_TRUE(Exists("C:\\Apps"));
    EXPECT_FALSE(host::RegistryKeyExists(kMachine, kEntryKey));
}

// A member that changes kind between versions: a file becomes a folder,
// a folder a file. The upgrade succeeds, and the uninstall leaves nothing.
TEST_F(TransactionTest, AMemberThatChangesKindIsReplaced) {
    const struct {
        std::vector<std::pair<std::string, std::string>> v1, v2;
        const char* path;
        bool folderAfter;
    } cases[] = {
        {{{"app.exe", "v1"}, {"data", "a file"}}, {{"app.exe", "v2"}, {"data/", ""}, {"data/x.txt", "x"}},
         "C:\\Apps\\Foo\\data\\x.txt", true},
        {{{"app.exe", "v1"}, {"data/", ""}, {"data/x.txt", "x"}}, {{"app.exe", "v2"}, {"data", "a file"}},
         "C:\\Apps\\Foo\\data", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(Install(FooPackage(c.v1), "/S /D=C:\\Apps"), 0);
        ASSERT_EQ(Install(FooPackage(c.v2), "/S /D=C:\\Apps"), 0);
        EXPECT_EQ(Read("C:\\Apps\\Foo\\app.exe"), "v2");
        EXPECT_TRUE(Exists(c.path));
        EXPECT_EQ(fs::is_directory(run_.HostPath("C:\\Apps\\Foo\\data")), c.folderAfter);
        EXPECT_EQ(EntryValue("DisplayVersion"), "1.0.0");
        ASSERT_EQ(UninstallCompletely(), 0);
        EXPECT_FALSE(Exists("C:\\Apps\\Foo"));
    }
}

// A failed attempt leaves nothing the next one could take for another
// program's: the retry records every file, and its uninstall leaves none.
TEST_F(TransactionTest, ARetryAfterAFailureRecordsEveryFileItWrites) {
    const MachineState before = Snapshot();
    host::SetWriteLimit(RawSize(kV1Files) + RawSize(kV1Files) / 2);
    ASSERT_EQ(Install(V1Package(), "/S /D=C:\\Apps"), 112);
    host::SetWriteLimit(std::nullopt);
    ASSERT_EQ(Install(V1Package(), "/S /D=C:\\Apps"), 0);
    ASSERT_EQ(UninstallCompletely(), 0);
    const MachineState after = Snapshot();
    EXPECT_TRUE(after == before) << Differences(before, after);
}

// A folder that was there before the installation is not the
// installation's: the uninstall empties what it wrote and leaves it.
TEST_F(TransactionTest, AFolderThatWasThereBeforeSurvivesTheUninstall) {
    MakeFolder("C:\\Apps\\Foo\\data");
    WriteFile("C:\\Apps\\Foo\\data\\mine.txt", "the user's");
    ASSERT_EQ(Install(V1Package(), "/S /D=C:\\Apps"), 0);
    ASSERT_EQ(UninstallCompletely(), 0);
    EXPECT_EQ(Read("C:\\Apps\\Foo\\data\\mine.txt"), "the user's");
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\data\\a.txt"));
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));
}

// The shortcut is the one step the installation stands without: when it
// cannot be made the log says so, the record leaves it out, and the run
// succeeds.
TEST_F(TransactionTest, AShortcutThatCannotBeMadeIsSaidSoAndNotRecorded) {
    const MachineState before = Snapshot();
    host::SetDesktopUnavailable(true);
    EXPECT_EQ(Install(FooPackage(kV1Files), "/S /D=C:\\Apps /LOG=C:\\Users\\User\\setup.log"), 0);
    host::SetDesktopUnavailable(false);
    const std::string log = LastLog();
    fs::remove(run_.HostPath(setupLog_));
    EXPECT_NE(log.find(u8"未能创建桌面快捷方式："), std::string::npos) << log;
    EXPECT_TRUE(Events("shortcut").empty());
    EXPECT_EQ(UninstallCompletely(), 0);
    const MachineState after = Snapshot();
    EXPECT_TRUE(after == before) << Differences(before, after);
}

// A journal that names anything outside the installation was not written
// by an installation of ours (a user may plant one where the installation
// directory is theirs): it is never acted on, and the run changes nothing.
TEST_F(TransactionTest, AJournalNamingAnotherPlaceIsNeverActedOn) {
    MakeFolder("C:\\Users\\User\\Documents");
    WriteFile("C:\\Users\\User\\Documents\\precious.txt", "the user's");
    const Text backup = Text("C:\\Apps\\Foo") + texts::kBackupFolderSuffix;
    MakeFolder(backup);
    for (const char* line : {"F\tC:\\Users\\User\\Documents\\precious.txt\r\n",
                             "M\tC:\\Apps\\Foo\\app.exe\tC:\\Users\\User\\Documents\\precious.txt\r\n",
                             "K\t3\tSOFTWARE\\Classes\\exefile\r\n"}) {
        SCOPED_TRACE(line);
        WriteFile(backup + "\\" + texts::kJournalFileName, line);
        const MachineState before = Snapshot();
        EXPECT_NE(Install(V1Package(), "/S /D=C:\\Apps /LOG=C:\\Users\\User\\setup.log"), 0);
        const std::string log = LastLog();
        fs::remove(run_.HostPath(setupLog_));
        EXPECT_NE(log.find(Gbk("C:\\Apps\\Foo") + "."), std::string::npos) << log;
        const MachineState after = Snapshot();
        EXPECT_TRUE(after == before) << Differences(before, after);
    }
}

}  // namespace
}  // namespace zipsetup
