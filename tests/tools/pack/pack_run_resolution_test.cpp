// The packaging tool looks for --run's program among the members the way
// the installer looks for it among the installed files: the same table of
// command lines, resolved by both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/command_line.h"
#include "platform/codepage.h"
#include "tests/support/installer_run.h"
#include "tools/pack/inputs/input_checks.h"
#include "tools/pack/zip/member_checks.h"

namespace zipsetup {
namespace {

// A text without a GBK form marks the test as failed and the function still returns what gbk
// holds, since ASSERT_TRUE cannot be used in a function that returns a value.
std::string Gbk(const std::string& utf8) {
    std::string gbk;
    EXPECT_TRUE(Utf8ToGbk(utf8, &gbk)) << utf8;
    return gbk;
}

TEST(RunResolution, ThePackerFindsTheProgramTheInstallerStarts) {
    const std::vector<std::string> files = {"软件/主程序.exe", "软件/My App.exe", "软件/tool", "软件/tool.exe",
                                            "软件/数据/说明.txt", "run.bat", "软件/帮助.chm"};
    // 软件/sub.exe/ is a folder with a program's ending, so the line 软件\sub.exe below checks that
    // both sides treat such a folder alike.
    const std::vector<std::string> folders = {"软件/", "软件/数据/", "软件/sub.exe/"};
    std::vector<pack::ZipMember> members;
    testing::InstallerRun machine;
    for (const std::string& folder : folders) {
        pack::ZipMember member;
        member.name = Gbk(folder);
        member.isDirectory = true;
        members.push_back(member);
        std::filesystem::create_directories(machine.HostPath(Gbk("C:\\Apps\\" + folder)));
    }
    for (const std::string& file : files) {
        pack::ZipMember member;
        member.name = Gbk(file);
        members.push_back(member);
        std::string windows = "C:\\Apps\\" + file;
        for (char& c : windows)
            if (c == '/') c = '\\';
        std::ofstream(machine.HostPath(Gbk(windows))) << "x";
    }
    // The table gives no expected programs: a line passes when both sides agree. 软件\tool has both
    // tool and tool.exe to choose from, 软件\My is only the beginning of a file's name, and the last
    // line ends in a backslash.
    const char* lines[] = {
        "软件\\主程序.exe",       "软件\\主程序.exe --first run",
        "软件\\主程序 /a",         "软件\\My App.exe /x",
        "软件\\My App /x",         "软件\\tool",
        "软件\\tool --x",          "软件/主程序.exe",
        "run.bat now",            "软件\\数据\\说明.txt",
        "软件\\帮助.chm",          "软件\\sub.exe",
        "软件\\missing.exe",       "主程序.exe",
        "",                       "软件\\数据",
        "软件\\My",               "软件\\主程序.exe\\",
    };
    for (const char* line : lines) {
        const ResolvedCommand installer = ResolveCommandLine(Gbk("C:\\Apps\\"), Gbk(line));
        const Text packer = pack::ResolveRunProgram(Gbk(line), members);
        // An empty applicationName means the installer found nothing to start, and the packer must
        // then find nothing either.
        if (installer.applicationName.empty()) {
            EXPECT_EQ(packer, "") << line;
        } else {
            std::string expected = installer.applicationName.substr(8);  // after "C:\Apps\"
            // Replacing single bytes is sound in GBK text: the second byte of a character is 0x40
            // or above, never the slash's 0x2F.
            for (char& c : expected)
                if (c == '/') c = '\\';
            EXPECT_EQ(GbkToUtf8(packer), GbkToUtf8(expected)) << line;
        }
    }
}

}  // namespace
}  // namespace zipsetup
