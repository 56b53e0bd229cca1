// The install–uninstall cycle on one simulated machine, as users and
// deployment tools meet it: a standard user, a second copy elsewhere, an
// upgrade, another spelling of the path, a file that was there before, a
// damaged or failing write, the uninstaller's own switches. Each run is the
// installer's or the uninstaller's whole start-up; the machine (files,
// registry) carries over from one run to the next.
#include "tests/app/machine_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/gbk_texts.h"
#include "engine/default_install_directory.h"
#include "platform/host/host_platform.h"
#include "platform/private_folder.h"

namespace zipsetup {
namespace {

using testing::Gbk;

using LifeCycleTest = MachineTest;

const Text kUninstallerA = Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName;

// A standard user removes a machine-wide installation from a folder users
// may write: the files go, the entry cannot. The run fails, says what
// stayed, and keeps the uninstaller for a run with rights.
TEST_F(LifeCycleTest, AnEntryThatCannotBeDeletedFailsTheUninstallAndKeepsTheUninstaller) {
    const Bytes package = FooPackage({{"app.exe", "program"}});
    ASSERT_EQ(Install(package, "/S /D=C:\\Apps"), 0);
    ASSERT_TRUE(host::RegistryKeyExists(kMachine, kEntryKey));

    EXPECT_EQ(Uninstall(kUninstallerA, "/S", /*elevated=*/false), 1603);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));
    EXPECT_TRUE(host::RegistryKeyExists(kMachine, kEntryKey));
    EXPECT_TRUE(Exists(kUninstallerA));
    EXPECT_TRUE(Events("helper").empty());

    // Asked, the box names the entry that stayed.
    EXPECT_EQ(Uninstall(kUninstallerA, "", false, {6, 1}), 0);
    const auto boxes = Events("messagebox");
    ASSERT_EQ(boxes.size(), 2u);
    const std::string text = *boxes[1].Text("text");
    EXPECT_NE(text.find(u8"未能删除“应用和功能”中的卸载信息"), std::string::npos) << text;
    EXPECT_NE(text.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo"),
              std::string::npos)
        << text;
    EXPECT_TRUE(Events("helper").empty());

    // Run again with rights, it completes.
    EXPECT_EQ(Uninstall(kUninstallerA, "/S", true), 0);
    EXPECT_FALSE(host::RegistryKeyExists(kMachine, kEntryKey));
    EXPECT_EQ(Events("helper").size(), 1u);
}

// Two copies in two folders: the entry names the later one, and removing
// the earlier copy leaves it listed.
TEST_F(LifeCycleTest, UninstallingOneCopyLeavesTheEntryOfAnother) {
    const Bytes package = FooPackage({{"app.exe", "program"}});
    MakeFolder("C:\\B");
    ASSERT_EQ(Install(package, "/S /D=C:\\Apps"), 0);
    ASSERT_EQ(Install(package, "/S /D=C:\\B"), 0);
    const std::string quotedB = "\"C:\\B\\Foo\\" + std::string(texts::kUninstallerFileName) + "\"";
    ASSERT_EQ(EntryValue("UninstallString"), quotedB);

    EXPECT_EQ(Uninstall(kUninstallerA, "/S"), 0);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));
    EXPECT_TRUE(Events("registry-delete").empty());
    EXPECT_EQ(EntryValue("UninstallString"), quotedB);
    EXPECT_TRUE(Exists("C:\\B\\Foo\\app.exe"));

    // The later copy's own uninstaller still removes its entry, in any case of letters.
    host::SetRegistryValue(kMachine, kEntryKey, "UninstallString", Text(quotedB).replace(1, 4, "c:\\b") + '\0');
    EXPECT_EQ(Uninstall(Text("C:\\B\\Foo\\") + texts::kUninstallerFileName, "/S"), 0);
    EXPECT_FALSE(host::RegistryKeyExists(kMachine, kEntryKey));
}

