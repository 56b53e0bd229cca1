// One identity for each installation, as Windows names it: the installer
// and the uninstaller take the same lock, a name differing only in letter
// case is the same software, and the uninstaller acts only on the record of
// the folder it runs from, in the account whose entry it is.
#include <filesystem>

#include "engine/run_lock.h"
#include "tests/app/machine_test.h"

namespace zipsetup {
namespace {

const Text kUninstallerA = Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName;


constexpr platform::RegistryKey kUser = 0x80000001u;

class OneIdentityTest : public MachineTest {
protected:
    std::string LastLock() const { return host::RunLocksTaken().empty() ? "" : host::RunLocksTaken().back(); }
};

// The installer takes its lock from the package's scope, the uninstaller
// from its record's: the same name even where the entry of a machine-wide
// package fell back to HKEY_CURRENT_USER (a standard user's run).
TEST_F(OneIdentityTest, TheInstallerAndTheUninstallerTakeTheSameLock) {
    const Text programs = Text(host::kUserProgramsFolder) + "\\Foo\\" + texts::kUninstallerFileName;
    const struct {
        const char* what;
        bool userScope;
        bool elevated;
        const char* directory;
        Text uninstaller;
        platform::RegistryKey entryRoot;
        const char* lockPrefix;
    } cases[] = {
        {"machine-wide, elevated", false, true, " /D=C:\\Apps", kUninstallerA, kMachine, "zipsetup-machine\\"},
        {"machine-wide, the entry fell back to the user's", false, false, " /D=C:\\Apps", kUninstallerA, kUser,
         "Global\\"},
        {"the user's own", true, false, "", programs, kUser, "Local\\"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Install(FooPackage({{"app.exe", "program"}}, Form::Deflate, false, c.userScope),
                          std::string("/S") + c.directory, c.elevated),
                  0)
            << c.what;
        ASSERT_TRUE(host::RegistryKeyExists(c.entryRoot, kEntryKey)) << c.what;
        const std::string installerLock = LastLock();
        EXPECT_EQ(installerLock.rfind(c.lockPrefix, 0), 0u) << c.what << installerLock;
        EXPECT_EQ(Uninstall(c.uninstaller, "/S", c.elevated), 0) << c.what;
        EXPECT_EQ(LastLock(), installerLock) << c.what;
    }
    // Letter case does not make another lock.
    EXPECT_EQ(RunLockName("Case", false), RunLockName("CASE", false));
    EXPECT_EQ(RunLockName(Gbk(u8"Ｃａｓｅ"), true), RunLockName(Gbk(u8"ＣＡＳＥ"), true));
    EXPECT_NE(RunLockName("Case", false), RunLockName("Case", true));
}

// A user without rights holds the machine-wide name first: runs with
// rights still go (their lock is in the namespace only they reach); a
// standard run finds the software busy (1618) and writes nothing.
TEST_F(OneIdentityTest, AMachineWideLockTakenFirstByAStandardUserBlocksNoRunWithRights) {
    host::SquatRunLock(RunLockName("Foo", false));
    const Bytes package = FooPackage({{"app.exe", "program"}});
    EXPECT_EQ(Install(package, "/S /D=C:\\Apps", /*elevated=*/true), 0);
    EXPECT_EQ(LastLock().rfind("zipsetup-machine\\", 0), 0u) << LastLock();
    EXPECT_EQ(Uninstall(kUninstallerA, "/S", true), 0);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));
    EXPECT_EQ(Install(package, "/S /D=C:\\Apps", /*elevated=*/false), 1618);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));
    EXPECT_FALSE(host::RegistryKeyExists(kUser, kEntryKey));
}

