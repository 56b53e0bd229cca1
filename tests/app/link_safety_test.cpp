// Links on a machine others share: a junction or symbolic link (a host
// symbolic link in the simulator) that somebody without the run's rights
// put on an installation's paths. Nothing outside the installation
// changes: the installer refuses before its first change, the uninstaller
// deletes nothing behind a link and keeps it.
#include <algorithm>
#include <filesystem>

#include "tests/app/machine_test.h"

namespace zipsetup {
namespace {

const Text kUninstallerA = Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName;


const Text kOther = "C:\\Other";
const char* kLinkRefused = u8"安装路径上的文件夹是一个链接";

class LinkSafetyTest : public MachineTest {
protected:
    // Another program's folder, and a link to it at `at`.
    void PlantLink(const Text& at) {
        std::filesystem::remove_all(run_.HostPath(at));
        std::filesystem::create_directory_symlink(run_.HostPath(kOther), run_.HostPath(at));
    }
    void MakeOtherProgram() {
        MakeFolder(kOther);
        WriteFile(kOther + "\\version.dll", "the other program's own");
        WriteFile(kOther + "\\app.exe", "the other program's app");
    }
    // Every file under the other program's folder with its content.
    std::vector<std::string> OtherProgram() {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(run_.HostPath(kOther)))
            files.push_back(entry.path().string() + "=" + (entry.is_regular_file() ? ReadHostFile(entry.path()) : ""));
        std::sort(files.begin(), files.end());
        return files;
    }
};

const std::vector<std::pair<std::string, std::string>> kFiles = {{"app.exe", "program"}, {"plugins/", ""},
                                                                 {"plugins/version.dll", "plugin"}};

// Before the first change: a link anywhere on the paths an installation
// or an upgrade writes to ends it with 1603, changing nothing, the log
// naming the link.
TEST_F(LinkSafetyTest, ALinkOnAnInstallationsPathsChangesNothing) {
    const struct {
        const char* what;
        bool upgrade;  // v1 installed first, then the link planted
        std::string link;  // UTF-8, as the log shows it
    } cases[] = {
        {"a member's folder, first install", false, "C:\\Apps\\Foo\\plugins"},
        {"the software's folder", false, "C:\\Apps\\Foo"},
        {"the installation directory", false, "C:\\Apps"},
        {"the temporary archive's name", false, u8"C:\\Apps\\Foo安装包文件.zip"},
        {"the backup folder's name", false, u8"C:\\Apps\\Foo.安装备份"},
        {"a recorded folder, upgrade", true, "C:\\Apps\\Foo\\plugins"},
        {"the software's folder, upgrade", true, "C:\\Apps\\Foo"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(run_.HostPath("C:\\Apps"));
        std::filesystem::remove_all(run_.HostPath(kOther));
        host::DeleteRegistryKey(kMachine, kEntryKey);
        MakeFolder("C:\\Apps");
        MakeOtherProgram();
        if (c.upgrade) ASSERT_EQ(Install(FooPackage(kFiles), "/S /D=C:\\Apps"), 0) << c.what;
        if (c.link == "C:\\Apps\\Foo\\plugins") MakeFolder("C:\\Apps\\Foo");
        PlantLink(Gbk(c.link));
        const std::vector<std::string> before = OtherProgram();
        const auto entryBefore = host::RegistryValue(kMachine, kEntryKey, "DisplayVersion");

        EXPECT_EQ(Install(FooPackage(kFiles), "/S /D=C:\\Apps /LOG=C:\\setup.log"), 1603) << c.what;
        EXPECT_EQ(OtherProgram(), before) << c.what;
        EXPECT_EQ(host::RegistryValue(kMachine, kEntryKey, "DisplayVersion"), entryBefore) << c.what;
        const std::string log = Read("C:\\setup.log");
        EXPECT_NE(log.find(kLinkRefused), std::string::npos) << c.what << log;
        EXPECT_NE(log.find(c.link), std::string::npos) << c.what << log;
        EXPECT_EQ(log.find(u8"以管理员身份运行"), std::string::npos) << c.what << log;
    }
}

// The uninstall meets a recorded folder that is now a link (a data folder
// moved to another drive): it deletes the rest, keeps the link and what it
// leads to, keeps the entry and the uninstaller, and ends 1603.
TEST_F(LinkSafetyTest, TheUninstallDeletesNothingBehindALink) {
    MakeOtherProgram();
    ASSERT_EQ(Install(FooPackage(kFiles), "/S /D=C:\\Apps /LOG=C:\\setup.log"), 0) << Read("C:\\setup.log");
    PlantLink("C:\\Apps\\Foo\\plugins");
    const std::vector<std::string> before = OtherProgram();

    EXPECT_EQ(Uninstall(kUninstallerA, "/S"), 1603);
    EXPECT_EQ(OtherProgram(), before);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));
    EXPECT_TRUE(std::filesystem::is_symlink(run_.HostPath("C:\\Apps\\Foo\\plugins")));
    EXPECT_TRUE(host::RegistryKeyExists(kMachine, kEntryKey));
    EXPECT_TRUE(Exists(kUninstallerA));