// The next installer proposes the folder the software went to, even where
// the software's name also names a folder above it.
TEST_F(LifeCycleTest, TheProposalIsTheParentOfTheSoftwaresFolderWhateverThePathHolds) {
    MakeFolder("C:\\Foo");
    MakeFolder("C:\\Foo\\Bar\\Foo");
    const struct {
        const char* directory;
        const char* proposed;
    } cases[] = {{"C:\\Foo", "C:\\Foo\\"}, {"C:\\Foo\\Bar\\Foo", "C:\\Foo\\Bar\\Foo\\"}, {"C:\\Apps", "C:\\Apps\\"}};
    for (const auto& c : cases) {
        ASSERT_EQ(Install(FooPackage({{"app.exe", "program"}}), std::string("/S /D=") + c.directory), 0);
        EXPECT_EQ(DefaultInstallDirectory("Foo"), c.proposed) << c.directory;
    }
}

// /D= with forward slashes, and a relative path typed into the path box,
// are recorded as the absolute folder the files went to, so the
// uninstaller can remove them.
TEST_F(LifeCycleTest, AnotherSpellingOfTheDirectoryMakesAWorkingUninstaller) {
    const Bytes package = FooPackage({{"app.exe", "program"}});
    ASSERT_EQ(Install(package, "/S /D=C:/Apps"), 0);
    EXPECT_EQ(EntryValue("InstallLocation"), "C:\\Apps\\Foo");
    EXPECT_EQ(Uninstall(kUninstallerA, "/S"), 0);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));

    // Typed relative to the installer's folder, its working folder.
    MakeFolder("C:\\Users\\User\\Apps");
    using K = host::UserActionKind;
    ASSERT_EQ(Install(package, "", true,
                      {{K::Click, ControlId::AcceptButton},
                       {K::SetPathText, ControlId::PathBox, "..\\Apps"},
                       {K::Click, ControlId::AcceptButton}}),
              0);
    EXPECT_EQ(EntryValue("InstallLocation"), "C:\\Users\\User\\Apps\\Foo");
    EXPECT_EQ(Uninstall(Text("C:\\Users\\User\\Apps\\Foo\\") + texts::kUninstallerFileName, "/S"), 0);
    EXPECT_FALSE(Exists("C:\\Users\\User\\Apps\\Foo\\app.exe"));
}

// A file at a member's place before the installation, which no earlier
// installation of this software recorded, is overwritten as the package
// asks but not deleted by the uninstall; one an earlier installation
// recorded is the software's own.
TEST_F(LifeCycleTest, TheUninstallDeletesNoFileThatWasThereBeforeUnlessItWasOurs) {
    MakeFolder("C:\\Apps\\Foo");
    MakeFolder("C:\\Apps\\Foo\\shared");
    WriteFile("C:\\Apps\\Foo\\shared\\common.dll", "another program's");
    const Bytes v1 = FooPackage({{"app.exe", "v1"}, {"shared/", ""}, {"shared/common.dll", "ours"}});
    ASSERT_EQ(Install(v1, "/S /D=C:\\Apps"), 0);
    EXPECT_EQ(Read("C:\\Apps\\Foo\\shared\\common.dll"), "ours");
    EXPECT_EQ(Uninstall(kUninstallerA, "/S"), 0);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));
    EXPECT_TRUE(Exists("C:\\Apps\\Foo\\shared\\common.dll"));

    // Into a clean folder, then an upgrade over it: what v1 wrote and v2
    // writes again stays v2's to delete.
    std::filesystem::remove_all(run_.HostPath("C:\\Apps\\Foo"));
    ASSERT_EQ(Install(v1, "/S /D=C:\\Apps"), 0);
    const Bytes v2 = FooPackage({{"app.exe", "v2"}, {"shared/", ""}, {"shared/common.dll", "v2"}, {"new.txt", "v2"}});
    ASSERT_EQ(Install(v2, "/S /D=C:\\Apps"), 0);
    EXPECT_EQ(Uninstall(kUninstallerA, "/S"), 0);
    for (const char* path : {"C:\\Apps\\Foo\\app.exe", "C:\\Apps\\Foo\\new.txt", "C:\\Apps\\Foo\\shared"})
        EXPECT_FALSE(Exists(path)) << path;
}

