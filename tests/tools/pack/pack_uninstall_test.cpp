// An installer packed with --uninstall, run in the simulator from start to
// end: the installation writes the entry and the uninstaller; the
// uninstaller, run as a package manager runs it, removes what was
// installed and nothing else; its copy in the temporary folder removes the
// uninstaller itself.
#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"

namespace zipsetup::testing {
namespace {

using Json = nlohmann::json;

// The simulator reports what it does as JSON objects, one to a line, among other text. Lines that
// are empty or don't begin with a brace are passed over; a line that begins with one but isn't
// valid JSON makes the parser throw, which fails the test.
std::vector<Json> Events(const std::string& out) {
    std::vector<Json> events;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '{') events.push_back(Json::parse(line));
    return events;
}

// Keeps the order of the output, so the tests can check by index what came first. The constant
// operator[] needs the key to exist, so each event passed in must carry "event".
std::vector<Json> Named(const std::vector<Json>& events, const std::string& name) {
    std::vector<Json> found;
    for (const Json& e : events)
        if (e["event"] == name) found.push_back(e);
    return found;
}

// Paths are relative to the folder and in UTF-8, and a folder ends in a slash so that it can't
// pass for a file of the same name. Directory iteration has no fixed order, hence the sort. It
// goes by bytes: 数 begins with E6 and 程 with E7, so 软件/数据/ stands before 软件/程序.exe.
std::vector<std::string> TreeOf(const fs::path& folder) {
    std::vector<std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        tree.push_back(fs::relative(entry.path(), folder).u8string() + (entry.is_directory() ? "/" : ""));
    std::sort(tree.begin(), tree.end());
    return tree;
}

class PackUninstall : public ScratchTest {
protected:
    // Lays out what the tests share: the stub and the uninstaller program beside it, a folder
    // "app" to pack with one file at the top and one in a subfolder, and the target folder C:\Apps
    // on the simulated drive.
    void SetUp() override {
        ScratchTest::SetUp();
        SyntheticPe stub;
        stub.sections = 3;
        WriteFile(Path("stub.exe"), stub.Make());
        WriteUninstallerProgramBeside(Path("stub.exe"));
        WriteFile(Path("app/程序.exe"), "program");
        WriteFile(Path("app/数据/设置.ini"), "[settings]");
        fs::create_directories(Path("C/Apps"));
    }

    // The name and publisher are the same for each package, so two packages that differ only in
    // folder and version count as two versions of one program.
    ToolResult Pack(const std::string& output, bool uninstall, const std::string& folder = "app",
                    const std::string& version = "2.0.1") const {
        std::vector<std::string> args = {"build", "--name", "软件", "--folder", Path(folder).string(), "--version",
                                         version, "--publisher", "示例公司", "--stub", Path("stub.exe").string(),
                                         "-o", Path(output).string()};
        // Goes in straight after "build", giving build --uninstall --name and so on. Further along
        // it could part an option from its value.
        if (uninstall) args.insert(args.begin() + 1, "--uninstall");
        return Run(args);
    }

    // The host file of a Windows path on the simulated drive C:.
    fs::path HostFile(std::string windowsPath) const {
        // The path is taken by value because it is changed here. Going byte by byte is sound for
        // UTF-8, where no byte of a Chinese character equals a backslash.
        for (char& c : windowsPath)
            if (c == '\\') c = '/';
        // Drops the three characters "C:/", so C:\Users\User becomes C/Users/User under the
        // scratch folder. The path must be absolute; one shorter than three characters makes
        // substr throw.
        return Path("C/" + windowsPath.substr(3));
    }