    // Asked, the box names the link it kept.
    EXPECT_EQ(Uninstall(kUninstallerA, "", true, {6, 1}), 0);
    const auto boxes = Events("messagebox");
    ASSERT_EQ(boxes.size(), 2u);
    const std::string text = *boxes[1].Text("text");
    EXPECT_NE(text.find(u8"已变成链接"), std::string::npos) << text;
    EXPECT_NE(text.find("C:\\Apps\\Foo\\plugins"), std::string::npos) << text;
    EXPECT_EQ(OtherProgram(), before);
}

// The installation directory itself a link: the uninstall deletes nothing.
TEST_F(LinkSafetyTest, TheUninstallOfAFolderThatIsNowALinkDeletesNothing) {
    MakeOtherProgram();
    ASSERT_EQ(Install(FooPackage(kFiles), "/S /D=C:\\Apps"), 0);
    // The uninstaller and its record moved into the other folder, and the
    // installation's folder pointed there.
    MakeFolder(kOther + "\\Foo");
    std::filesystem::copy_file(run_.HostPath(kUninstallerA), run_.HostPath(kOther + "\\Foo\\" + texts::kUninstallerFileName));
    std::filesystem::copy_file(run_.HostPath(RecordBesideProgram(kUninstallerA)),
                               run_.HostPath(RecordBesideProgram(kOther + "\\Foo\\" + texts::kUninstallerFileName)));
    WriteFile(kOther + "\\Foo\\app.exe", "the other program's copy");
    std::filesystem::remove_all(run_.HostPath("C:\\Apps"));
    std::filesystem::create_directory_symlink(run_.HostPath(kOther), run_.HostPath("C:\\Apps"));
    const std::vector<std::string> before = OtherProgram();

    EXPECT_EQ(Uninstall(kUninstallerA, "/S"), 1603);
    EXPECT_EQ(OtherProgram(), before);
    EXPECT_TRUE(host::RegistryKeyExists(kMachine, kEntryKey));
}

// A link at a file's own name (the log an elevated run writes into a
// folder users may write) is never written through.
TEST_F(LinkSafetyTest, ALogNameThatIsALinkIsNotWrittenThrough) {
    MakeOtherProgram();
    const std::vector<std::string> before = OtherProgram();
    std::filesystem::create_symlink(run_.HostPath(kOther + "\\version.dll"), run_.HostPath("C:\\setup.log"));
    EXPECT_NE(Install(FooPackage(kFiles), "/S /D=C:\\Apps /LOG=C:\\setup.log"), 0);
    EXPECT_EQ(OtherProgram(), before);
}

}  // namespace
}  // namespace zipsetup