// A write that fails leaves no partial archive, in either form, and a
// solid stream that does not decode is a damaged package.
TEST_F(LifeCycleTest, AFailedArchiveWriteLeavesNoPartialArchive) {
    const std::string big(400000, 'x');
    const Text archive = Text("C:\\Apps\\Foo") + texts::kArchiveSuffix;
    struct Case {
        const char* what;
        Form form;
        bool damage;
        std::uint64_t writeLimit;
        int exitCode;
        const char* logged;
        bool rightsAdvice;  // no rights would not help a damaged package
    };
    const Case cases[] = {
        {"deflate, disk full", Form::Deflate, false, 1000, 112, u8"正在提取文件失败！", true},
        {"solid, disk full", Form::Solid, false, 1000, 112, u8"正在提取文件失败！", true},
        {"solid, damaged stream", Form::Solid, true, 0, 1392, u8"安装程序中的安装包已经损坏，无法解压！", false},
    };
    for (const Case& c : cases) {
        const Bytes package = FooPackage({{"app.exe", big}}, c.form, c.damage);
        host::SetWriteLimit(c.writeLimit ? std::optional<std::uint64_t>(c.writeLimit) : std::nullopt);
        EXPECT_EQ(Install(package, "/S /D=C:\\Apps /LOG=C:\\setup.log"), c.exitCode) << c.what;
        host::SetWriteLimit(std::nullopt);
        EXPECT_FALSE(Exists(archive)) << c.what;
        const std::string log = Read("C:\\setup.log");
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << log;
        EXPECT_NE(log.find(u8"已删除未写完的安装包文件。"), std::string::npos) << c.what << log;
        EXPECT_EQ(log.find(u8"以管理员身份运行") != std::string::npos, c.rightsAdvice) << c.what << log;
    }
}

// /CLEANUP belongs to the copy in its own folder: the installed
// uninstaller refuses it and schedules nothing.
TEST_F(LifeCycleTest, TheInstalledUninstallerRefusesTheCopysSwitch) {
    ASSERT_EQ(Install(FooPackage({{"app.exe", "program"}}), "/S /D=C:\\Apps"), 0);
    EXPECT_EQ(Uninstall(kUninstallerA, "/S /CLEANUP=7"), 87);
    EXPECT_TRUE(Events("delete-at-restart").empty());
    EXPECT_TRUE(Exists(kUninstallerA));
    EXPECT_TRUE(Exists("C:\\Apps\\Foo\\app.exe"));
}

// The copy that removes the uninstaller starts from a folder made anew with
// an access list of its own; a folder somebody made there first is never
// used.
TEST_F(LifeCycleTest, TheCopyStartsOnlyFromAPrivateFolderMadeAnew) {
    const Bytes package = FooPackage({{"app.exe", "program"}});
    ASSERT_EQ(Install(package, "/S /D=C:\\Apps"), 0);
    ASSERT_EQ(Uninstall(kUninstallerA, "/S"), 0);
    const auto folders = Events("private-folder");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(*folders[0].Text("security"), platform::PrivateFolderSecurity(host::kSimulatedUserSid));
    const auto helpers = Events("helper");
    ASSERT_EQ(helpers.size(), 1u);
    EXPECT_EQ(helpers[0].Text("applicationName")->rfind(*folders[0].Text("path") + "\\", 0), 0u);

    // Planted beforehand: the folder the next uninstaller (same process id) would use.
    ASSERT_EQ(Install(package, "/S /D=C:\\Apps"), 0);
    const std::string planted = *folders[0].Text("path");
    std::filesystem::remove_all(run_.HostPath(Gbk(planted)));
    MakeFolder(Gbk(planted));
    WriteFile(Gbk(planted) + "\\" + texts::kUninstallerFileName, "planted");
    EXPECT_EQ(Uninstall(kUninstallerA, "/S"), 0);
    EXPECT_TRUE(Events("helper").empty());
    EXPECT_EQ(Read(Gbk(planted) + "\\" + texts::kUninstallerFileName), "planted");
    EXPECT_EQ(Events("delete-at-restart").size(), 3u);  // the uninstaller, its record, the folder
}

