// Paths the user types or the system gives that code page 936 cannot hold
// (a Hangul folder, "Zoë"): the run names the path and changes nothing,
// never writes under a look-alike ("Zoe") or a wildcard ("?").
#include <filesystem>

#include "tests/app/machine_test.h"

namespace zipsetup {
namespace {

class PathTextTest : public MachineTest {};

TEST_F(PathTextTest, ADirectoryGbkCannotHoldIsRefusedByName) {
    const struct {
        const char* what;
        std::string directory;  // UTF-8, as typed
        std::string shown;      // in the log
        Text lookAlike;         // a folder that stays empty (what a best fit would have used)
    } cases[] = {
        {"Hangul", u8"C:\\앱", u8"C:\\□\\", "C:\\Apps"},
        {"a Latin letter GBK lacks", u8"C:\\Users\\Zoë", u8"C:\\Users\\Zo□\\", "C:\\Users\\Zoe"},
    };
    for (const auto& c : cases) {
        MakeFolder(c.lookAlike);
        EXPECT_EQ(Install(FooPackage({{"app.exe", "program"}}), "/S /D=" + c.directory + " /LOG=C:\\setup.log"), 1603)
            << c.what;
        const std::string log = Read("C:\\setup.log");
        EXPECT_NE(log.find(u8"路径中含有无法在中文（GBK）编码中表示的字符，无法安装到此位置：" + c.shown), std::string::npos)
            << c.what << log;
        EXPECT_EQ(log.find(u8"以管理员身份运行"), std::string::npos) << c.what << log;
        EXPECT_TRUE(std::filesystem::is_empty(run_.HostPath(c.lookAlike))) << c.what;
        EXPECT_FALSE(host::RegistryKeyExists(kMachine, kEntryKey)) << c.what;
    }
}

// A desktop whose name GBK cannot hold (and has no alias): no shortcut,
// the log says so naming it, the record holds none, and the uninstall
// completes.
TEST_F(PathTextTest, ADesktopGbkCannotHoldGetsNoShortcutAndSaysSo) {
    host::SetDesktopFolder(Text("C:\\Users\\Zo") + kUnrepresentableCharacter + "\\Desktop");
    ASSERT_EQ(Install(FooPackage({{"app.exe", "program"}}), "/S /D=C:\\Apps /LOG=C:\\setup.log"), 0);
    host::SetDesktopFolder(Text());
    const std::string log = Read("C:\\setup.log");
    EXPECT_NE(log.find(u8"C:\\Users\\Zo□\\Desktop\\Foo.lnk"), std::string::npos) << log;
    EXPECT_FALSE(Exists("C:\\Users\\Zoe\\Desktop\\Foo.lnk"));
    const Text record = Read(RecordBesideProgram(Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName));
    EXPECT_EQ(record.find("Foo.lnk"), Text::npos);
    EXPECT_EQ(Uninstall(Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName, "/S"), 0);
    EXPECT_FALSE(Exists("C:\\Apps\\Foo\\app.exe"));
}

}  // namespace
}  // namespace zipsetup
