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

}  // namespace
}  // namespace zipsetup