    // Each run gets the same folder as its drive, so within a test a later program finds the files
    // an earlier one left. That is how installer, uninstaller and copy are chained. A registry
    // entry that a run should start with is passed in with --registry.
    ToolResult Simulate(const std::vector<std::string>& args) const {
        std::vector<std::string> all = {"--root", Path("C").string(), "--elevated", "yes"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram(ZIPSETUP_SIM_EXE, all);
    }
};

// Three programs run in turn, each depending on the files of the one before. Checks that the next
// step relies on are therefore ASSERTs, and the others are EXPECTs.
TEST_F(PackUninstall, InstallThenUninstallLeavesOnlyWhatTheUserAdded) {
    ASSERT_EQ(Pack("setup.exe", true).exitCode, 0);
    // The target given is C:\Apps, yet the files are expected in C:\Apps\软件: the program gets a
    // folder of its own name below it.
    const ToolResult installed = Simulate({"--command-line", "/S /D=C:\\Apps", Path("setup.exe").string()});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    std::map<std::string, std::string> values;
    // The values are gathered by name, so their order doesn't matter. A value that was not written
    // reads back as an empty string below and fails its own comparison.
    for (const Json& e : Named(Events(installed.out), "registry-set")) {
        EXPECT_EQ(e["key"], "HKLM64\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL\\软件");
        values[e["name"]] = e["value"];
    }
    EXPECT_EQ(values["DisplayName"], "软件");
    EXPECT_EQ(values["DisplayVersion"], "2.0.1");
    EXPECT_EQ(values["Publisher"], "示例公司");
    EXPECT_EQ(values["UninstallString"], "\"C:\\Apps\\软件\\卸载.exe\"");
    EXPECT_EQ(values["QuietUninstallString"], "\"C:\\Apps\\软件\\卸载.exe\" /S");
    EXPECT_EQ(values["InstallLocation"], "C:\\Apps\\软件");
    const fs::path uninstaller = Path("C/Apps/软件/卸载.exe");
    ASSERT_TRUE(fs::is_regular_file(uninstaller));
    // Smaller than the installer, so it can't be a plain copy of the whole package.
    EXPECT_LT(fs::file_size(uninstaller), fs::file_size(Path("setup.exe")));
    ExpectLoaderLayout({"-o", uninstaller.string()});

    // What a package manager does: the quiet command, with the entry there.
    WriteFile(Path("C/Apps/软件/数据/用户.txt"), "the user's own");
    // Escaped twice, for C++ and for the .reg format. The file itself reads
    // "\"C:\\Apps\\软件\\卸载.exe\"", which stands for the quoted path with single backslashes.
    WriteFile(Path("entry.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\软件]\r\n"
              "\"UninstallString\"=\"\\\"C:\\\\Apps\\\\软件\\\\卸载.exe\\\"\"\r\n");
    const ToolResult removed =
        Simulate({"--registry", Path("entry.reg").string(), "--command-line", "/S", uninstaller.string()});
    ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    const std::vector<Json> events = Events(removed.out);
    // The switch /S must keep the uninstaller from asking anything.
    EXPECT_TRUE(Named(events, "messagebox").empty());
    ASSERT_EQ(Named(events, "registry-delete").size(), 1u);
    const std::vector<Json> helpers = Named(events, "helper");
    ASSERT_EQ(helpers.size(), 1u) << removed.out;
    const std::string copy = helpers[0]["applicationName"];
    // In a folder of its own, made anew in the temporary folder.
    EXPECT_EQ(copy.rfind("C:\\Users\\User\\AppData\\Local\\Temp\\zipsetup-uninstall-", 0), 0u) << copy;
    // From the last backslash on: the copy keeps the uninstaller's own file name.
    EXPECT_EQ(copy.substr(copy.rfind('\\')), "\\卸载.exe") << copy;
    // Until it has ended, the uninstaller's file stays.
    EXPECT_TRUE(fs::is_regular_file(uninstaller));

    // The copy, started as the uninstaller started it.
    const std::string commandLine = helpers[0]["commandLine"];
    // Skips the closing quote and the space after it, so "C:\x.exe" /S would give /S. This needs
    // the last quote to be the one that closes the program's path; a quoted argument would break
    // it.
    const std::string switches = commandLine.substr(commandLine.rfind('"') + 2);
    const ToolResult cleaned = Simulate({"--command-line", switches, HostFile(copy).string()});
    ASSERT_EQ(cleaned.exitCode, 0) << cleaned.out << cleaned.err;
    // The installed 设置.ini is gone, but its folder stays because the user's file is in it. The
    // uninstaller is missing too, which only the run of the copy brings about.
    EXPECT_EQ(TreeOf(Path("C/Apps")), (std::vector<std::string>{"软件/", "软件/数据/", "软件/数据/用户.txt"}));
    EXPECT_TRUE(fs::is_empty(Path("C/Users/User/Desktop")));
    // The copy, its record and its folder go at the next start of Windows.
    const std::vector<Json> later = Named(Events(cleaned.out), "delete-at-restart");
    ASSERT_EQ(later.size(), 3u);
    // The order matters: Windows carries out these deletions in the order they were asked for and
    // can remove only an empty folder, so both files must come before it.
    EXPECT_EQ(later[0]["path"], copy);
    EXPECT_EQ(later[1]["path"], copy.substr(0, copy.rfind('\\')) + "\\卸载.dat");
    EXPECT_EQ(later[2]["path"], copy.substr(0, copy.rfind('\\')));
}

// A newer version over an older one: the files replaced, the uninstaller
// and the entry rewritten; the new record keeps what the old version left
// (a file only it shipped), so the uninstall leaves only the user's file.
TEST_F(PackUninstall, AnUpgradeKeepsTrackOfWhatTheOldVersionShipped) {
    WriteFile(Path("app/旧.txt"), "only in 2.0.1");
    ASSERT_EQ(Pack("old.exe", true).exitCode, 0);
    // Besides 旧.txt, the new version also lacks 数据/设置.ini, so two files are known only from the
    // older package.
    WriteFile(Path("new/程序.exe"), "program 3");
    WriteFile(Path("new/新.txt"), "new in 3.0");
    ASSERT_EQ(Pack("new.exe", true, "new", "3.0.0").exitCode, 0);
    ASSERT_EQ(Simulate({"--command-line", "/S /D=C:\\Apps", Path("old.exe").string()}).exitCode, 0);
    // The same /D as for the old version, so this installation lands on top of the first.
    const ToolResult upgraded = Simulate({"--command-line", "/S /D=C:\\Apps", Path("new.exe").string()});
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.out << upgraded.err;
    std::map<std::string, std::string> values;
    for (const Json& e : Named(Events(upgraded.out), "registry-set")) values[e["name"]] = e["value"];
    EXPECT_EQ(values["DisplayVersion"], "3.0.0");
    EXPECT_EQ(ReadFile(Path("C/Apps/软件/程序.exe")), "program 3");

    WriteFile(Path("C/Apps/软件/用户.txt"), "the user's own");
    // This run is given no registry entry, and must still succeed.
    const ToolResult removed = Simulate({"--command-line", "/S", Path("C/Apps/软件/卸载.exe").string()});
    ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    const std::vector<Json> helpers = Named(Events(removed.out), "helper");
    ASSERT_EQ(helpers.size(), 1u);
    const std::string copy = helpers[0]["applicationName"];
    const std::string commandLine = helpers[0]["commandLine"];
    ASSERT_EQ(Simulate({"--command-line", commandLine.substr(commandLine.rfind('"') + 2), HostFile(copy).string()})
                  .exitCode,
              0);
    // Without the files carried over from the old version, 旧.txt and 数据/设置.ini would still be
    // listed here.
    EXPECT_EQ(TreeOf(Path("C/Apps")), (std::vector<std::string>{"软件/", "软件/用户.txt"}));
}

TEST_F(PackUninstall, WithoutTheSettingNothingMoreIsWritten) {
    ASSERT_EQ(Pack("plain.exe", false).exitCode, 0);
    const ToolResult installed = Simulate({"--command-line", "/S /D=C:\\Apps", Path("plain.exe").string()});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    EXPECT_TRUE(Named(Events(installed.out), "registry-set").empty());
    // The exact list also shows that neither 卸载.exe nor a record file was written.
    EXPECT_EQ(TreeOf(Path("C/Apps")),
              (std::vector<std::string>{"软件/", "软件/数据/", "软件/数据/设置.ini", "软件/程序.exe"}));
}

TEST_F(PackUninstall, TheUninstallerAsksFirstAndANoChangesNothing) {
    ASSERT_EQ(Pack("setup.exe", true).exitCode, 0);
    ASSERT_EQ(Simulate({"--command-line", "/S /D=C:\\Apps", Path("setup.exe").string()}).exitCode, 0);
    const std::vector<std::string> before = TreeOf(Path("C/Apps"));
    // Without /S the uninstaller asks, and the simulator answers "no". Declining is no failure, so
    // the exit code is still 0.
    const ToolResult asked = Simulate({"--answers", "no", Path("C/Apps/软件/卸载.exe").string()});
    ASSERT_EQ(asked.exitCode, 0) << asked.out << asked.err;
    const std::vector<Json> boxes = Named(Events(asked.out), "messagebox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["title"], "软件 卸载");
    EXPECT_NE(std::string(boxes[0]["text"]).find("软件"), std::string::npos);
    // Compares names only; the contents of the files are not looked at.
    EXPECT_EQ(TreeOf(Path("C/Apps")), before);
}

}  // namespace
}  // namespace zipsetup::testing
