// The uninstaller's whole run on the simulated platform: how each way it
// ends shows (boxes, exit codes), and what it leaves for its copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/gbk_texts.h"
#include "engine/uninstall_record.h"
#include "package/integrity_digest.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "tests/support/installer_run.h"

namespace zipsetup {
namespace {

using testing::Gbk;
using testing::InstallerRun;

UninstallRecord Record() {
    UninstallRecord record;
    record.softwareName = "Foo";
    record.installDir = "C:\\Apps\\";
    record.registryRoot = 4;
    record.paths = {{"Foo", true}, {"Foo\\a.txt", false}};
    return record;
}

void MakeInstallation() {
    const std::filesystem::path folder = host::HostPathOf("C:\\Apps\\Foo").value();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "\xe5\x8d\xb8\xe8\xbd\xbd.exe") << "uninstaller";  // 卸载.exe
    host::SetModuleFileName(UninstallerPath("C:\\Apps\\", "Foo"));
    host::SetRegistryValue(0x80000002u, Text(texts::kUninstallKeyPrefix) + "Foo", "UninstallString", "x");
}

struct UninstallCase {
    const char* what;
    std::string arguments;
    std::function<Bytes()> record;
    std::vector<int> answers;
    int exitCode;
    std::vector<std::string> boxTitles;  // UTF-8
    bool removed;                        // a.txt and the entry are gone
    bool copyStarted;
    std::function<void()> prepare = nullptr;
};

TEST(UninstallerRunTest, EachWayItEndsShowsAndExitsAsItShould) {
    const auto good = [] { return AssembleUninstallRecord(Record(), BuiltInIntegritySalt()); };
    const auto damaged = [good] {
        Bytes bytes = good();
        bytes[bytes.find("a.txt")] = 'b';
        return bytes;
    };
    const auto outside = [] {
        UninstallRecord record = Record();
        record.paths.push_back({"..\\Windows\\x.dll", false});
        return AssembleUninstallRecord(record, BuiltInIntegritySalt());
    };
    const auto held = [] { host::SetFileHeldOpen("C:\\Apps\\Foo\\a.txt", true); };
    const std::string title = u8"Foo 卸载";
    const std::string refusal = u8"卸载程序命令行参数";
    const UninstallCase cases[] = {
        {"/S removes", "/S", good, {}, 0, {}, true, true},
        {"asked, yes", "", good, {6, 1}, 0, {title, title}, true, true},
        {"asked, no", "", good, {7}, 0, {title}, false, false},
        {"/S, a file in use", "/S", good, {}, 1603, {}, false, false, held},
        {"asked, a file in use", "", good, {6, 1}, 0, {title, title}, false, false, held},
        {"/S, damaged record", "/S", damaged, {}, 1392, {}, false, false},
        {"damaged record", "", damaged, {}, 0, {refusal}, false, false},
        {"/S, a path outside", "/S", outside, {}, 1392, {}, false, false},
        {"/S, invalid switch", "/S /CLEANUP", good, {}, 87, {}, false, false},
        {"/? shows the help", "/?", good, {}, 0, {refusal}, false, false},
    };
    for (const UninstallCase& c : cases) {
        InstallerRun run;
        run.SetPackage(c.record());
        MakeInstallation();
        host::SetElevated(true);
        host::SetCommandLineArguments(Gbk(c.arguments));
        host::SetMessageBoxAnswers(c.answers);
        if (c.prepare) c.prepare();
        EXPECT_EQ(run.Run(), c.exitCode) << c.what;
        std::vector<std::string> titles;
        for (const auto& e : run.Events())
            if (e.event == "messagebox") titles.push_back(*e.Text("title"));
        EXPECT_EQ(titles, c.boxTitles) << c.what;
        EXPECT_FALSE(host::WindowWasCreated()) << c.what;
        EXPECT_EQ(!std::filesystem::exists(run.HostPath("C:\\Apps\\Foo\\a.txt")), c.removed) << c.what;
        EXPECT_EQ(!host::RegistryKeyExists(0x80000002u, Text(texts::kUninstallKeyPrefix) + "Foo"), c.removed)
            << c.what;
        EXPECT_EQ(run.Find("helper") != nullptr, c.copyStarted) << c.what;
        // The running uninstaller's own file always stays for its copy.
        EXPECT_TRUE(std::filesystem::exists(run.HostPath(UninstallerPath("C:\\Apps\\", "Foo")))) << c.what;
    }
}

TEST(UninstallerRunTest, TheCopyRemovesTheUninstallerOnceItHasEnded) {
    for (const bool ends : {true, false}) {
        InstallerRun run;
        run.SetPackage(AssembleUninstallRecord(Record(), BuiltInIntegritySalt()));
        MakeInstallation();
        std::filesystem::remove(run.HostPath("C:\\Apps\\Foo\\a.txt"));
        host::SetModuleFileName(Text(host::kTemporaryFolder) + "\\zipsetup-uninstall-7.exe");
        host::SetCommandLineArguments("/CLEANUP=7");
        if (!ends) {
            host::SetProcessNeverEnds(7);
            // The uninstaller still holds its file: every attempt fails.
            host::SetFileHeldOpen(UninstallerPath("C:\\Apps\\", "Foo"), true);
        }
        EXPECT_EQ(run.Run(), 0);
        EXPECT_EQ(std::filesystem::exists(run.HostPath("C:\\Apps\\Foo")), !ends) << ends;
        EXPECT_EQ(run.Find("messagebox"), nullptr);
    }
}

}  // namespace
}  // namespace zipsetup