// A user's own installation: no rights needed, the user's Programs folder
// (made when missing), the entry under HKEY_CURRENT_USER only, found there
// by the next installer; the machine's entry of the same name is not its.
TEST_F(LifeCycleTest, AUsersOwnInstallationStaysInTheUsersPlaces) {
    constexpr platform::RegistryKey kUser = 0x80000001u;
    const Bytes package = FooPackage({{"app.exe", "program"}}, Form::Solid, false, /*userScope=*/true);
    host::SetRegistryValue(kMachine, kEntryKey, "UninstallString", Text("\"C:\\Apps\\Foo\\x.exe\"") + '\0');
    MakeFolder("C:\\Apps\\Foo");
    EXPECT_EQ(DefaultInstallDirectory("Foo", true), "C:\\Users\\User\\AppData\\Local\\Programs");
    ASSERT_EQ(Install(package, "/S /LOG=C:\\setup.log", /*elevated=*/false), 0);
    const Text folder = "C:\\Users\\User\\AppData\\Local\\Programs\\Foo";
    EXPECT_EQ(Read(folder + "\\app.exe"), "program");
    for (const auto& e : Events("registry-set")) EXPECT_EQ(e.Text("key")->rfind("HKCU\\", 0), 0u) << *e.Text("key");
    EXPECT_EQ(EntryValue("InstallLocation", kUser), folder);
    EXPECT_EQ(Read("C:\\setup.log").find(u8"没有管理员权限"), std::string::npos);
    EXPECT_EQ(host::RunLocksTaken().back().rfind("Local\\zipsetup-", 0), 0u);
    EXPECT_EQ(DefaultInstallDirectory("Foo", true), "C:\\Users\\User\\AppData\\Local\\Programs\\");

    EXPECT_EQ(Uninstall(folder + "\\" + texts::kUninstallerFileName, "/S", false), 0);
    EXPECT_FALSE(host::RegistryKeyExists(kUser, kEntryKey));
    EXPECT_TRUE(host::RegistryKeyExists(kMachine, kEntryKey));
    EXPECT_FALSE(Exists(folder + "\\app.exe"));
}

// An upgrade over a file another program holds open replaces every file or
// none: unattended it ends with 32 naming the file and the program, asked
// it offers to try again; either way the old version stays whole.
TEST_F(LifeCycleTest, AnUpgradeOverAFileInUseChangesNothing) {
    const Text app = "C:\\Apps\\Foo\\app.exe";
    const Text data = "C:\\Apps\\Foo\\data.dat";
    ASSERT_EQ(Install(FooPackage({{"app.exe", "v1"}, {"data.dat", "v1"}}), "/S /D=C:\\Apps"), 0);
    const Bytes v2 = FooPackage({{"app.exe", "v2"}, {"data.dat", "v2"}, {"new.txt", "v2"}}, Form::Solid);
    host::SetFileHeldOpen(app, true, "editor.exe");

    EXPECT_EQ(Install(v2, "/S /D=C:\\Apps /LOG=C:\\setup.log"), 32);
    const std::string log = Read("C:\\setup.log");
    for (const char* line : {u8"以下文件正被其他程序使用，无法替换，未安装任何文件：", "C:\\Apps\\Foo\\app.exe",
                             u8"正在使用这些文件的程序：editor.exe", u8"退出代码：32"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    using K = host::UserActionKind;
    ASSERT_EQ(RunProgram("C:\\Users\\User\\Downloads\\setup.exe", v2, "/D=C:\\Apps", true, {4, 2},
                         {{K::Click, ControlId::AcceptButton}, {K::Click, ControlId::AcceptButton}}),
              0);
    const auto boxes = Events("messagebox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(*boxes[0].Text("text"), *boxes[1].Text("text"));
    EXPECT_EQ(*boxes[0].Text("text"), std::string(u8"以下文件正被其他程序使用，无法替换。请关闭这些程序后点击“重试”，"
                                                  u8"或点击“取消”不安装：\r\nC:\\Apps\\Foo\\app.exe\r\n\r\n"
                                                  u8"正在使用这些文件的程序：editor.exe"));

    for (const Text& path : {app, data}) EXPECT_EQ(Read(path), "v1") << path;
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\new.txt"));
    EXPECT_FALSE(Exists(Text("C:\\Apps\\Foo") + texts::kArchiveSuffix));
}

TEST(PrivateFolderSecurityTest, GrantsSystemAdministratorsAndTheUserOnlyAndInheritsNothing) {
    EXPECT_EQ(platform::PrivateFolderSecurity("S-1-5-21-1-2-3-1001"),
              "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-1-2-3-1001)");
    EXPECT_EQ(platform::PrivateFolderSecurity("S-1-5-18"), "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-18)");
    for (const char* notASid : {"", "S-1-", "S-1-5-", "S-1-5)(A;;FA;;;WD", "S-1-5--1", "WD"})
        EXPECT_EQ(platform::PrivateFolderSecurity(notASid), "") << notASid;
}

}  // namespace
}  // namespace zipsetup
