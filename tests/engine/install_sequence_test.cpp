#include "engine/install_sequence.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <map>

#include "common/gbk_texts.h"
#include "engine/browser_command.h"
#include "engine/open_web_page.h"
#include "engine/registry.h"
#include "engine/responsive_wait.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "tests/engine/host_fixture.h"
#include "tests/support/planned_install.h"
#include "tests/engine/zip_builder.h"
#include "ui/installer_window.h"
#include "app/window_handlers.h"

namespace zipsetup {
namespace {

using testing::BuildZip;
using testing::HostTest;

const char kErrorPage[] = "http://err.example/help";

// The content box's text: each entry in GBK followed by CR LF CR LF.
Text GbkLog(const std::vector<std::string>& entries) {
    Text log;
    for (const std::string& entry : entries) {
        Text gbk;
        // An entry that has no GBK form fails the test here.
        EXPECT_TRUE(Utf8ToGbk(entry, &gbk));
        log += gbk + "\r\n\r\n";
    }
    return log;
}

class InstallSequenceTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(platform::SetCurrentDirectory(host::kDownloadsFolder));
        archive_ = BuildZip({testing::DirectoryMember("Foo/"), {"Foo/Foo.exe", "program"},
                             {"Foo/readme.txt", "text"}});
        state_.package.softwareName = "Foo";
        state_.package.archive = ByteSpan(archive_);
        state_.package.errorPageUrl = kErrorPage;
        state_.package.processesToEnd = "Foo.exe";
        host::AddProcess(77, "Foo.exe");
    }
    // The installation as the window runs it: the log in the content box.
    RunOutcome RunInstallation(const Text& pathText) {
        return testing::InstallAt(state_, pathText, WindowInstallEvents(state_));
    }
    std::string archive_;
    InstallerState state_;
};

const std::string kArchiveSuffixUtf8 = u8"安装包文件.zip";
// Every log names the listed program it ended (the fixture's Foo.exe).
const std::string kEndedFoo = u8"已结束进程：Foo.exe (PID 77)";

TEST_F(InstallSequenceTest, SuccessLogsItsEntriesExtractsAndDeletesTheArchive) {
    MakeDirectory("C:\\Apps");
    RunInstallation("C:\\Apps");
    EXPECT_EQ(state_.installDir, "C:\\Apps\\");
    EXPECT_EQ(state_.installSucceeded, 1);
    const std::vector<std::string> expected = {u8"正在准备安装。。。", kEndedFoo, u8"正在提取文件。。。",
                                               u8"正在解压文件。。。", u8"正在解压完毕！",
                                               u8"未创建桌面快捷方式：没有要运行的软件主程序。"};
    EXPECT_EQ(LogEntries(), expected);
    EXPECT_EQ(ControlText(ControlId::ContentBox),
              GbkLog(expected));
    EXPECT_EQ(ReadFile("C:\\Apps\\Foo\\Foo.exe"), "program");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/Apps/Foo" + kArchiveSuffixUtf8));
    // The run's backup folder and journal go with it.
    EXPECT_FALSE(Exists(BackupFolderOf("C:\\Apps\\", "Foo")));
    ASSERT_EQ(EventsNamed("process-ended").size(), 1u);
    EXPECT_TRUE(EventsNamed("open-url").empty());
}

TEST_F(InstallSequenceTest, TheProcessesAreEndedBeforeAThreeSecondWait) {
    MakeDirectory("C:\\Apps");
    RunInstallation("C:\\Apps\\");
    EXPECT_EQ(state_.installDir, "C:\\Apps\\");
    std::vector<std::uint32_t> logTicks;
    std::uint32_t endedTick = 0;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        if (events_[i].event == "log") logTicks.push_back(eventTicks_[i]);
        if (events_[i].event == "process-ended") endedTick = eventTicks_[i];
    }
    ASSERT_EQ(logTicks.size(), 6u);
    EXPECT_LT(logTicks[0], endedTick);
    EXPECT_LE(endedTick, logTicks[1]);  // the line naming it
    EXPECT_GE(logTicks[2] - endedTick, 3000u);
    EXPECT_GE(logTicks[3] - logTicks[2], 10u);  // each entry is followed by a 10 ms wait
}

