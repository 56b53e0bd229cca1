// The engine on its own: this program links engine/ and the simulated
// platform, and no window code at all. A whole installation runs with a
// plain events record that only records what it is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/finish_installation.h"
#include "engine/install_sequence.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "tests/engine/host_fixture.h"
#include "tests/support/planned_install.h"
#include "tests/engine/zip_builder.h"

namespace zipsetup {
namespace {

using testing::HostTest;

// What the installation reported, found through the events' context.
struct Reports {
    std::vector<std::string> logged;  // UTF-8
    std::vector<int> progressed;
    int hideRequests = 0;
};

// The cast is unchecked, so context must be the address of a Reports, which is what Recorder
// stores there.
Reports& ReportsOf(void* context) { return *static_cast<Reports*>(context); }

// The handlers capture nothing and reach their Reports through context alone. The record holds a
// bare pointer, so the Reports must outlive any use of the record or of a copy of it.
InstallEvents Recorder(Reports& reports) {
    InstallEvents events;
    events.context = &reports;
    // Lines arrive in GBK and are stored as UTF-8, so the tests can compare them with u8 literals.
    events.log = [](void* context, const Text& line) { ReportsOf(context).logged.push_back(GbkToUtf8(line)); };
    events.progress = [](void* context, int percent) { ReportsOf(context).progressed.push_back(percent); };
    events.hideWindow = [](void* context) { ++ReportsOf(context).hideRequests; };
    return events;
}

class NoWindowTest : public HostTest {
protected:
    // The base set-up runs first, and the current directory and process set here build on it. The
    // list of processes to end names setup.exe, which is also the installer's own file name, so
    // ownProcessId is what keeps the run from ending itself.
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(platform::SetCurrentDirectory(host::kDownloadsFolder));
        archive_ = testing::BuildZip({testing::DirectoryMember("Foo/"), {"Foo/Foo.exe", "program"}});
        host::SetModuleFileName("C:\\Users\\User\\Downloads\\setup.exe");
        state_.ownProcessId = host::OwnProcessId();  // listed as setup.exe
        state_.package.softwareName = "Foo";
        state_.package.archive = ByteSpan(archive_);
        state_.package.errorPageUrl = "http://err.example/";
        state_.package.processesToEnd = "Foo.exe,setup.exe";
        state_.package.runAfterInstall = "Foo\\Foo.exe";
        host::AddProcess(77, "Foo.exe");
    }
    // Nothing the platform shows belongs to a window.
    void ExpectNoWindowEvents() const {
        for (const char* name : {"log", "text", "progress", "hidden", "shown", "caption", "title"}) {
            EXPECT_TRUE(EventsNamed(name).empty()) << name;
        }
    }
    // Declared before state_ and so destroyed after it: the package in state_ holds a ByteSpan
    // made from these bytes.
    std::string archive_;
    InstallerState state_;
    Reports reports_;
};

// InstallAt stops short of the shortcut and the program start, which FinishInstallation adds. The
// two calls get separate records over the same reports_, so the expected lines run through both in
// order.
TEST_F(NoWindowTest, AWholeInstallationReportsOnlyToItsEventsRecord) {
    MakeDirectory("C:\\Apps");
    testing::InstallAt(state_, "C:\\Apps", Recorder(reports_));
    EXPECT_EQ(state_.installDir, "C:\\Apps\\");
    ASSERT_EQ(state_.installSucceeded, 1);
    FinishInstallation(state_, PlanInstallation(state_.package, state_.installDir, RunChoices{}), Recorder(reports_));

    const std::vector<std::string> expected = {
        u8"正在准备安装。。。", u8"已结束进程：Foo.exe (PID 77)", u8"正在提取文件。。。", u8"正在解压文件。。。",
        u8"正在解压完毕！", u8"正在创建桌面快捷方式图标！", u8"安装成功！正在打开软件主程序！"};
    EXPECT_EQ(reports_.logged, expected);
    // The archive has two members, the folder and the program, so the steps are 0, then 1 of 2 as
    // 50, then 2 of 2 as 100.
    EXPECT_EQ(reports_.progressed, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(reports_.hideRequests, 1);
    EXPECT_EQ(ReadFile("C:\\Apps\\Foo\\Foo.exe"), "program");
    // Only the listed process that is not the installer was ended.
    ASSERT_EQ(EventsNamed("process-ended").size(), 1u);
    EXPECT_EQ(*EventsNamed("process-ended")[0].Number("pid"), 77);
    EXPECT_EQ(EventsNamed("shortcut").size(), 1u);
    ASSERT_EQ(EventsNamed("run").size(), 1u);
    EXPECT_EQ(*EventsNamed("run")[0].Number("started"), 1);
    // Finishing returns to its caller: nothing ended the process.
    EXPECT_TRUE(EventsNamed("exit").empty());
    ExpectNoWindowEvents();
}

// No test directory is made on D:, so extraction fails. Listed programs are ended before
// extraction starts, which is why the line about PID 77 still precedes the failure, and no
// percentage is reported.
TEST_F(NoWindowTest, AFailedInstallationExplainsItselfThroughTheRecordAlone) {
    testing::InstallAt(state_, "D:\\Missing", Recorder(reports_));
    EXPECT_EQ(state_.installSucceeded, 0);
    const std::vector<std::string> expected = {
        u8"正在准备安装。。。", u8"已结束进程：Foo.exe (PID 77)", u8"正在提取文件失败！", u8"可能没有相应系统权限！",
        u8"请尝试 [以管理员身份运行] 安装：http://err.example/", u8"点击 [取消] 退出本次安装。"};
    EXPECT_EQ(reports_.logged, expected);
    EXPECT_TRUE(reports_.progressed.empty());
    ASSERT_EQ(EventsNamed("open-url").size(), 1u);
    EXPECT_EQ(*EventsNamed("open-url")[0].Text("url"), "http://err.example/");
    ExpectNoWindowEvents();
}

// A default InstallEvents has no handlers set. The extracted file and the single start show that
// the work itself does not depend on anyone listening.
TEST_F(NoWindowTest, AnEmptyRecordDropsEveryReport) {
    MakeDirectory("C:\\Apps");
    testing::InstallAt(state_, "C:\\Apps", InstallEvents());
    EXPECT_EQ(state_.installSucceeded, 1);
    FinishInstallation(state_, PlanInstallation(state_.package, state_.installDir, RunChoices{}), InstallEvents());
    EXPECT_EQ(ReadFile("C:\\Apps\\Foo\\Foo.exe"), "program");
    EXPECT_EQ(EventsNamed("run").size(), 1u);
    ExpectNoWindowEvents();
}

}  // namespace
}  // namespace zipsetup
