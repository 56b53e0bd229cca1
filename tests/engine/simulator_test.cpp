// Whole installations through the simulator, checked by the JSON lines it
// prints.
#include "tools/sim/simulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "package/setup_package.h"
#include "tests/engine/zip_builder.h"
#include "tools/sim/process_list_file.h"
#include "tools/sim/registry_file.h"

namespace zipsetup {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the simulator inside a temporary directory of the test's own and keeps its output as parsed
// JSON. WritePackage makes the input, Run replays the arguments, and Named picks events out of the
// last run.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zipsetup-simtest-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so pattern afterwards holds the real
        // directory name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        // Only the path is set. The folder becomes the simulated drive C: when passed as --root,
        // and tests that need directories on it create them first.
        root_ = work_ + "/C";
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the tear-down.
        fs::remove_all(work_, ignored);
    }

    // A package for software "Foo": Foo\Foo.exe and a GBK-named file.
    std::string WritePackage(const std::string& errorPage = "http://err.example/", const std::string& arch = "") {
        PackageContents contents;
        auto& f = contents.fields;
        f[static_cast<int>(PackageField::Arch)] = arch;
        // An architecture also turns on the Start menu entry, so packages written without one
        // yield the desktop shortcut alone.
        f[static_cast<int>(PackageField::StartMenu)] = arch.empty() ? "" : "yes";
        // Three members, which sets the progress steps the first test expects. The last name is
        // given in GBK bytes, and that test looks for the same name on disk in UTF-8.
        f[static_cast<int>(PackageField::Archive)] = testing::BuildZip(
            {testing::DirectoryMember("Foo/"), {"Foo/Foo.exe", "program"},
             {"Foo/\xce\xc4\xbc\xfe.txt", "gbk", true}});
        f[static_cast<int>(PackageField::LicenseTitle)] = "License";
        f[static_cast<int>(PackageField::SetupTitle)] = "Setup";
        f[static_cast<int>(PackageField::RunAfterInstall)] = "Foo\\Foo.exe --welcome";
        f[static_cast<int>(PackageField::ProcessesToEnd)] = "Foo.exe";
        f[static_cast<int>(PackageField::ShortcutSpec)] = "";
        f[static_cast<int>(PackageField::SoftwareName)] = "Foo";
        f[static_cast<int>(PackageField::ErrorPageUrl)] = errorPage;
        const Bytes package = AssembleSetupPackage(contents, ByteSpan(kIntegritySalt, 79));
        const std::string path = work_ + "/setup.pkg";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << package;
        return path;
    }

    // Parses the arguments as the command-line tool would and runs them to the end. lines_ is
    // emptied first, so Named sees the latest run only; results needed from an earlier run must be
    // copied before the next call. A printed line that is not valid JSON makes json::parse throw
    // and fails the test.
    int Run(const std::vector<std::string>& arguments) {
        sim::SimOptions options;
        std::string error;
        EXPECT_TRUE(sim::ParseSimArguments(arguments, &options, &error)) << error;
        lines_.clear();
        const int code = sim::RunSimulator(
            options, [this](const std::string& line) { lines_.push_back(json::parse(line)); }, &error);
        EXPECT_EQ(error, "");
        return code;
    }

    std::vector<json> Named(const std::string& event) const {
        std::vector<json> found;
        for (const json& line : lines_) {
            // On a const json, operator[] requires the key to exist, so this relies on printed
            // lines carrying an "event".
            if (line["event"] == event) found.push_back(line);
        }
        return found;
    }

    std::string work_, root_;
    std::vector<json> lines_;
};