TEST_F(InstallSequenceTest, AWriteFailureLogsTheTailAndOpensTheErrorPage) {
    RunInstallation("D:\\Missing");
    EXPECT_EQ(state_.installDir, "D:\\Missing\\");
    EXPECT_EQ(state_.installSucceeded, 0);
    const std::vector<std::string> expected = {
        u8"正在准备安装。。。", kEndedFoo, u8"正在提取文件失败！", u8"可能没有相应系统权限！",
        std::string(u8"请尝试 [以管理员身份运行] 安装：") + kErrorPage,
        u8"点击 [取消] 退出本次安装。"};
    EXPECT_EQ(LogEntries(), expected);
    ASSERT_EQ(EventsNamed("open-url").size(), 1u);
    EXPECT_EQ(*EventsNamed("open-url")[0].Text("url"), kErrorPage);
}

TEST_F(InstallSequenceTest, AnExtractionFailureLogsItsCodeAndStillDeletesTheArchive) {
    archive_ = "this is not a zip archive, but long enough to be written";
    state_.package.archive = ByteSpan(archive_);
    MakeDirectory("C:\\Apps");
    RunInstallation("C:\\Apps");
    EXPECT_EQ(state_.installSucceeded, 0);
    const std::vector<std::string> expected = {
        u8"正在准备安装。。。", kEndedFoo, u8"正在提取文件。。。", u8"正在解压文件。。。",
        u8"正在解压文件失败！错误代码：0", u8"已撤销本次安装所做的全部更改，恢复为安装前的状态。", u8"可能没有相应系统权限！",
        std::string(u8"请尝试 [以管理员身份运行] 安装：") + kErrorPage,
        u8"点击 [取消] 退出本次安装。"};
    EXPECT_EQ(LogEntries(), expected);
    EXPECT_EQ(EventsNamed("open-url").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(root_ + "/Apps/Foo" + kArchiveSuffixUtf8));
}

TEST_F(InstallSequenceTest, AWriteFailureDeletesThePartialArchive) {
    // Room for the change journal, not for the archive.
    std::string noise(64 * 1024, '\0');
    std::uint32_t seed = 1;
    for (char& byte : noise) byte = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    archive_ = BuildZip({testing::DirectoryMember("Foo/"), {"Foo/Foo.exe", noise}});
    state_.package.archive = ByteSpan(archive_);
    MakeDirectory("C:\\Apps");
    host::SetWriteLimit(archive_.size() / 2);
    RunInstallation("C:\\Apps");
    EXPECT_EQ(state_.installSucceeded, 0);
    EXPECT_EQ(LogEntries().at(2), u8"正在提取文件失败！");
    EXPECT_EQ(LogEntries().at(3), u8"已删除未写完的安装包文件。");
    EXPECT_FALSE(std::filesystem::exists(root_ + "/Apps/Foo" + kArchiveSuffixUtf8));
}

TEST_F(InstallSequenceTest, ASolidArchiveIsWrittenDecompressedAndExtracted) {
    const std::string zip = archive_;
    archive_ = testing::XzStream(zip);
    state_.package.archive = ByteSpan(archive_);
    MakeDirectory("C:\\Apps");
    RunInstallation("C:\\Apps");
    EXPECT_EQ(state_.installSucceeded, 1);
    EXPECT_EQ(LogEntries().at(4), u8"正在解压完毕！");
    EXPECT_EQ(ReadFile("C:\\Apps\\Foo\\Foo.exe"), "program");
}

