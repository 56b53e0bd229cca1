// Packages for today's Windows, run whole on one simulated machine: the
// Start menu entry through install and uninstall, 64-bit packages on every
// machine (the native Program Files, or refused with 1633 and nothing
// written), and installed paths past 260 characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/gbk_texts.h"
#include "platform/host/host_platform.h"
#include "tests/app/machine_test.h"

namespace zipsetup {
namespace {

namespace fs = std::filesystem;
using testing::Gbk;

using PlatformFitTest = MachineTest;

const Text kStartMenuEntry = Text(host::kCommonProgramsMenuFolder) + "\\Foo.lnk";

// FooPackage with the settings of today's Windows.
Bytes FooPackageWith(const std::string& arch, bool startMenu, const std::string& appId = "",
                     const std::vector<std::pair<std::string, std::string>>& files = {{"app.exe", "MZ program"}}) {
    const Bytes plain = FooPackage(files);
    // The package's fields as FooPackage sets them, then the new ones.
    PackageEvaluation evaluation = EvaluateSetupPackage(plain, BuiltInIntegritySalt());
    EXPECT_EQ(evaluation.verdict, PackageVerdict::Accepted);
    PackageContents contents;
    const PackageLayout layout = FindPackageLayout(plain);
    for (int i = 0; i < kPackageFieldCount; ++i) contents.fields[i] = layout.fields[i].ToBytes();
    contents.fields[static_cast<int>(PackageField::Arch)] = arch;
    contents.fields[static_cast<int>(PackageField::StartMenu)] = startMenu ? "yes" : "";
    contents.fields[static_cast<int>(PackageField::AppId)] = appId;
    contents.fields[static_cast<int>(PackageField::RunAfterInstall)] = "Foo\\app.exe";
    return AssembleSetupPackage(contents, BuiltInIntegritySalt());
}

std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        tree[entry.path().lexically_relative(root).generic_string()] =
            entry.is_regular_file() ? ReadHostFile(entry.path().string()) : "<folder>";
    return tree;
}

// Installed by /S, started from the entry, removed by the uninstaller; the
// ID read back from the link. /NOSHORTCUT leaves the entry (a package
// manager's installation keeps a way to start the program); /NOSTARTMENU
// leaves it out.
TEST_F(PlatformFitTest, TheStartMenuEntryIsInstalledAndUninstalled) {
    ASSERT_EQ(Install(FooPackageWith("", true, "Contoso.Foo"), "/S /NOSHORTCUT /D=C:\\Apps"), 0);
    EXPECT_FALSE(Exists("C:\\Users\\User\\Desktop\\Foo.lnk"));
    ASSERT_TRUE(Exists(kStartMenuEntry));
    EXPECT_EQ(platform::ShellLinkTarget(kStartMenuEntry), "C:\\Apps\\Foo\\app.exe");
    EXPECT_EQ(platform::ShellLinkAppUserModelId(kStartMenuEntry), "Contoso.Foo");
    ASSERT_EQ(Uninstall(Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName, "/S"), 0);
    EXPECT_FALSE(Exists(kStartMenuEntry));

    ASSERT_EQ(Install(FooPackageWith("", true), "/S /NOSTARTMENU /D=C:\\Apps"), 0);
    EXPECT_FALSE(Exists(kStartMenuEntry));
    EXPECT_TRUE(Exists("C:\\Users\\User\\Desktop\\Foo.lnk"));
}

// Each package on each machine: where it can run, the proposal is the
// native Program Files for 64-bit software (never "(x86)"); where it
// cannot, /S ends with 1633 and the interactive run shows the box naming
// both machines, and nothing is written either way.
TEST_F(PlatformFitTest, EachPackageOnEachMachineInstallsNativelyOrIsRefused) {
    struct Machine {
        const char* name;
        host::Machine machine;
        bool emulation;
    };
    const Machine machines[] = {{"x86", host::Machine::X86, false},
                                {"x64", host::Machine::X64, false},
                                {"ARM64", host::Machine::Arm64, true},
                                {"ARM64 without x64 emulation", host::Machine::Arm64, false}};
    struct Expected {
        const char* arch;
        const char* folders[4];  // by machine: the proposal, or nullptr for a refusal
    };
    const Expected packages[] = {
        {"", {"C:\\Program Files", "C:\\Program Files (x86)", "C:\\Program Files (x86)", "C:\\Program Files (x86)"}},
        {"x64", {nullptr, "C:\\Program Files", "C:\\Program Files", nullptr}},
        {"arm64", {nullptr, nullptr, "C:\\Program Files", "C:\\Program Files"}},
    };
    const std::string freshRegistry = host::RegistryDump();
    for (const Expected& package : packages) {
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(std::string(package.arch) + " on " + machines[m].name);
            // A fresh machine: no earlier installation to propose.
            for (const char* folder : {"C:\\Program Files", "C:\\Program Files (x86)"})
                fs::remove_all(run_.HostPath(folder));
            fs::remove(run_.HostPath(kStartMenuEntry));
            host::LoadRegistryDump(freshRegistry);
            host::SetMachine(machines[m].machine, machines[m].emulation);
            MakeFolder("C:\\Program Files");
            if (machines[m].machine != host::Machine::X86) MakeFolder("C:\\Program Files (x86)");
            const Bytes bytes = FooPackageWith(package.arch, true);
            const auto before = Tree(run_.Root());
            const std::string registryBefore = host::RegistryDump();
            const int code = Install(bytes, "/S");
            if (package.folders[m] == nullptr) {
                EXPECT_EQ(code, 1633);
                EXPECT_EQ(Install(bytes, "/P"), 1633);
                EXPECT_TRUE(Events("shown").empty()) << "/P: no window";
                EXPECT_TRUE(Events("messagebox").empty()) << "/P: no box";
                EXPECT_TRUE(Tree(run_.Root()) == before);
                EXPECT_EQ(host::RegistryDump(), registryBefore);
                EXPECT_EQ(Install(bytes, "", true, {}), 0);
                const std::vector<host::HostEvent> boxes = Events("messagebox");
                ASSERT_EQ(boxes.size(), 1u);
                const std::string text = *boxes[0].Text("text");
                EXPECT_NE(text.find(package.arch == std::string("x64") ? "x64" : "ARM64"), std::string::npos) << text;
                EXPECT_TRUE(Events("shown").empty()) << "no window";
                EXPECT_TRUE(Tree(run_.Root()) == before);
            } else {
                EXPECT_EQ(code, 0);
                EXPECT_TRUE(Exists(Text(package.folders[m]) + "\\Foo\\app.exe"));
                EXPECT_TRUE(Exists(kStartMenuEntry));
                EXPECT_EQ(platform::ShellLinkTarget(kStartMenuEntry), Text(package.folders[m]) + "\\Foo\\app.exe");
            }
        }
    }
}

