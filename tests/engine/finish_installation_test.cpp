#include "engine/finish_installation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/installer_main.h"
#include "engine/command_line.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "tests/engine/host_fixture.h"
#include "tests/support/planned_install.h"
#include "tests/engine/zip_builder.h"
#include "app/window_handlers.h"

namespace zipsetup {
namespace {

using testing::HostTest;

class FinishTest : public HostTest {};

TEST_F(FinishTest, ShortcutSpecificationWithItsDefaults) {
    struct Case {
        Text shortcutSpec, target, name, description;
    };
    // In GBK, like the other texts the engine works with; the test through the window expects the
    // same description as UTF-8, because it reads it from an event.
    const Text defaultDescription = "Foo - \xd7\xc0\xc3\xe6\xbf\xec\xbd\xdd\xcd\xbc\xb1\xea";
    // The default target is the program to run, given here.
    const Case cases[] = {
        {"", "Foo\\run.exe", "Foo", defaultDescription},
        {"bin\\run.exe", "bin\\run.exe", "Foo", defaultDescription},
        {"|Run Foo|Starts Foo", "Foo\\run.exe", "Run Foo", "Starts Foo"},
        {"a.exe|N|D|extra|more", "a.exe", "N", "D"},
        {"a.exe||", "a.exe", "Foo", defaultDescription},
        {"a.exe|\x81|", "a.exe", "\x81|", defaultDescription},  // "|" as a second byte
        {"C:\\abs.exe|N", "C:\\abs.exe", "N", defaultDescription},
    };
    for (const Case& c : cases) {
        // The parts between bars are target, name and description, and an empty or absent part
        // takes its default. "a.exe|N|D|extra|more" gives a.exe, N and D, and the rest is dropped.
        // In "a.exe|\x81|" the byte \x81 opens a two-byte GBK character that swallows the second
        // bar, so the name is both bytes and no description follows. A target comes back as
        // written, without the installation directory in front.
        const ShortcutSettings s = ShortcutFromSpec(c.shortcutSpec, "Foo", "Foo\\run.exe");
        EXPECT_EQ(s.target, c.target) << c.shortcutSpec;
        EXPECT_EQ(s.name, c.name) << c.shortcutSpec;
        EXPECT_EQ(s.description, c.description) << c.shortcutSpec;
    }
}

TEST_F(FinishTest, DesktopFolderEndsInABackslashOrIsEmpty) {
    EXPECT_EQ(DesktopFolder(), "C:\\Users\\User\\Desktop\\");
    host::SetDesktopUnavailable(true);
    // No backslash may be added to the empty result: a lone "\" would name the root of the current
    // drive instead of telling the caller that there is no desktop.
    EXPECT_EQ(DesktopFolder(), "");
}

TEST_F(FinishTest, ShortcutsGetLnkOnlyWhenThePathHoldsNoDot) {
    // The dot is in the folder's name and not in the file's, yet it counts: "C:\D.x\Foo" is saved
    // without .lnk, while "Desktop\Foo", with no dot anywhere in its path, gets it.
    MakeDirectory("C:\\D.x");
    EXPECT_EQ(CreateShortcut("C:\\Users\\User\\Desktop\\Foo", "C:\\t\\Foo.exe", "d"), 1);
    EXPECT_TRUE(Exists("C:\\Users\\User\\Desktop\\Foo.lnk"));
    EXPECT_EQ(CreateShortcut("C:\\D.x\\Foo", "C:\\t\\Foo.exe", "d"), 1);
    EXPECT_TRUE(Exists("C:\\D.x\\Foo"));
    // A folder that does not exist is not created; the call reports failure with 0.
    EXPECT_EQ(CreateShortcut("C:\\NoFolder\\Foo.lnk", "C:\\t\\Foo.exe", "d"), 0);
    // A file already at that path is replaced, so installing again leaves a shortcut to the new
    // target.
    WriteFile("C:\\Users\\User\\Desktop\\Old.lnk", "old");
    EXPECT_EQ(CreateShortcut("C:\\Users\\User\\Desktop\\Old.lnk", "C:\\t\\New.exe", "d"), 1);
    EXPECT_NE(ReadFile("C:\\Users\\User\\Desktop\\Old.lnk").find("New.exe"), std::string::npos);
}

TEST_F(FinishTest, TheProgramIsFoundAfterTheInstallationDirectoryAndPassedQuoted) {
    // The spaces in the directory matter: the search for the program's end must start behind it,
    // or the name would already break off at "C:\Program".
    const Text dir = "C:\\Program Files (x86)\\";
    MakeDirectory("C:\\Program Files (x86)\\Foo");
    MakeDirectory("C:\\Program Files (x86)\\bin");
    MakeDirectory("C:\\Program Files (x86)\\My App");
    MakeDirectory("C:\\Program Files (x86)\\tools.v2");
    // What Windows would start for an unquoted line: must never be chosen.
    WriteFile("C:\\Program.exe", "hijack");
    WriteFile("C:\\Program Files (x86)\\Foo\\Foo.exe", "p");
    WriteFile("C:\\Program Files (x86)\\bin\\app.exe", "p");
    WriteFile("C:\\Program Files (x86)\\My App\\run.exe", "p");
    struct Case {
        Text runAfterInstall, applicationName, commandLine;
    };
    const Case cases[] = {
        {"Foo\\Foo.exe", dir + "Foo\\Foo.exe", "\"" + dir + "Foo\\Foo.exe\""},
        {"Foo\\Foo.exe -start now", dir + "Foo\\Foo.exe", "\"" + dir + "Foo\\Foo.exe\" -start now"},
        {"bin\\app --x", dir + "bin\\app.exe", "\"" + dir + "bin\\app.exe\" --x"},
        {"My App\\run.exe /s", dir + "My App\\run.exe", "\"" + dir + "My App\\run.exe\" /s"},
        {"My App\\run /s", dir + "My App\\run.exe", "\"" + dir + "My App\\run.exe\" /s"},
        {"missing.exe arg", "", "\"" + dir + "missing.exe\" arg"},
        {"tools.v2 x", "", "\"" + dir + "tools.v2\" x"},  // a folder is no program
        {"", "", "\"" + dir + "\""},
    };
    for (const Case& c : cases) {
        // A space may end the program or belong to its path, so files on disk decide: "My
        // App\run.exe /s" is not cut at "My", because run.exe exists in "My App". A name without
        // its extension is also tried with .exe, so "bin\app --x" finds app.exe. If nothing fits,
        // applicationName stays empty and the quotes close at the first space, as in "missing.exe"
        // followed by arg; a specification that is empty leaves just the quoted directory.
        const ResolvedCommand resolved = ResolveCommandLine(dir, c.runAfterInstall);
        EXPECT_EQ(resolved.applicationName, c.applicationName) << c.runAfterInstall;
        EXPECT_EQ(resolved.commandLine, c.commandLine) << c.runAfterInstall;
    }
    EXPECT_EQ(RunCommandLine(dir, "Foo\\Foo.exe -start"), 1);
    EXPECT_EQ(RunCommandLine(dir, "missing.exe"), 0);
    // The host records the failed attempt too, hence two entries for one program that started.
    ASSERT_EQ(host::StartedProcesses().size(), 2u);
    EXPECT_EQ(host::StartedProcesses()[0].applicationName, dir + "Foo\\Foo.exe");
}

// The whole way through the window: the install button's handler installs,
// finishes, and ends the process itself with 0.
TEST_F(FinishTest, FinishingMakesTheShortcutHidesTheWindowStartsTheProgramAndExits) {
    // Set to a folder other than the program's, so that the current directory in the run event
    // below can't be right by accident.
    ASSERT_TRUE(platform::SetCurrentDirectory(host::kDownloadsFolder));
    MakeDirectory("C:\\Apps");
    PackageContents contents;
    auto set = [&](PackageField field, const Bytes& value) { contents.fields[static_cast<int>(field)] = value; };
    set(PackageField::Archive, testing::BuildZip({testing::DirectoryMember("Foo/"), {"Foo/Foo.exe", "p"}}));
    set(PackageField::SoftwareName, "Foo");
    set(PackageField::RunAfterInstall, "Foo\\Foo.exe --first");
    set(PackageField::ShortcutSpec, "Foo\\Foo.exe|Foo App");
    // The fixture leaves the installer's own record alone, so whatever an earlier run in this test
    // process put there has to go before InstallerMain starts.
    ResetInstallerForNextRun();
    host::SetEmbeddedPackage(AssembleSetupPackage(contents, BuiltInIntegritySalt()));
    // Actions are handled in the order they are queued. The same button is clicked twice with the
    // path set in between; as the files end up in C:\Apps, it is the second click that installs.
    host::QueueUserAction(host::UserAction{host::UserActionKind::Click, ControlId::AcceptButton, Text()});
    host::QueueUserAction(host::UserAction{host::UserActionKind::SetPathText, ControlId::PathBox, "C:\\Apps"});
    host::QueueUserAction(host::UserAction{host::UserActionKind::Click, ControlId::AcceptButton, Text()});
    // On the host the end of the process is a thrown ProcessExit, which unwinds out of
    // InstallerMain to this handler. An ordinary return means the process was never ended.
    try {
        InstallerMain();
        ADD_FAILURE() << "the installer returned instead of ending the process";
    } catch (const host::ProcessExit& exit) {
        EXPECT_EQ(exit.exitCode, 0);
    }
    // From the end of the extraction on.
    std::vector<std::string> order;
    bool extracted = false;
    for (const auto& event : events_) {
        if (event.event == "log") {
            // The flag is set before it is tested, so the entry that ends the extraction is itself
            // the first in the list. Earlier entries are left out, and so are events of other
            // kinds, which may come in between without breaking the comparison.
            extracted = extracted || *event.Text("text") == u8"正在解压完毕！";
            if (extracted) order.push_back("log " + *event.Text("text"));
        } else if (extracted && (event.event == "shortcut" || event.event == "hidden" || event.event == "run" ||
                                 event.event == "exit")) {
            order.push_back(event.event);
        }
    }
    // The window goes only after the last entry is logged, and the program starts only once the
    // window is hidden.
    const std::vector<std::string> expected = {
        u8"log 正在解压完毕！", u8"log 正在创建桌面快捷方式图标！", "shortcut", u8"log 安装成功！正在打开软件主程序！",
        "hidden", "run", "exit"};
    EXPECT_EQ(order, expected);
    ASSERT_EQ(EventsNamed("exit").size(), 1u);
    EXPECT_EQ(*EventsNamed("exit").at(0).Number("code"), 0);
    const auto shortcut = EventsNamed("shortcut").at(0);
    // "Foo App" comes from the second part of the specification and gets .lnk because the path has
    // no dot; the relative target is put behind the installation directory.
    EXPECT_EQ(*shortcut.Text("path"), "C:\\Users\\User\\Desktop\\Foo App.lnk");
    EXPECT_EQ(*shortcut.Text("target"), "C:\\Apps\\Foo\\Foo.exe");
    EXPECT_EQ(*shortcut.Text("description"), u8"Foo - 桌面快捷图标");
    const auto run = EventsNamed("run").at(0);
    EXPECT_EQ(*run.Text("commandLine"), "\"C:\\Apps\\Foo\\Foo.exe\" --first");
    // The program starts in its own folder, not the installer's.
    EXPECT_EQ(*run.Text("currentDirectory"), "C:\\Apps\\Foo");
    EXPECT_EQ(*run.Number("started"), 1);
    // It was given its second after the start before the process ended.
    const std::size_t runAt = std::find_if(events_.begin(), events_.end(), [](const host::HostEvent& e) {
                                  return e.event == "run";
                              }) - events_.begin();
    const std::size_t exitAt = std::find_if(events_.begin(), events_.end(), [](const host::HostEvent& e) {
                                   return e.event == "exit";
                               }) - events_.begin();
    // events_ and eventTicks_ grow together, so an event's index also finds its tick. Were an
    // event missing, find_if would give the index past the end and at() would throw. The unsigned
    // difference holds even if the tick count wraps in between.
    EXPECT_GE(eventTicks_.at(exitAt) - eventTicks_.at(runAt), 1000u);
    EXPECT_TRUE(Exists("C:\\Users\\User\\Desktop\\Foo App.lnk"));
    EXPECT_EQ(ReadFile("C:\\Apps\\Foo\\Foo.exe"), "p");
}

TEST_F(FinishTest, TheDefaultShortcutTargetsTheProgramToRunAndWithoutOneThereIsNone) {
    MakeDirectory("C:\\Apps\\Foo\\bin");
    WriteFile("C:\\Apps\\Foo\\bin\\app.exe", "p");
    struct Case {
        const char* what;
        Text run, shortcutSpec;
        const char* target;  // nullptr: no shortcut
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"the program of run", "Foo\\bin\\app --x", "", "C:\\Apps\\Foo\\bin\\app.exe",
         {u8"正在创建桌面快捷方式图标！", u8"安装成功！正在打开软件主程序！"}},
        {"no run, no target: nothing", "", "", nullptr,
         {u8"未创建桌面快捷方式：没有要运行的软件主程序。", u8"安装成功！",
          u8"未启动软件主程序：安装包没有指定要运行的程序。"}},
        {"no run, a target of its own", "", "Foo\\bin\\app.exe|App", "C:\\Apps\\Foo\\bin\\app.exe",
         {u8"正在创建桌面快捷方式图标！", u8"安装成功！", u8"未启动软件主程序：安装包没有指定要运行的程序。"}},
    };
    for (const Case& c : cases) {
        InstallerState state;
        state.package.softwareName = "Foo";
        state.installDir = "C:\\Apps\\";
        state.package.runAfterInstall = c.run;
        state.package.shortcutSpec = c.shortcutSpec;
        events_.clear();
        testing::FinishAt(state, WindowInstallEvents(state));
        EXPECT_EQ(LogEntries(), c.log) << c.what;
        const auto shortcuts = EventsNamed("shortcut");
        if (c.target) {
            ASSERT_EQ(shortcuts.size(), 1u) << c.what;
            EXPECT_EQ(*shortcuts[0].Text("target"), c.target) << c.what;
        } else {
            EXPECT_TRUE(shortcuts.empty()) << c.what;
        }
        EXPECT_EQ(EventsNamed("run").size(), c.run.empty() ? 0u : 1u) << c.what;
    }
}

}  // namespace
}  // namespace zipsetup