// v1 "Case", v2 "CASE": the same folder and the same entry on Windows. The
// upgrade finds v1's record and keeps its files in its own; the uninstall
// removes them all and the entry.
TEST_F(OneIdentityTest, ANameDifferingOnlyInCaseIsTheSameSoftware) {
    host::SetCaseBlindNames(true);
    ASSERT_EQ(Install(FooPackage({{"app.exe", "v1"}, {"old.txt", "v1 only"}}, Form::Deflate, false, false, {}, "Case"),
                      "/S /D=C:\\Apps"),
              0);
    ASSERT_EQ(Install(FooPackage({{"app.exe", "v2"}}, Form::Deflate, false, false, {}, "CASE"), "/S /D=C:\\Apps"), 0);
    EXPECT_EQ(Read("C:\\Apps\\Case\\app.exe"), "v2");
    const Text uninstaller = Text("C:\\Apps\\CASE\\") + texts::kUninstallerFileName;
    EXPECT_EQ(Uninstall(uninstaller, "/S"), 0);
    EXPECT_FALSE(Exists("C:\\Apps\\Case\\app.exe"));
    EXPECT_FALSE(Exists("C:\\Apps\\Case\\old.txt"));
    EXPECT_FALSE(host::RegistryKeyExists(kMachine, Text(texts::kUninstallKeyPrefix) + "Case"));
}

// The uninstaller moved with its folder, or beside another installation's
// record: the record is not its folder's, it is refused as damaged (1392)
// and nothing is deleted.
TEST_F(OneIdentityTest, ARecordThatIsNotTheUninstallersFolderIsRefused) {
    MakeFolder("C:\\B");
    ASSERT_EQ(Install(FooPackage({{"app.exe", "program"}}), "/S /D=C:\\Apps"), 0);
    ASSERT_EQ(Install(FooPackage({{"app.exe", "program"}}), "/S /D=C:\\B"), 0);

    // Beside the record of the copy in C:\B.
    const Text recordA = RecordBesideProgram(kUninstallerA);
    const std::string ownRecord = Read(recordA);
    std::filesystem::copy_file(run_.HostPath(RecordBesideProgram(Text("C:\\B\\Foo\\") + texts::kUninstallerFileName)),
                               run_.HostPath(recordA), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Uninstall(kUninstallerA, "/S"), 1392);
    EXPECT_TRUE(Exists("C:\\B\\Foo\\app.exe"));
    EXPECT_TRUE(Exists("C:\\Apps\\Foo\\app.exe"));
    EXPECT_TRUE(host::RegistryKeyExists(kMachine, kEntryKey));
    WriteFile(recordA, ownRecord);

    // Moved with its folder; asked, the box says where the record points.
    std::filesystem::rename(run_.HostPath("C:\\Apps\\Foo"), run_.HostPath("C:\\Moved"));
    const Text moved = Text("C:\\Moved\\") + texts::kUninstallerFileName;
    EXPECT_EQ(Uninstall(moved, "/S"), 1392);
    EXPECT_TRUE(Exists("C:\\Moved\\app.exe"));
    EXPECT_EQ(Uninstall(moved, "", true, {6}), 0);
    const auto boxes = Events("messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].Text("text")->find("C:\\Apps\\Foo\\"), std::string::npos) << *boxes[0].Text("text");
    EXPECT_TRUE(Exists("C:\\Moved\\app.exe"));
}

// A deployment tool's run as SYSTEM of a user's own installation: the
// user's entry is in a registry part it cannot see. It fails before
// deleting anything.
TEST_F(OneIdentityTest, ASystemUninstallOfAUsersInstallationFailsBeforeDeleting) {
    ASSERT_EQ(Install(FooPackage({{"app.exe", "program"}}, Form::Deflate, false, true), "/S", false), 0);
    const Text folder = Text(host::kUserProgramsFolder) + "\\Foo\\";
    host::SetLocalSystem(true);
    EXPECT_EQ(Uninstall(folder + texts::kUninstallerFileName, "", true), 1603);
    host::SetLocalSystem(false);
    EXPECT_TRUE(Exists(folder + "app.exe"));
    EXPECT_TRUE(host::RegistryKeyExists(kUser, kEntryKey));
    EXPECT_TRUE(Events("messagebox").empty());
}

}  // namespace
}  // namespace zipsetup