TEST_F(SimulatorTest, AWholeInstallationFromAcceptToExit) {
    const std::string package = WritePackage();
    // Foo.exe is on the package's list and other.exe is not, so only 500 may be ended. The # line
    // has to be skipped by the parser.
    std::ofstream(work_ + "/processes.txt") << "500 Foo.exe\n501 other.exe\n# comment\n";
    fs::create_directories(root_ + "/Apps");
    const int code = Run({"--root", root_, "--processes", work_ + "/processes.txt", package,
                          "accept", "path=C:\\Apps", "install"});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(fs::exists(root_ + "/Apps/Foo/Foo.exe"), true);
    std::ifstream gbkFile(root_ + "/Apps/Foo/\xe6\x96\x87\xe4\xbb\xb6.txt");
    EXPECT_TRUE(gbkFile.good());

    std::vector<std::string> logs;
    for (const json& line : Named("log")) logs.push_back(line["text"]);
    const std::vector<std::string> expected = {
        u8"正在准备安装。。。", u8"已结束进程：Foo.exe (PID 500)", u8"正在提取文件。。。", u8"正在解压文件。。。",
        u8"正在解压完毕！", u8"正在创建桌面快捷方式图标！", u8"安装成功！正在打开软件主程序！"};
    EXPECT_EQ(logs, expected);

    ASSERT_EQ(Named("process-ended").size(), 1u);
    EXPECT_EQ(Named("process-ended")[0]["pid"], 500);
    std::vector<int> progress;
    for (const json& line : Named("progress")) progress.push_back(line["percent"]);
    // With three members the percentages are whole-number divisions: 100 / 3 gives 33, 200 / 3
    // gives 66, and 300 / 3 gives 100.
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 66, 100}));
    ASSERT_EQ(Named("shortcut").size(), 1u);
    EXPECT_EQ(Named("shortcut")[0]["path"], "C:\\Users\\User\\Desktop\\Foo.lnk");
    EXPECT_EQ(Named("shortcut")[0]["target"], "C:\\Apps\\Foo\\Foo.exe");
    EXPECT_EQ(Named("shortcut")[0]["description"], u8"Foo - 桌面快捷图标");
    ASSERT_EQ(Named("run").size(), 1u);
    // The program's path is made absolute and quoted, and the argument from the package follows
    // outside the quotes.
    EXPECT_EQ(Named("run")[0]["commandLine"], "\"C:\\Apps\\Foo\\Foo.exe\" --welcome");
    EXPECT_EQ(Named("run")[0]["started"], 1);
    EXPECT_EQ(Named("hidden").size(), 1u);
    EXPECT_EQ(lines_.back(), json({{"event", "exit"}, {"code", 0}}));
    // The temporary archive is gone.
    EXPECT_FALSE(fs::exists(root_ + "/Apps/Foo" + std::string(u8"安装包文件.zip")));
}

// No path= event is given, so the proposed directory is used. The uninstaller lies in
// C:\Tools\Foo, but the archive brings its own Foo folder, so the proposal must be C:\Tools;
// otherwise the program would land in C:\Tools\Foo\Foo.
TEST_F(SimulatorTest, TheProposedDirectoryComesFromTheRegistryFile) {
    const std::string package = WritePackage();
    fs::create_directories(root_ + "/Tools/Foo");
    // A UTF-16 export, as the registry editor writes it.
    const std::string reg =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo]\r\n"
        "\"UninstallString\"=\"C:\\\\Tools\\\\Foo\\\\uninst.exe\"\r\n";
    std::string utf16 = "\xFF\xFE";
    // A zero byte after each character gives little-endian UTF-16, matching the FF FE mark. This
    // holds only while reg is plain ASCII.
    for (char c : reg) utf16 += std::string{c, '\0'};
    std::ofstream(work_ + "/machine.reg", std::ios::binary) << utf16;
    EXPECT_EQ(Run({"--root", root_, "--registry", work_ + "/machine.reg", package, "accept",
                   "install"}),
              0);
    EXPECT_TRUE(fs::exists(root_ + "/Tools/Foo/Foo.exe"));
    EXPECT_EQ(Named("shortcut").at(0)["target"], "C:\\Tools\\Foo\\Foo.exe");
}

// The log has five lines, one fewer than a failure that also ended a program, because no process
// file is given here. The exit code is 0 even so: a failure in the window is told through the log
// and the opened page.
TEST_F(SimulatorTest, AFailedInstallationStaysOpenUntilTheWindowIsClosed) {
    const std::string package = WritePackage();
    EXPECT_EQ(Run({"--root", root_, package, "accept", "path=D:\\Nowhere", "install"}), 0);
    EXPECT_EQ(Named("log").size(), 5u);
    EXPECT_EQ(Named("log").at(1)["text"], u8"正在提取文件失败！");
    EXPECT_EQ(Named("open-url").at(0)["url"], "http://err.example/");
    EXPECT_TRUE(Named("run").empty());
    EXPECT_TRUE(Named("shortcut").empty());
    EXPECT_EQ(lines_.back(), json({{"event", "exit"}, {"code", 0}}));
}