// Members whose installed paths run past 260 characters install whole
// and uninstall whole; the files sit where the plain form of the path
// could not reach them.
TEST_F(PlatformFitTest, ADeepTreeInstallsAndUninstallsWhole) {
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"app.exe", "MZ program"}, {deep, ""}, {deep + "module.js", "deep"}, {deep + "other.js", "deeper"}};
    ASSERT_EQ(Install(FooPackageWith("", true, "", files), "/S /D=C:\\Apps"), 0);
    const Text module = Text("C:\\Apps\\Foo\\") + std::string(120, 'd') + "\\" + std::string(120, 'e') + "\\module.js";
    ASSERT_GT(module.size(), 260u);
    EXPECT_EQ(Read(module), "deep");
    host::SetPlainPathsOnly(true);
    EXPECT_FALSE(platform::FileExists(module)) << "the plain form fails as on Windows";
    host::SetPlainPathsOnly(false);
    EXPECT_TRUE(platform::FileExists(module));
    ASSERT_EQ(Uninstall(Text("C:\\Apps\\Foo\\") + texts::kUninstallerFileName, "/S"), 0);
    EXPECT_FALSE(Exists(Text("C:\\Apps\\Foo\\") + std::string(120, 'd')));
}

}  // namespace
}  // namespace zipsetup

namespace zipsetup {
namespace {

// The same tree through file calls that pass the plain form only (a layer
// without long-path support): Windows refuses the deep member half-way,
// after the files before it were written; the run fails there and undoes
// them.
TEST_F(PlatformFitTest, ThePlainFormWouldHaveStoppedHalfWay) {
    const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    const std::vector<std::pair<std::string, std::string>> files = {
        {"app.exe", "MZ program"}, {"first.txt", "1"}, {deep, ""}, {deep + "module.js", "deep"}};
    host::SetPlainPathsOnly(true);
    const int code = Install(FooPackageWith("", true, "", files), "/S /D=C:\\Apps /LOG=C:\\Users\\User\\setup.log");
    host::SetPlainPathsOnly(false);
    EXPECT_NE(code, 0);
    const std::string log = Read("C:\\Users\\User\\setup.log");
    EXPECT_NE(log.find(u8"正在解压文件失败！"), std::string::npos) << log;
    EXPECT_NE(log.find(u8"已撤销本次安装所做的全部更改"), std::string::npos) << log;
    EXPECT_FALSE(Exists("C:\\Apps\\Foo"));
    EXPECT_FALSE(Exists(kStartMenuEntry));
}

}  // namespace
}  // namespace zipsetup
