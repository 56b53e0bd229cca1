// Whole runs with switches on the simulated platform: /S, /P and the
// interactive run, each way they end, their exit codes and log files; and
// the start of the installed program by an elevated installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/installer_state.h"
#include "common/gbk_texts.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "tests/support/installer_run.h"

namespace zipsetup {
namespace {

using host::UserActionKind;
using testing::Gbk;
using testing::InstallerRun;
using testing::MakePackage;
using testing::TestPackage;

// An intact package carrying both an error page address and a file to open after installing. A run
// that opened a page or started a program would therefore leave an event, which gives the
// "open-url" and "run" checks on unattended runs something to catch.
Bytes GoodPackage(bool solid = false) {
    TestPackage p;
    p.solid = solid;
    p.errorPageUrl = "http://err.example/";
    p.runAfterInstall = "Foo\\readme.txt";
    return MakePackage(p);
}

// Works on the zip form, because the place to alter is found by the "PK\3\4" signature of a local
// file header. Byte 40 from there lies past the header's 30 fixed bytes. The bit is flipped after
// MakePackage has returned, so the sealed package no longer holds what was put in; the runs answer
// this with 1392 before a window is shown.
Bytes DamagedPackage() {
    Bytes package = GoodPackage();
    package[package.find("PK\3\4") + 40] ^= 0x01;
    return package;
}

// Binary mode keeps "\r\n" as two bytes, which LogLines needs to check the line ends. A file that
// cannot be opened reads as an empty string, so tests that care about the difference ask the file
// system as well.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The log file's lines without their time stamps; checks the byte-order
// mark, the line ends and the stamps' form.
std::vector<std::string> LogLines(const std::string& content) {
    std::vector<std::string> lines;
    EXPECT_EQ(content.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";
    const std::regex line("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) ([^\\r\\n]*)\\r\\n");
    // Offset in the file where the next line must start; the first one follows the three bytes of
    // the byte-order mark.
    std::size_t at = 3;
    for (std::sregex_iterator i(content.begin() + 3, content.end(), line), end; i != end; ++i) {
        // The regex search skips text that does not match, so a malformed line would vanish
        // silently without this comparison. position() counts from where the search began, hence
        // the + 3. For example, a 25-byte first line moves `at` from 3 to 28, and the second match
        // has position 25, again 28; four stray bytes between them would give 32.
        EXPECT_EQ(static_cast<std::size_t>(i->position()) + 3, at) << "not a log line at " << at;
        at += static_cast<std::size_t>(i->length());
        lines.push_back((*i)[2]);
    }
    // A last line without "\r\n" yields no match, so `at` stops short of the file's size.
    EXPECT_EQ(at, content.size()) << "a partial line at the end";
    return lines;
}

// Matches the whole event name and gives 0 when there is none, so a sum of two counts equal to 0
// shows that neither event happened.
int Count(const InstallerRun& run, const std::string& name) {
    int n = 0;
    for (const auto& e : run.Events()) n += e.event == name;
    return n;
}

// One run and what must be seen after it. The table fills these by position, so a new field
// belongs at the end with a default, as `solid` has, or every row has to change.
struct ModeCase {
    const char* what;
    std::string arguments;  // UTF-8
    bool damaged;
    // Called once the run's machine exists and before the program starts; null when the case needs
    // no folder or fault set up.
    std::function<void()> prepare;
    std::vector<std::pair<UserActionKind, ControlId>> actions;
    int exitCode;
    const char* boxTitle;  // UTF-8; null: no box
    bool windowShown;
    bool installed;
    // Compared as the start of the last line, so a row may leave out an ending it does not pin
    // down. Empty also demands that C:\setup.log does not exist.
    std::string lastLogLine;  // UTF-8; empty: no log file
    bool solid = false;       // the archive in the solid form, as packed by default
};

TEST(UnattendedRunTest, EachModeEndsWithTheCodeOfItsOutcome) {
    const auto apps = [] { std::filesystem::create_directories(host::HostPathOf("C:\\Apps").value()); };
    const auto diskFull = [apps] {
        // The target folder has to be there first. The case is then about the write limit and its
        // code 112, not about a directory that cannot be made, which ends with 5.
        apps();
        host::SetWriteLimit(100);
    };
    const auto heldOpen = [apps] {
        apps();
        // Only the folder is made, not readme.txt itself: the path is marked as held open although
        // no earlier version of the file was written.
        std::filesystem::create_directories(host::HostPathOf("C:\\Apps\\Foo").value());
        host::SetFileHeldOpen("C:\\Apps\\Foo\\readme.txt", true);
    };
    // The leading blank lets this be appended to other switches. Rows put it both before and after
    // /D=, so both orders are exercised.
    const std::string log = " /LOG=C:\\setup.log";
    const std::string refused = u8"安装程序已经损坏：setup.exe ";
    using K = UserActionKind;
    using C = ControlId;
    // The same trouble is listed under several modes to show how the outcome is reported. With
    // /D=D:\Missing, /S exits with 5, while the interactive run exits with 0 and its log line says
    // 0 too. With /D=Apps, /S exits with 87 and logs it, while the interactive run shows a box.
    // "/S /?" is the one /S row that expects a box.
    const ModeCase cases[] = {
        {"/S installs", "/S /D=C:\\Apps" + log, false, apps, {}, 0, nullptr, false, true,
         u8"安装成功，退出代码：0"},
        {"/S, damaged package", "/S" + log, true, nullptr, {}, 1392, nullptr, false, false, refused},
        {"/S, a directory that cannot be made", "/S /D=D:\\Missing" + log, false, nullptr, {}, 5, nullptr, false, false,
         u8"安装失败：无法写入安装包文件（没有权限或目录不存在），退出代码：5"},
        {"/S, disk full", "/S" + log + " /D=C:\\Apps", false, diskFull, {}, 112, nullptr, false, false,
         u8"安装失败：磁盘空间不足，退出代码：112"},
        {"/S, a file held open", "/S" + log + " /D=C:\\Apps", false, heldOpen, {}, 1603, nullptr, false, false,
         u8"安装失败：解压文件失败，退出代码：1603"},
        // The default form goes the same ways.
        {"/S installs, solid", "/S /D=C:\\Apps" + log, false, apps, {}, 0, nullptr, false, true,
         u8"安装成功，退出代码：0", true},
        {"/S, disk full, solid", "/S" + log + " /D=C:\\Apps", false, diskFull, {}, 112, nullptr, false, false,
         u8"安装失败：磁盘空间不足，退出代码：112", true},
        {"/P, a file held open, solid", "/P" + log + " /D=C:\\Apps", false, heldOpen, {}, 1603, nullptr, true,
         false, u8"安装失败：解压文件失败，退出代码：1603", true},
        {"/S, relative directory", "/S" + log + " /D=Apps", false, nullptr, {}, 87, nullptr, false, false,
         u8"参数无效：/D=Apps，退出代码：87"},
        {"/S, log file cannot be created", "/S /LOG=C:\\NoDir\\x.log", false, nullptr, {}, 87, nullptr, false,
         false, ""},
        {"/P installs", "/P /D=C:\\Apps" + log, false, apps, {}, 0, nullptr, true, true,
         u8"安装成功，退出代码：0"},
        {"/P, cancelled", "/P /D=C:\\Apps" + log, false, apps, {{K::Click, C::RejectButton}}, 1223, nullptr,
         true, false, u8"安装已取消，退出代码：1223"},
        {"/P, window closed", "/P /D=C:\\Apps" + log, false, apps, {{K::Close, C::Window}}, 1223, nullptr, true,
         false, u8"安装已取消，退出代码：1223"},
        {"/P, damaged package", "/P" + log, true, nullptr, {}, 1392, nullptr, false, false, refused},
        {"/P, disk full", "/P /D=C:\\Apps" + log, false, diskFull, {}, 112, nullptr, true, false,
         u8"安装失败：磁盘空间不足，退出代码：112"},
        // Interactive runs keep exit code 0 on every orderly end.
        {"interactive, installed", "/D=C:\\Apps" + log, false, apps,
         {{K::Click, C::AcceptButton}, {K::Click, C::AcceptButton}}, 0, nullptr, true, true,
         u8"安装成功，退出代码：0"},
        // The window stays in its failed state; the user then closes it.
        {"interactive, failed, then closed", "/D=D:\\Missing" + log, false, nullptr,
         {{K::Click, C::AcceptButton}, {K::Click, C::AcceptButton}}, 0, nullptr, true, false,
         u8"安装失败：无法写入安装包文件（没有权限或目录不存在），退出代码：0"},
        {"interactive, cancelled while installing", "/D=C:\\Apps" + log, false, apps,
         {{K::Click, C::AcceptButton}, {K::Click, C::AcceptButton}, {K::Click, C::RejectButton}}, 0, nullptr,
         true, false, u8"安装已取消，退出代码：0"},
        {"interactive, damaged package", log, true, nullptr, {}, 0, u8"安装程序已经损坏", false, false, refused},
        {"interactive, relative directory", "/D=Apps", false, nullptr, {}, 0, u8"安装程序参数无效", false,
         false, ""},
        {"/? shows the help", "/S /?", false, nullptr, {}, 0, u8"安装程序命令行参数", false, false, ""},
        {"unknown arguments are ignored", "/X --quiet foo", false, nullptr, {{K::Click, C::RejectButton}}, 0,
         nullptr, true, false, ""},
    };
    for (const ModeCase& c : cases) {
        // A new run for each row, so the events searched below belong to this row alone.
        InstallerRun run;
        run.SetPackage(c.damaged ? DamagedPackage() : GoodPackage(c.solid));
        host::SetCommandLineArguments(Gbk(c.arguments));
        if (c.prepare) c.prepare();
        for (const auto& [kind, control] : c.actions) run.Queue(kind, control);
        EXPECT_EQ(run.Run(), c.exitCode) << c.what;
        const auto* box = run.Find("messagebox");
        EXPECT_EQ(box != nullptr, c.boxTitle != nullptr) << c.what;
        // Both are tested because the expectation above does not stop the test: a missing or
        // unexpected box must not lead to a null pointer here.
        if (box && c.boxTitle) EXPECT_EQ(*box->Text("title"), c.boxTitle) << c.what;
        EXPECT_EQ(run.Find("shown") != nullptr, c.windowShown) << c.what;
        // A /S run never creates the window, not even hidden.
        if (c.arguments.rfind("/S", 0) == 0) EXPECT_FALSE(host::WindowWasCreated()) << c.what;
        // Existence is asked first, since file_size throws for a missing file. The size counts as
        // well: an empty readme.txt left by a failed extraction is not an installation.
        EXPECT_EQ(std::filesystem::exists(run.HostPath("C:\\Apps\\Foo\\readme.txt")) &&
                      std::filesystem::file_size(run.HostPath("C:\\Apps\\Foo\\readme.txt")) > 0,
                  c.installed)
            << c.what;
        // Unattended runs open no web page and start no program.
        if (c.arguments.find("/S") != std::string::npos || c.arguments.find("/P") != std::string::npos) {
            EXPECT_EQ(Count(run, "open-url") + Count(run, "run"), 0) << c.what;
        }
        const std::string logPath = run.HostPath("C:\\setup.log");
        if (c.lastLogLine.empty()) {
            EXPECT_FALSE(std::filesystem::exists(logPath)) << c.what;
            continue;
        }
        const auto lines = LogLines(ReadHostFile(logPath));
        // Fatal, unlike the other checks here, because back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back().rfind(c.lastLogLine, 0), 0u) << c.what << ": " << lines.back();
    }
}

TEST(UnattendedRunTest, ASilentInstallationLogsEveryLineAndShowsNothing) {
    InstallerRun run;
    run.SetPackage(GoodPackage());
    std::filesystem::create_directories(run.HostPath("C:\\My Apps"));
    host::SetCommandLineArguments("/S /LOG=C:\\setup.log /D=C:\\My Apps");
    EXPECT_EQ(run.Run(), 0);
    const std::string content = ReadHostFile(run.HostPath("C:\\setup.log"));
    const std::vector<std::string> expected = {
        u8"正在准备安装。。。", u8"正在提取文件。。。", u8"正在解压文件。。。", u8"正在解压完毕！",
        u8"正在创建桌面快捷方式图标！", u8"安装成功！", u8"未启动软件主程序：无人值守安装（/S、/P）不启动程序。",
        u8"安装成功，退出代码：0"};
    EXPECT_EQ(LogLines(content), expected);
    // The local time of each line: the first at start, and the next in the
    // same second, as no process was ended and there is no one to pause for.
    EXPECT_EQ(content.substr(3, 20), "2026-01-02 03:04:05 ");
    EXPECT_EQ(content.substr(content.find("\r\n") + 2 + 11, 8), "03:04:05");
    EXPECT_EQ(ReadHostFile(run.HostPath("C:\\My Apps\\Foo\\readme.txt")), "installed by a test\r\n");
    EXPECT_FALSE(std::filesystem::exists(run.HostPath(Gbk(u8"C:\\My Apps\\Foo安装包文件.zip"))));
    EXPECT_EQ(Count(run, "shortcut"), 1);
    for (const char* windowEvent : {"shown", "log", "progress", "text", "title", "messagebox", "run", "open-url"})
        EXPECT_EQ(Count(run, windowEvent), 0) << windowEvent;
    EXPECT_FALSE(host::WindowWasCreated());
}

// The pause after ending processes: the whole 3000 ms when someone may be
// watching; unattended only until the processes ended have exited, at most
// 3000 ms, and none when none was running.
TEST(UnattendedRunTest, AnUnattendedRunWaitsOnlyForTheProcessesItEnded) {
    enum class Listed { NotRunning, ExitsAtOnce, NeverExits };
    struct Case {
        const char* what;
        std::string arguments;
        Listed listed;
        std::int64_t pauseAtLeast, pauseAtMost;  // the longest wait, in virtual ms
    };
    const std::string where = " /D=C:\\Apps /LOG=C:\\setup.log";
    const Case cases[] = {
        {"/S, nothing running", "/S" + where, Listed::NotRunning, 0, 0},
        {"/S, a process that exits at once", "/S" + where, Listed::ExitsAtOnce, 0, 0},
        {"/S, a process that does not exit", "/S" + where, Listed::NeverExits, 2990, 3001},
        {"/P, nothing running", "/P" + where, Listed::NotRunning, 0, 10},  // the log entries' 10 ms
        {"/P, a process that exits at once", "/P" + where, Listed::ExitsAtOnce, 0, 10},
        {"interactive, nothing running", where, Listed::NotRunning, 2990, 3001},
        {"interactive, a process that exits at once", where, Listed::ExitsAtOnce, 2990, 3001},
    };
    for (const Case& c : cases) {
        InstallerRun run;
        TestPackage p;
        p.processesToEnd = "b.exe";
        run.SetPackage(MakePackage(p));
        std::filesystem::create_directories(run.HostPath("C:\\Apps"));
        if (c.listed != Listed::NotRunning) host::AddProcess(77, "b.exe");
        if (c.listed == Listed::NeverExits) host::SetProcessNeverEnds(77);
        host::SetCommandLineArguments(c.arguments);
        if (c.arguments.rfind("/", 0) != 0) {
            run.Queue(UserActionKind::Click, ControlId::AcceptButton);
            run.Queue(UserActionKind::Click, ControlId::AcceptButton);
        }
        const std::uint32_t start = host::CurrentTick();
        EXPECT_EQ(run.Run(), 0) << c.what;
        std::int64_t longest = 0;
        int processWaits = 0;
        for (const auto& e : run.Events()) {
            if (e.event != "wait") continue;
            longest = std::max(longest, *e.Number("waited"));
            processWaits += *e.Number("pid") == 77;
        }
        EXPECT_GE(longest, c.pauseAtLeast) << c.what;
        EXPECT_LE(longest, c.pauseAtMost) << c.what;
        const bool unattended = c.arguments[0] == '/';
        EXPECT_EQ(processWaits > 0, unattended && c.listed != Listed::NotRunning) << c.what;
        // A /S run with nothing to wait for waits not at all: the clock moves
        // only by the looks at it.
        if (c.arguments.rfind("/S", 0) == 0 && c.listed != Listed::NeverExits) {
            EXPECT_EQ(Count(run, "wait"), processWaits) << c.what;
            EXPECT_LT(host::CurrentTick() - start, 100u) << c.what;
        }
    }
}

TEST(UnattendedRunTest, APassiveRunShowsTheInstallationPageAndNeedsNoClick) {
    InstallerRun run;
    TestPackage p;
    p.setupTitle = Gbk(u8"安装演示");
    run.SetPackage(MakePackage(p));
    std::filesystem::create_directories(run.HostPath("C:\\Apps"));
    host::SetCommandLineArguments("/P /D=C:\\Apps");
    EXPECT_EQ(run.Run(), 0);
    const auto names = run.EventNames();
    // Index of the first event of that name, or the number of events when there is none. This is
    // why "shown" is asserted to be present first: if it were absent, every event that did happen
    // would seem to come before it. An absent "caption" or "visible" still fails its comparison.
    const auto at = [&names](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    // Set up before it is shown: the install caption, the page's title.
    ASSERT_LT(at("shown"), static_cast<long>(names.size()));
    EXPECT_LT(at("caption"), at("shown"));
    const auto* panel = run.Find("visible");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(*panel->Text("control"), GbkToUtf8(texts::kNameDirectoryPanel));
    EXPECT_LT(at("visible"), at("shown"));
    EXPECT_EQ(*run.Find("caption")->Text("text"), u8"安 装");
    // Keeps the last title set before the window appeared, since earlier ones may be replaced. An
    // event's index is its distance from the first element, which is comparable with at() as long
    // as EventNames lists the events in their order.
    std::string lastTitle;
    for (const auto& e : run.Events())
        if (e.event == "title" && at("shown") > &e - &run.Events()[0]) lastTitle = *e.Text("text");
    EXPECT_EQ(lastTitle, u8"安装演示");
    // Then it installed with the progress bar moving, hid and ended: four
    // lines of the installation, no shortcut (no program to run), and two
    // of the success without a program started.
    EXPECT_EQ(Count(run, "log"), 7);
    EXPECT_GE(Count(run, "progress"), 2);
    EXPECT_EQ(Count(run, "hidden"), 1);
    EXPECT_EQ(Count(run, "run"), 0);
    EXPECT_EQ(ReadHostFile(run.HostPath("C:\\Apps\\Foo\\readme.txt")), "installed by a test\r\n");
}

TEST(UnattendedRunTest, EveryLogNamesTheProcessesEndedAndOnlyAnUnattendedOneOffersNoClick) {
    struct Case {
        const char* what;
        const char* arguments;
        bool asked;         // the person at the PC was asked first
        bool cancelAdvice;  // the failure ends with the advice to click [取消]
    };
    const Case cases[] = {
        {"silent", "/S /LOG=C:\\setup.log /D=D:\\Missing", false, false},
        {"passive", "/P /LOG=C:\\setup.log /D=D:\\Missing", false, false},
        {"interactive", "/LOG=C:\\setup.log", true, true},
    };
    for (const Case& c : cases) {
        InstallerRun run;
        TestPackage p;
        p.processesToEnd = "a.exe, b.exe";
        run.SetPackage(MakePackage(p));
        host::AddProcess(77, "b.exe");
        host::SetCommandLineArguments(c.arguments);
        if (c.asked) {
            // Installs into a folder that cannot be made, as /D= does above.
            run.Queue(UserActionKind::Click, ControlId::AcceptButton);
            run.Queue(UserActionKind::SetPathText, ControlId::PathBox, "D:\\Missing");
            run.Queue(UserActionKind::Click, ControlId::AcceptButton);
        }
        run.Run();
        const auto lines = LogLines(ReadHostFile(run.HostPath("C:\\setup.log")));
        EXPECT_NE(std::find(lines.begin(), lines.end(), u8"已结束进程：b.exe (PID 77)"), lines.end()) << c.what;
        EXPECT_EQ(Count(run, "messagebox"), c.asked ? 1 : 0) << c.what;
        const bool advice = std::find(lines.begin(), lines.end(), u8"点击 [取消] 退出本次安装。") != lines.end();
        EXPECT_EQ(advice, c.cancelAdvice) << c.what;
        EXPECT_EQ(Count(run, "process-ended"), 1) << c.what << ": blanks around names are dropped";
    }
}

TEST(UnattendedRunTest, ExhaustedMemoryEndsWithMinusOneAndABoxOnlyWhenSomeoneIsThere) {
    // The run's memory handler, as start-up installed it, called the way
    // a failed allocation calls it.
    for (const char* arguments : {"/S /D=Apps", "/D=Apps"}) {
        // The relative directory makes the run end at its arguments, without installing anything,
        // yet late enough for start-up to have set the memory handler.
        InstallerRun run;
        run.SetPackage(GoodPackage());
        host::SetCommandLineArguments(arguments);
        run.Run();
        const std::new_handler handler = std::get_new_handler();
        ASSERT_NE(handler, nullptr);
        // Starts at a value other than the expected -1, so a handler that simply returned would
        // fail the check. On the simulated platform the end of the process arrives as a
        // ProcessExit exception, which lets the test go on and read the code.
        int code = 0;
        try {
            handler();
        } catch (const host::ProcessExit& exit) {
            code = exit.exitCode;
        }
        EXPECT_EQ(code, -1) << arguments;
        // The box is expected for "/D=Apps" only; "/S /D=Apps" has nobody to read it.
        EXPECT_EQ(run.Find("fatal") != nullptr, std::string(arguments).rfind("/S", 0) != 0) << arguments;
        // The handler is global to the process and would otherwise stay in force for the tests
        // that follow.
        std::set_new_handler(nullptr);
    }
}

// Where deployment tools run installers: a folder that is not there yet,
// no shortcut asked for, LocalSystem, a second run while one holds the lock.
TEST(UnattendedRunTest, DeploymentContextsInstallWhereAndAsTheyShould) {
    struct Case {
        const char* what;
        std::string arguments;
        bool localSystem;
        bool lockHeld;
        std::vector<std::pair<UserActionKind, ControlId>> actions;
        int exitCode;
        const char* installedFile;  // null: nothing installed anywhere
        const char* shortcut;       // null: none made
        std::vector<std::string> logged;
        bool box = false;
    };
    const std::string log = " /LOG=C:\\setup.log";
    const char* readme = "C:\\New\\Two\\Foo\\readme.txt";
    const char* userLink = "C:\\Users\\User\\Desktop\\Foo.lnk";
    const char* publicLink = "C:\\Users\\Public\\Desktop\\Foo.lnk";
    using K = UserActionKind;
    using C = ControlId;
    const std::vector<std::pair<K, C>> clickThrough = {{K::Click, C::AcceptButton}, {K::Click, C::AcceptButton}};
    // A held lock is reported according to the mode: /S and /P exit with 1618, while the
    // interactive run exits with 0 and tells the user in a box.
    const Case cases[] = {
        {"/S makes both missing levels", "/S /D=C:\\New\\Two" + log, false, false, {}, 0, readme, userLink,
         {u8"安装成功，退出代码：0"}},
        {"typed path made too", "/D=C:\\New\\Two" + log, false, false, clickThrough, 0, readme, userLink, {}},
        {"/NOSHORTCUT", "/S /NOSHORTCUT /D=C:\\New\\Two" + log, false, false, {}, 0, readme, nullptr,
         {u8"未创建桌面快捷方式（/NOSHORTCUT）。"}},
        {"as SYSTEM without switches: as /S", "/D=C:\\New\\Two" + log, true, false, {}, 0, readme, publicLink,
         {u8"以 SYSTEM 账户运行：不显示窗口，快捷方式放在公用桌面，不启动软件。", u8"安装成功，退出代码：0"}},
        {"/S while another run holds the lock", "/S /D=C:\\New\\Two" + log, false, true, {}, 1618, nullptr,
         nullptr, {u8"安装未进行：本软件的另一个安装或卸载正在进行，退出代码：1618"}},
        {"/P while another run holds the lock", "/P /D=C:\\New\\Two" + log, false, true, {}, 1618, nullptr,
         nullptr, {}},
        {"interactive while another run holds the lock", "/D=C:\\New\\Two", false, true, clickThrough, 0,
         nullptr, nullptr, {}, true},
    };
    for (const Case& c : cases) {
        InstallerRun run;
        run.SetPackage(GoodPackage());
        host::SetCommandLineArguments(Gbk(c.arguments));
        host::SetLocalSystem(c.localSystem);
        host::HoldRunLockElsewhere(c.lockHeld);
        for (const auto& [kind, control] : c.actions) run.Queue(kind, control);
        EXPECT_EQ(run.Run(), c.exitCode) << c.what;
        // Looks at the top missing folder rather than at the file, so a run turned away by the
        // lock must not even have begun to make the directories.
        EXPECT_EQ(std::filesystem::exists(run.HostPath("C:\\New")), c.installedFile != nullptr) << c.what;
        if (c.installedFile) EXPECT_TRUE(std::filesystem::exists(run.HostPath(c.installedFile))) << c.what;
        // Both desktops are checked in each case, so a link in the wrong place fails as well as a
        // missing one. The SYSTEM case, for instance, needs the public link present and the user's
        // absent.
        for (const char* link : {userLink, publicLink})
            EXPECT_EQ(std::filesystem::exists(run.HostPath(link)), c.shortcut && std::string(c.shortcut) == link)
                << c.what << " " << link;
        const auto* box = run.Find("messagebox");
        EXPECT_EQ(box != nullptr, c.box) << c.what;
        if (box) EXPECT_EQ(*box->Text("text"), u8"本软件的另一个安装或卸载正在进行。请等它结束后再试。") << c.what;
        if (c.localSystem) {
            EXPECT_EQ(run.Find("shown"), nullptr) << c.what;
            EXPECT_EQ(Count(run, "run") + Count(run, "open-url"), 0) << c.what;
        }
        // Rows with nothing to look for skip the log; the last one has no /LOG switch at all, so
        // there is no file to read.
        if (c.logged.empty()) continue;
        const auto lines = LogLines(ReadHostFile(run.HostPath("C:\\setup.log")));
        // Each line logged as it is, or as the start of a line (the last
        // one goes on with the exit code).
        for (const std::string& line : c.logged) {
            // Found anywhere in the log; the order of the lines is not checked here.
            const bool found = std::any_of(lines.begin(), lines.end(),
                                           [&](const std::string& l) { return l.rfind(line, 0) == 0; });
            EXPECT_TRUE(found) << c.what << ": " << line;
        }
    }
}

// Elevated, the program starts as the desktop's user or not at all: never
// with the installer's administrator token.
TEST(UnattendedRunTest, AnElevatedInstallerStartsTheProgramAsTheDesktopUserOrNotAtAll) {
    struct Case {
        bool elevated;
        bool shellWindow;
        int started;
        const char* as;  // null: not started
    };
    // The desktop's shell window matters only to the elevated rows: with it the program starts as
    // the desktop user, without it the start is given up.
    const Case cases[] = {
        {false, true, 1, "installer"}, {true, true, 1, "desktop-user"}, {true, false, -1, nullptr}};
    for (const Case& c : cases) {
        InstallerRun run;
        run.SetPackage(GoodPackage());
        std::filesystem::create_directories(run.HostPath("C:\\Apps"));
        host::SetCommandLineArguments("/D=C:\\Apps /LOG=C:\\setup.log");
        host::SetElevated(c.elevated);
        host::SetShellWindowAvailable(c.shellWindow);
        run.Queue(UserActionKind::Click, ControlId::AcceptButton);
        run.Queue(UserActionKind::Click, ControlId::AcceptButton);
        // 0 in all three cases: an installation whose program could not be started is still a
        // success.
        EXPECT_EQ(run.Run(), 0);
        // The event is recorded even when the start is refused. It then has `started` -1 and no
        // "as" text, so the refusal is checked by its content and not by a missing event.
        const auto* started = run.Find("run");
        ASSERT_NE(started, nullptr) << c.elevated << c.shellWindow;
        EXPECT_EQ(*started->Number("started"), c.started);
        EXPECT_EQ(started->Text("as") != nullptr, c.as != nullptr);
        if (c.as) EXPECT_EQ(*started->Text("as"), c.as) << c.elevated << c.shellWindow;
        // The refused start is listed here too, hence one entry in each case; its asDesktopUser
        // must be false because `as` is null.
        ASSERT_EQ(host::StartedProcesses().size(), 1u);
        EXPECT_EQ(host::StartedProcesses()[0].asDesktopUser, c.as && std::string(c.as) == "desktop-user");
        const std::string log = ReadHostFile(run.HostPath("C:\\setup.log"));
        // The log has to explain a program that was not started, and must not hold that line when
        // one was.
        EXPECT_EQ(log.find(u8"未启动软件主程序") != std::string::npos, c.as == nullptr) << log;
    }
}

}  // namespace
}  // namespace zipsetup