// The cancel event is already queued behind install, so the running installation meets it when it
// first handles waiting events. The log then holds its opening line and the cancellation, with no
// extraction line between them.
TEST_F(SimulatorTest, ACancelClickWaitingInTheQueueEndsTheInstallationAtItsFirstWait) {
    const std::string package = WritePackage();
    fs::create_directories(root_ + "/Apps");
    EXPECT_EQ(Run({"--root", root_, package, "accept", "path=C:\\Apps", "install", "cancel"}), 0);
    // Handled at the first check, before any change: nothing to undo.
    ASSERT_EQ(Named("log").size(), 2u);
    EXPECT_EQ(Named("log").at(1)["text"], u8"已取消安装。");
    // is_empty throws for a missing path, so this also relies on the directory created above.
    EXPECT_TRUE(fs::is_empty(root_ + "/Apps"));
    EXPECT_EQ(lines_.back(), json({{"event", "exit"}, {"code", 0}}));
}

TEST_F(SimulatorTest, RejectingTheLicenceEndsWithNothingWritten) {
    const std::string package = WritePackage();
    EXPECT_EQ(Run({"--root", root_, "--windows", "32", package, "reject"}), 0);
    EXPECT_TRUE(Named("log").empty());
    EXPECT_EQ(Named("shown").size(), 1u);
    EXPECT_FALSE(fs::exists(root_ + "/Program Files/Foo"));
    EXPECT_EQ(lines_.back(), json({{"event", "exit"}, {"code", 0}}));
}

// One flipped bit in the middle of the file must be enough for refusal. The message box takes the
// place of the window, so the accept event has nothing to act on and the exit code is still 0.
TEST_F(SimulatorTest, ADamagedPackageIsRefusedBeforeTheWindowAppears) {
    std::string path = WritePackage();
    std::string bytes;
    {
        // The inner block closes the input stream before the same file is opened again for
        // writing. The stream-buffer iterators copy raw bytes, where formatted reading would skip
        // white space.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes[bytes.size() / 2] ^= 0x01;
    std::ofstream(path, std::ios::binary) << bytes;
    EXPECT_EQ(Run({"--root", root_, path, "accept"}), 0);
    EXPECT_EQ(Named("messagebox").size(), 1u);
    EXPECT_TRUE(Named("shown").empty());
}

// Without --root the simulator makes its own drive and announces the path in its first line. The
// program folder under that path is still there after the run only with --keep, and the test then
// deletes the kept drive itself.
TEST_F(SimulatorTest, WithoutARootANewTemporaryDriveIsAnnouncedAndRemovedUnlessKept) {
    const std::string package = WritePackage();
    for (const bool keep : {false, true}) {
        lines_.clear();
        std::vector<std::string> arguments = {package, "accept", "install"};
        if (keep) arguments.insert(arguments.begin(), "--keep");
        EXPECT_EQ(Run(arguments), 0);
        ASSERT_FALSE(lines_.empty());
        EXPECT_EQ(lines_[0]["event"], "root");
        const std::string root = lines_[0]["path"];
        EXPECT_EQ(fs::is_directory(root + "/Program Files (x86)"), keep) << root;
        fs::remove_all(root);
    }
}

// Options come first, then the installer, then the events, which are kept in order. The seven
// events after x.exe become seven actions. Install maps to the accept button and cancel to the
// reject button: the window has one pair of buttons for the licence page and the installation.
TEST(SimulatorArguments, OptionsAndEvents) {
    sim::SimOptions options;
    std::string error;
    ASSERT_TRUE(sim::ParseSimArguments({"--windows", "32", "--root", "/r", "x.exe", "install",
                                        "cancel", "browse=C:\\D", "browse-cancel", "cover-click",
                                        "close", "path=C:\\\xe8\xbd\xaf"},
                                       &options, &error));
    EXPECT_EQ(options.windowsBits, 32);
    EXPECT_EQ(options.root, "/r");
    EXPECT_EQ(options.installer, "x.exe");
    ASSERT_EQ(options.actions.size(), 7u);
    EXPECT_EQ(options.actions[0].control, ControlId::AcceptButton);
    EXPECT_EQ(options.actions[1].control, ControlId::RejectButton);
    EXPECT_EQ(options.actions[2].kind, host::UserActionKind::BrowseAnswer);
    EXPECT_EQ(options.actions[2].text, "C:\\D");
    // Text arrives in UTF-8 and is stored in GBK: the three bytes E8 BD AF become C8 ED.
    EXPECT_EQ(options.actions[6].text, "C:\\\xc8\xed");  // GBK

    // In order: no installer, an unsupported width, an option without its value, an unknown
    // option, an unknown event, bytes that are not UTF-8, and values outside what --elevated and
    // --disk-free accept.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"--windows", "16", "x"}, {"--root"}, {"--bogus", "1", "x"}, {"x", "dance"},
        {"x", "path=\xff"}, {"--elevated", "maybe", "x"}, {"--disk-free", "-1", "x"}, {"--disk-free", "lots", "x"},
    };
    for (const auto& arguments : bad) {
        sim::SimOptions ignored;
        EXPECT_FALSE(sim::ParseSimArguments(arguments, &ignored, &error));
    }
}

