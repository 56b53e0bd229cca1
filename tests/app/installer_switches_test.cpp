// The installer's switches read from whole command lines.
#include "app/installer_switches.h"

#include <gtest/gtest.h>

#include "common/gbk_texts.h"
#include "platform/codepage.h"

namespace zipsetup {
namespace {

TEST(InstallerSwitchesTest, CommandLinesGiveTheirSwitches) {
    struct Case {
        const char* line;
        RunMode mode;
        const char* directory;  // null: not given
        const char* logFile;
        bool help;
        const char* invalid;
    };
    using M = RunMode;
    const Case cases[] = {
        {"setup.exe", M::Interactive, nullptr, "", false, ""},
        {"\"C:\\Down loads\\setup.exe\" /S", M::Silent, nullptr, "", false, ""},
        {"setup.exe /s", M::Silent, nullptr, "", false, ""},
        {"setup.exe -S", M::Silent, nullptr, "", false, ""},
        {"setup.exe /p", M::Passive, nullptr, "", false, ""},
        {"setup.exe /P -s", M::Silent, nullptr, "", false, ""},
        {"setup.exe /S /D=C:\\Apps", M::Silent, "C:\\Apps", "", false, ""},
        // As the last switch /D= takes the rest of the line: an unquoted
        // path with blanks, as package managers pass it.
        {"setup.exe /S /D=C:\\Program Files\\My App", M::Silent, "C:\\Program Files\\My App", "", false, ""},
        {"setup.exe /S /d=C:\\My  Apps  ", M::Silent, "C:\\My  Apps", "", false, ""},
        {"setup.exe \"/D=C:\\My Apps\" /S", M::Silent, "C:\\My Apps", "", false, ""},
        {"setup.exe /D=\"C:\\My Apps\" /P", M::Passive, "C:\\My Apps", "", false, ""},
        {"setup.exe /S /LOG=\"C:\\logs\\setup log.txt\" /D=D:\\Apps", M::Silent, "D:\\Apps",
         "C:\\logs\\setup log.txt", false, ""},
        {"setup.exe -log=setup.log", M::Interactive, nullptr, "setup.log", false, ""},
        {"setup.exe /D=\\\\server\\share\\Apps", M::Interactive, "\\\\server\\share\\Apps", "", false, ""},
        // Not last: the value ends at the blank, and the rest is ignored.
        {"setup.exe /D=C:\\A B /S", M::Silent, "C:\\A", "", false, ""},
        {"setup.exe /?", M::Interactive, nullptr, "", true, ""},
        {"setup.exe /S -help", M::Silent, nullptr, "", true, ""},
        // Arguments the installer does not know are ignored.
        {"setup.exe /X /VERYSILENT /Silent S foo", M::Interactive, nullptr, "", false, ""},
        // Invalid parameters: a known switch in a form it does not take, an
        // empty or relative directory.
        {"setup.exe /S /D=", M::Silent, nullptr, "", false, "/D="},
        {"setup.exe /S /D=Apps", M::Silent, "Apps", "", false, "/D=Apps"},
        {"setup.exe /S /D=C:Apps", M::Silent, "C:Apps", "", false, "/D=C:Apps"},
        {"setup.exe /S /D=\\Apps", M::Silent, "\\Apps", "", false, "/D=\\Apps"},
        {"setup.exe /S /D", M::Silent, nullptr, "", false, "/D"},
        {"setup.exe /S=1", M::Interactive, nullptr, "", false, "/S=1"},
        {"setup.exe /P /LOG", M::Passive, nullptr, "", false, "/LOG"},
        {"setup.exe /P /LOG= /D=C:\\A", M::Passive, "C:\\A", "", false, "/LOG="},
    };
    for (const Case& c : cases) {
        const InstallerSwitches s = ReadInstallerSwitches(c.line);
        EXPECT_EQ(s.mode, c.mode) << c.line;
        EXPECT_EQ(s.directoryGiven, c.directory != nullptr) << c.line;
        if (c.directory) EXPECT_EQ(s.directory, c.directory) << c.line;
        EXPECT_EQ(s.logFile, c.logFile) << c.line;
        EXPECT_EQ(s.help, c.help) << c.line;
        EXPECT_EQ(s.invalidArgument, c.invalid) << c.line;
    }
}

TEST(InstallerSwitchesTest, TheHelpListsEverySwitchAndExitCode) {
    const std::string help = GbkToUtf8(SwitchesHelpText());
    for (const char* piece : {"\r\n/S\r\n    静默安装", "\r\n/P\r\n    ", "\r\n/D=目录\r\n    ", "\r\n/LOG=文件\r\n    ",
                              "\r\n/NOSHORTCUT\r\n    ", "\r\n/?、/HELP\r\n    ", "\r\n0\t安装成功",
                              "\r\n5\t", "\r\n87\t参数无效", "\r\n112\t", "\r\n1223\t安装已取消",
                              "\r\n1392\t安装程序已经损坏", "\r\n1603\t", "\r\n-1\t致命错误"}) {
        EXPECT_NE(help.find(piece), std::string::npos) << piece;
    }
    // No switch's meaning after a tab, whose stop depends on the name's width.
    EXPECT_EQ(help.find("\t", 0), help.find("\r\n0\t") + 3) << "the first tab is the exit codes': " << help;
}

}  // namespace
}  // namespace zipsetup