TEST_F(InstallSequenceTest, ADamagedSolidStreamIsADamagedPackage) {
    const std::string good = testing::XzStream(archive_);
    struct Case {
        const char* what;
        std::string stream;
    };
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    const std::vector<Case> cases = {
        {"cut short", good.substr(0, good.size() - 20)},
        {"a changed byte", flipped},
        {"bytes after the stream", good + "PK"},
        {"nothing after the magic", good.substr(0, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        eventTicks_.clear();
        if (!platform::ProcessRunning(77)) host::AddProcess(77, "Foo.exe");
        state_.package.archive = ByteSpan(c.stream);
        MakeDirectory("C:\\Apps");
        EXPECT_EQ(RunInstallation("C:\\Apps"), RunOutcome::PackageRefused);
        EXPECT_EQ(state_.installSucceeded, 0);
        // No advice about rights: only another copy of the installer helps.
        const std::vector<std::string> expected = {u8"正在准备安装。。。", kEndedFoo, u8"安装程序中的安装包已经损坏，无法解压！",
                                                   u8"已删除未写完的安装包文件。",
                                                   u8"已撤销本次安装所做的全部更改，恢复为安装前的状态。",
                                                   u8"点击 [取消] 退出本次安装。"};
        EXPECT_EQ(LogEntries(), expected);
        EXPECT_EQ(EventsNamed("open-url").size(), 1u);
        EXPECT_FALSE(Exists("C:\\Apps\\Foo\\Foo.exe"));
        EXPECT_FALSE(Exists("C:\\Apps\\Foo" + std::string(texts::kArchiveSuffix)));
    }
}

TEST_F(InstallSequenceTest, AnEmptyErrorPageEndsTheLineAndOpensNothing) {
    state_.package.errorPageUrl.clear();
    RunInstallation("D:\\Missing");
    EXPECT_EQ(LogEntries().at(4), u8"请尝试 [以管理员身份运行] 安装：");
    EXPECT_TRUE(EventsNamed("open-url").empty());
    EXPECT_TRUE(host::WinExecCommands().empty());
}

TEST_F(InstallSequenceTest, AnEmptyPathIsTheRootOfTheCurrentDrive) {
    RunInstallation("");
    // An empty path becomes a lone backslash, which means the root of the current drive; that is
    // C: here, since the current directory is the Downloads folder.
    EXPECT_EQ(state_.installDir, "\\");
    EXPECT_EQ(state_.installSucceeded, 1);
    EXPECT_EQ(ReadFile("C:\\Foo\\Foo.exe"), "program");
}

// What a fresh installation asks the file system grows with its folders,
// not with the files in them: a folder this run made holds only what the
// run put there. Over the same tree, every file is found and replaced.
TEST_F(InstallSequenceTest, AFreshInstallationLooksForEachFolderNotEachFile) {
    const std::vector<std::string> folders = {"Foo/", "Foo/a/", "Foo/a/b/", "Foo/c/"};
    auto tree = [&](int filesEach, const std::string& content) {
        std::vector<testing::ZipMember> members;
        for (const std::string& folder : folders) {
            members.push_back(testing::DirectoryMember(folder));
            for (int i = 0; i < filesEach; ++i) members.push_back({folder + "f" + std::to_string(i) + ".txt", content});
        }
        return BuildZip(members);
    };
    std::map<int, std::uint64_t> asked;
    for (const int filesEach : {2, 20}) {
        const std::string into = "C:\Apps" + std::to_string(filesEach);
        MakeDirectory(into);
        archive_ = tree(filesEach, "first");
        state_.package.archive = ByteSpan(archive_);
        const std::uint64_t before = host::FileLookups();
        RunInstallation(into);
        asked[filesEach] = host::FileLookups() - before;
        ASSERT_EQ(state_.installSucceeded, 1) << filesEach;
        EXPECT_EQ(ReadFile(into + "\\Foo\\a\\b\\f" + std::to_string(filesEach - 1) + ".txt"), "first");

        archive_ = tree(filesEach, "second");
        state_.package.archive = ByteSpan(archive_);
        const std::uint64_t beforeUpgrade = host::FileLookups();
        RunInstallation(into);
        ASSERT_EQ(state_.installSucceeded, 1) << filesEach;
        for (const std::string& folder : folders)
            for (int i = 0; i < filesEach; ++i) {
                Text path = into + "\\" + folder + "f" + std::to_string(i) + ".txt";
                for (char& c : path) c = c == '/' ? '\\' : c;
                EXPECT_EQ(ReadFile(path), "second") << path;
            }
        // An upgrade looks for every file it replaces.
        EXPECT_GE(host::FileLookups() - beforeUpgrade, folders.size() * filesEach) << filesEach;
    }
    EXPECT_EQ(asked[20], asked[2]);
}

TEST_F(InstallSequenceTest, WaitsBlockInsteadOfSpinningAndSurviveTheTickCountWrapping) {
    // Start ticks where an end time computed as start + length would wrap
    // past zero or land on the largest value.
    for (std::uint32_t start : {0xFFFFFFFFu - 100, 0xFFFFFFFFu - 3000, 0xFFFFFFFFu - 2999, 5u}) {
        events_.clear();
        host::SetTickCount(start);
        DelayWithMessages(3000);
        const std::uint32_t waited = host::CurrentTick() - start;
        EXPECT_GT(waited, 3000u) << start;
        EXPECT_LT(waited, 3010u) << start;
        // With no message arriving, one blocking wait for the whole time.
        ASSERT_EQ(EventsNamed("wait").size(), 1u) << start;
        EXPECT_EQ(*EventsNamed("wait")[0].Number("timeout"), 3000) << start;
    }
    const std::uint32_t before = host::CurrentTick();
    DelayWithMessages(0);
    DelayWithMessages(-5);
    EXPECT_EQ(host::CurrentTick(), before);
}

TEST_F(InstallSequenceTest, AWebPageOpenedByTheShellReadsNoRegistry) {
    // Drops the calls made during setup, so the record below must consist of the shell call alone.
    // ShellExecute reports success with values above 32.
    host::ClearPlatformCallRecord();
    OpenWebPage("http://a.example/");
    EXPECT_EQ(host::PlatformCallRecord(),
              std::vector<std::string>{"ShellExecuteOpen(\"http://a.example/\") = 42"});
    EXPECT_TRUE(host::WinExecCommands().empty());
}

TEST_F(InstallSequenceTest, TheRegisteredBrowserOpensThePageWhenTheShellCannot) {
    host::SetShellExecuteResult(2);
    // The lookup takes two steps: the default value of .htm names a class, and that class's open
    // command holds the browser. The length 9 includes the closing zero that registry strings are
    // stored with.
    host::SetRegistryValue(kHkeyClassesRoot, ".htm", "", Bytes("htmlfile\0", 9));
    host::SetRegistryValue(kHkeyClassesRoot, "htmlfile\\shell\\open\\command", "",
                           Text("\"C:\\B\\browser.exe\" -nohome \"%1\"") + '\0');
    OpenWebPage("http://a.example/x y");
    EXPECT_TRUE(EventsNamed("open-url").empty());
    // The quoted placeholder is taken out and the address appended in quotes after a space; the
    // space that stood before the placeholder stays, hence two.
    EXPECT_EQ(host::WinExecCommands(),
              std::vector<Text>{"\"C:\\B\\browser.exe\" -nohome  \"http://a.example/x y\""});
}

TEST_F(InstallSequenceTest, WithoutARegisteredBrowserNothingOpens) {
    // 32 is the largest result that still means failure.
    host::SetShellExecuteResult(32);
    OpenWebPage("http://a.example/");
    host::SetRegistryValue(kHkeyClassesRoot, ".htm", "", Bytes("htmlfile\0", 9));
    // The class is now named but has no open command, so the lookup breaks off one step later than
    // before.
    OpenWebPage("http://a.example/");
    EXPECT_TRUE(host::WinExecCommands().empty());
    OpenWebPage("");
    // Keys opened on the way have to be closed even when the lookup ends early.
    EXPECT_EQ(host::OpenRegistryKeyCount(), 0);
}

TEST_F(InstallSequenceTest, BrowserCommandLines) {
    struct Case {
        Text registered, url, expected;
    };
    // One placeholder is removed, the quoted one by preference: in the third case the bare %1
    // stays. Without any, the address simply follows a single space. A quote inside the address
    // becomes %22, because it would otherwise end the quoted argument and turn the rest into
    // arguments of its own.
    const Case cases[] = {
        {"\"C:\\b.exe\" \"%1\"", "http://u/", "\"C:\\b.exe\"  \"http://u/\""},
        {"C:\\b.exe %1", "http://u/", "C:\\b.exe  \"http://u/\""},
        {"C:\\b.exe -url %1 \"%1\"", "http://u/", "C:\\b.exe -url %1  \"http://u/\""},
        {"C:\\b.exe", "http://u/", "C:\\b.exe \"http://u/\""},
        {"C:\\b.exe %1", "http://u/\" & calc", "C:\\b.exe  \"http://u/%22 & calc\""},
    };
    for (const Case& c : cases) EXPECT_EQ(BrowserCommandLine(c.registered, c.url), c.expected);
}

}  // namespace
}  // namespace zipsetup