// The exit code has to agree in three places: Run's result, the "end" event and the log's last
// line. /S creates no window, while /P does and can therefore be cancelled by an event.
TEST_F(SimulatorTest, ACommandLineRunReportsItsCodeItsWindowAndItsLogFile) {
    const std::string package = WritePackage();
    fs::create_directories(root_ + "/Apps");
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> events;
        int exitCode;
        bool window;
        const char* lastLine;  // the log's last line after its time stamp
    };
    const Case cases[] = {
        {{"--command-line", "/S /D=C:\\Apps /LOG=C:\\setup.log"}, {}, 0, false, u8"安装成功，退出代码：0"},
        {{"--command-line", "/P /D=C:\\Apps /LOG=C:\\setup.log"}, {"cancel"}, 1223, true,
         u8"安装已取消，退出代码：1223"},
        {{"--command-line", "/S /D=C:\\Apps /LOG=C:\\setup.log", "--disk-free", "10"}, {}, 112, false,
         u8"安装失败：磁盘空间不足，退出代码：112"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--root", root_};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(package);
        arguments.insert(arguments.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(Run(arguments), c.exitCode) << c.options[1];
        const auto end = Named("end");
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(lines_.back()["event"], "end");
        EXPECT_EQ(end[0]["exitCode"], c.exitCode);
        EXPECT_EQ(end[0]["windowCreated"], c.window);
        EXPECT_EQ(end[0]["logFile"], "C:\\setup.log");
        const std::string log = end[0]["log"];
        // Ensures that size() - 3 below cannot wrap around.
        ASSERT_GT(log.size(), 2u);
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // UTF-8 byte order mark as a prefix.
        EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);
        // The log ends in \r\n, which begins at size() - 2. Starting the search one place earlier
        // skips it and finds the break before the last line.
        const std::size_t last = log.rfind("\r\n", log.size() - 3);
        // 2 steps over that line break and 20 over the time stamp, which is 19 characters such as
        // "2026-01-02 03:04:05" and a separator.
        EXPECT_EQ(log.substr(last + 2 + 20), std::string(c.lastLine) + "\r\n");
    }
}

TEST_F(SimulatorTest, ASilentRunPausesOnlyForAProcessItEnded) {
    const std::string package = WritePackage();
    fs::create_directories(root_ + "/Apps");
    struct Case {
        const char* processes;   // the processes file
        std::size_t waits;       // blocking waits shown
    };
    // other.exe is not on the package's list, so nothing is ended and there is nothing to wait
    // for. Foo.exe is ended, and the run must wait until it has gone before replacing its files.
    const Case cases[] = {{"501 other.exe\n", 0}, {"500 Foo.exe\n", 1}};
    for (const Case& c : cases) {
        std::ofstream(work_ + "/processes.txt") << c.processes;
        EXPECT_EQ(Run({"--root", root_, "--processes", work_ + "/processes.txt", "--command-line",
                       "/S /D=C:\\Apps /LOG=C:\\setup.log", package}),
                  0)
            << c.processes;
        const auto waits = Named("wait");
        ASSERT_EQ(waits.size(), c.waits) << c.processes;
        // The one wait ends when Foo.exe has exited, with no time passed.
        for (const json& wait : waits) {
            EXPECT_EQ(wait["end"], "process");
            EXPECT_EQ(wait["waited"], 0);
        }
        // Every line of the log in the second the run started.
        const std::string log = Named("end").at(0)["log"];
        // Starts at 3, past the byte order mark, and moves to the character after each \r\n. A
        // last line without a break leaves end at npos, which stops the loop before the wrapped
        // value of at is used.
        for (std::size_t at = 3, end = 0; at < log.size() && end != std::string::npos; at = end + 2) {
            // The simulated clock starts at this fixed time and moves only when something waits.
            // An unchanged second on each line shows that no pause was spent.
            EXPECT_EQ(log.substr(at, 19), "2026-01-02 03:04:05") << c.processes;
            end = log.find("\r\n", at);
        }
    }
}

// The machine given: an x64 package on ARM64 Windows installs where x64
// code runs, into the native Program Files with its Start menu entry and
// its ID; where it does not, /S ends with 1633.
TEST_F(SimulatorTest, TheMachineDecidesWhetherAndWhereAnX64PackageInstalls) {
    // Naming an architecture also asks for the Start menu entry, hence the two shortcuts below.
    const std::string package = WritePackage("http://err.example/", "x64");
    EXPECT_EQ(Run({"--machine", "arm64", "--x64-emulation", "no", "--command-line", "/S", package}), 1633);
    EXPECT_TRUE(Named("shortcut").empty());
    // x64 emulation is on unless switched off, so the same machine that refused the package above
    // accepts it here.
    EXPECT_EQ(Run({"--machine", "arm64", "--command-line", "/S", package}), 0);
    const auto shortcuts = Named("shortcut");
    ASSERT_EQ(shortcuts.size(), 2u);  // the desktop's, then the Start menu's
    EXPECT_EQ(shortcuts[1]["path"], "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Foo.lnk");
    EXPECT_EQ(shortcuts[1]["target"], "C:\\Program Files\\Foo\\Foo.exe");
    EXPECT_EQ(shortcuts[1]["appUserModelId"], "Foo");
    // The ID belongs to the Start menu entry alone; the desktop shortcut must not carry it.
    EXPECT_FALSE(shortcuts[0].contains("appUserModelId"));
    EXPECT_EQ(Run({"--machine", "x86", "--command-line", "/S", package}), 1633);

    sim::SimOptions options;
    std::string error;
    EXPECT_FALSE(sim::ParseSimArguments({"--machine", "ia64", "x"}, &options, &error));
    EXPECT_EQ(error, "--machine takes x86, x64 or arm64");
    EXPECT_FALSE(sim::ParseSimArguments({"--x64-emulation", "maybe", "x"}, &options, &error));
}

// The command line here sets only the folder, so the window still opens and the accept and install
// events drive it. With no /LOG option, the "end" event has no "log" key at all.
TEST_F(SimulatorTest, AnElevatedInstallerSaysWhoseTokenStartedTheProgram) {
    const std::string package = WritePackage();
    fs::create_directories(root_ + "/Apps");
    for (const char* elevated : {"no", "yes"}) {
        EXPECT_EQ(Run({"--root", root_, "--elevated", elevated, "--command-line", "-D=C:\\Apps", package,
                       "accept", "install"}),
                  0);
        const auto runs = Named("run");
        ASSERT_EQ(runs.size(), 1u);
        // An elevated installer starts the program as the desktop's user, so the program does not
        // inherit the raised rights.
        EXPECT_EQ(runs[0]["as"], std::string(elevated) == "yes" ? "desktop-user" : "installer");
        EXPECT_EQ(Named("end")[0]["windowCreated"], true);
        EXPECT_FALSE(Named("end")[0].contains("log"));
    }
}

// The question about listed programs still running, answered as the
// simulator is told, over a program that closes when asked and one that
// does not; and a /S run, which asks nothing.
TEST_F(SimulatorTest, TheQuestionBeforeClosingProgramsAndEachAnswer) {
    // The three lists follow a program's way out: asked to close, closed by itself, ended by
    // force. One that closes appears in the first two, one that stays in the first and third, and
    // a cancelled run leaves them empty.
    struct Case {
        const char* what;
        std::string process;  // the processes file's line
        std::vector<std::string> options;
        int boxes;
        bool installed;
        std::vector<int> closeAsked, closed, ended;
    };
    const Case cases[] = {
        {"continue: the program closes when asked", u8"500 Foo.exe|closes|笔记 - 未保存", {"--answers", "continue"}, 1,
         true, {500}, {500}, {}},
        {"continue: the program stays and is ended", u8"500 Foo.exe|stays|笔记 - 未保存", {"--answers", "continue"}, 1,
         true, {500}, {}, {500}},
        {"retry, then cancel: nothing ended, nothing written", u8"500 Foo.exe|stays|笔记 - 未保存",
         {"--answers", "retry,cancel"}, 2, false, {}, {}, {}},
        {"/S: no question, closed politely", u8"500 Foo.exe|closes|笔记 - 未保存",
         {"--command-line", "/S /D=C:\\Apps"}, 0, true, {500}, {500}, {}},
    };
    const std::string package = WritePackage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A program file left by the previous case would make the installed check pass wrongly,
        // and the cancelled case needs Apps to be empty.
        fs::remove_all(root_);
        fs::create_directories(root_ + "/Apps");
        std::ofstream(work_ + "/processes.txt") << c.process << "\n";
        std::vector<std::string> arguments = {"--root", root_, "--processes", work_ + "/processes.txt"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(package);
        // A case that expects a question runs through the window, so it needs the events; the /S
        // case takes its folder from /D instead.
        if (c.boxes > 0) arguments.insert(arguments.end(), {"accept", "path=C:\\Apps", "install"});
        Run(arguments);
        const std::vector<json> boxes = Named("messagebox");
        ASSERT_EQ(static_cast<int>(boxes.size()), c.boxes);
        for (const json& box : boxes) {
            // The low four bits of a message box style select its buttons, and 6 is
            // MB_CANCELTRYCONTINUE. The mask drops the icon and other flags.
            EXPECT_EQ(box["style"].get<int>() & 0xF, 6) << "cancel, try again, continue";
            const std::string text = box["text"];
            EXPECT_NE(text.find(u8"Foo.exe (PID 500)：“笔记 - 未保存”"), std::string::npos) << text;
        }
        auto pids = [this](const std::string& event) {
            std::vector<int> ids;
            for (const json& line : Named(event)) ids.push_back(line["pid"]);
            return ids;
        };
        // The answered question comes before any request to close: "retry,cancel" shows two boxes
        // and asks no program anything.
        EXPECT_EQ(pids("close-asked"), c.closeAsked);
        EXPECT_EQ(pids("process-closed"), c.closed);
        EXPECT_EQ(pids("process-ended"), c.ended);
        EXPECT_EQ(fs::exists(root_ + "/Apps/Foo/Foo.exe"), c.installed);
        if (!c.installed) EXPECT_TRUE(fs::is_empty(root_ + "/Apps"));
    }
}

TEST(SimulatorInputFiles, ProcessListLines) {
    std::vector<sim::ListedProcess> processes;
    std::string error;
    // A line is split at its first blank, so "My App.exe" keeps its inner one. The \r of a Windows
    // line ending is dropped, and blank lines and # lines add no entry.
    ASSERT_TRUE(sim::ParseProcessList("12 a.exe\r\n\n# x\n13 My App.exe\n", &processes, &error));
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[1].id, 13u);
    EXPECT_EQ(processes[1].name, "My App.exe");
    // A program with a window: how it answers a request to close, its title.
    ASSERT_TRUE(sim::ParseProcessList(u8"14 b.exe|closes|标题 | 二\n15 c.exe|stays\n", &processes, &error));
    ASSERT_EQ(processes.size(), 4u);
    EXPECT_EQ(processes[2].name, "b.exe");
    EXPECT_EQ(processes[2].behaviour, sim::CloseBehaviour::Closes);
    // Only the first two bars separate fields. The third belongs to the title, which is converted
    // from UTF-8 to GBK.
    EXPECT_EQ(processes[2].windowTitle, "\xb1\xea\xcc\xe2 | \xb6\xfe");
    EXPECT_EQ(processes[3].behaviour, sim::CloseBehaviour::Stays);
    EXPECT_EQ(processes[0].behaviour, sim::CloseBehaviour::NoWindow);
    // In order: no id, no name, an id that is not a number, an id above 4294967295, the largest
    // 32-bit value, and an unknown way of answering.
    for (const char* bad : {"a.exe\n", "12\n", "x1 a\n", "99999999999 a\n", "12 a.exe|sometimes\n"}) {
        std::vector<sim::ListedProcess> ignored;
        EXPECT_FALSE(sim::ParseProcessList(bad, &ignored, &error)) << bad;
    }
}

}  // namespace
}  // namespace zipsetup
