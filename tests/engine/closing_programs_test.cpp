#include "engine/closing_programs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/install_sequence.h"
#include "platform/codepage.h"
#include "platform/host/host_platform.h"
#include "tests/engine/host_fixture.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/planned_install.h"

namespace zipsetup {
namespace {

using testing::BuildZip;
using testing::HostTest;

const std::string kPreparing = u8"正在准备安装。。。";
const std::string kExtracting = u8"正在提取文件。。。";

// What the run reported: its log in UTF-8 and the questions it asked,
// answered in turn from `answers` (then "继续"); before each answer the
// programs in `exitOnAsk` end, as if the user had closed them.
struct Reports {
    std::vector<std::string> log;
    std::vector<std::string> questions;
    std::vector<ProgramsAnswer> answers;
    std::vector<std::uint32_t> exitOnAsk;
};

InstallEvents EventsFor(Reports& reports, bool withAsker) {
    InstallEvents events;
    events.context = &reports;
    events.log = [](void* context, const Text& line) {
        static_cast<Reports*>(context)->log.push_back(GbkToUtf8(line));
    };
    if (withAsker) {
        events.askClosePrograms = [](void* context, const Text& question) {
            Reports& r = *static_cast<Reports*>(context);
            r.questions.push_back(GbkToUtf8(question));
            for (std::uint32_t id : r.exitOnAsk) host::ProcessExits(id);
            r.exitOnAsk.clear();
            if (r.answers.empty()) return ProgramsAnswer::Continue;
            const ProgramsAnswer answer = r.answers.front();
            r.answers.erase(r.answers.begin());
            return answer;
        };
    }
    return events;
}

class ClosingProgramsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        reports_ = Reports();
        archive_ = BuildZip({testing::DirectoryMember("Foo/"), {"Foo/Foo.exe", "program"}});
        state_.package.softwareName = "Foo";
        state_.package.archive = ByteSpan(archive_);
        state_.package.processesToEnd = "Foo.exe,Bar.exe";
        MakeDirectory("C:\\Apps");
    }
    RunOutcome Install(bool unattended, bool withAsker = true) {
        return testing::InstallAt(state_, "C:\\Apps", EventsFor(reports_, withAsker),
                                  RunChoices{unattended, false});
    }
    std::vector<std::int64_t> Pids(const std::string& event) const {
        std::vector<std::int64_t> ids;
        for (const auto& e : EventsNamed(event)) ids.push_back(*e.Number("pid"));
        return ids;
    }
    // The log from its first line to the extraction's first.
    std::vector<std::string> LogBeforeExtracting() const {
        std::vector<std::string> lines;
        for (const std::string& line : reports_.log) {
            if (line == kExtracting) break;
            lines.push_back(line);
        }
        return lines;
    }
    std::string archive_;
    InstallerState state_;
    Reports reports_;
};

TEST_F(ClosingProgramsTest, TheQuestionNamesEachProgramWithItsWindowTitles) {
    host::AddProcess(30, "Foo.exe");
    host::AddProgramWindow(30, "Notes - draft.txt", true);
    host::AddProgramWindow(30, "Find", true);
    host::AddProcess(31, "Bar.exe");
    host::AddProcess(32, "Other.exe");
    ASSERT_EQ(RunningListedPrograms(state_.package.processesToEnd, 0).size(), 2u);
    EXPECT_EQ(GbkToUtf8(CloseProgramsQuestion(RunningListedPrograms(state_.package.processesToEnd, 0))),
              std::string(u8"以下程序正在运行，安装前需要关闭它们：\r\n") +
                  u8"Foo.exe (PID 30)：“Notes - draft.txt”、“Find”\r\n" + u8"Bar.exe (PID 31)\r\n\r\n" +
                  u8"请先保存其中的工作。点击“继续”由安装程序关闭这些程序，或自行关闭后点击“重试”；点击“取消”不安装。");
}

TEST_F(ClosingProgramsTest, EachAnswerOfAnInteractiveRun) {
    enum class Kind { ClosesWhenAsked, StaysWhenAsked, NoWindow };
    struct Case {
        const char* what;
        Kind kind;
        std::vector<ProgramsAnswer> answers;
        bool userClosesIt;  // before the first answer
        RunOutcome outcome;
        std::size_t questions;
        std::vector<std::string> log;  // up to the extraction
        std::vector<std::int64_t> closeAsked, closed, ended;
    };
    using A = ProgramsAnswer;
    const Case cases[] = {
        {"retry once the user closed it: no second question, nothing ended", Kind::StaysWhenAsked, {A::TryAgain},
         true, RunOutcome::Completed, 1, {kPreparing}, {}, {}, {}},
        {"retry while it still runs: asked again, then continue", Kind::NoWindow, {A::TryAgain, A::Continue},
         false, RunOutcome::Completed, 2, {kPreparing, u8"已结束进程：Foo.exe (PID 40)"}, {}, {}, {40}},
        {"continue, a program that closes when asked", Kind::ClosesWhenAsked, {A::Continue}, false,
         RunOutcome::Completed, 1, {kPreparing, u8"已关闭程序：Foo.exe (PID 40)"}, {40}, {40}, {}},
        {"continue, a program that stays when asked is ended after the wait", Kind::StaysWhenAsked,
         {A::Continue}, false, RunOutcome::Completed, 1,
         {kPreparing, u8"已结束进程：Foo.exe (PID 40)（请求关闭后仍在运行）"}, {40}, {}, {40}},
        {"continue, a program without a window is ended", Kind::NoWindow, {A::Continue}, false,
         RunOutcome::Completed, 1, {kPreparing, u8"已结束进程：Foo.exe (PID 40)"}, {}, {}, {40}},
        {"cancel: nothing ended", Kind::StaysWhenAsked, {A::Cancel}, false, RunOutcome::Cancelled, 1,
         {kPreparing, u8"未安装：要关闭的程序仍在运行。", "Foo.exe (PID 40)", u8"已取消安装。"}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        host::AddProcess(40, "Foo.exe");
        if (c.kind != Kind::NoWindow) host::AddProgramWindow(40, "Notes", c.kind == Kind::ClosesWhenAsked);
        reports_.answers = c.answers;
        if (c.userClosesIt) reports_.exitOnAsk = {40};
        const std::vector<std::string> before = TreeUnderRoot();
        EXPECT_EQ(Install(false), c.outcome);
        EXPECT_EQ(reports_.questions.size(), c.questions);
        EXPECT_EQ(LogBeforeExtracting(), c.log);
        EXPECT_EQ(Pids("close-asked"), c.closeAsked);
        EXPECT_EQ(Pids("process-closed"), c.closed);
        EXPECT_EQ(Pids("process-ended"), c.ended);
        if (c.outcome == RunOutcome::Cancelled) {
            EXPECT_EQ(reports_.log.size(), c.log.size()) << "the run stopped at the question";
            EXPECT_EQ(TreeUnderRoot(), before) << "nothing written";
            EXPECT_TRUE(platform::ProcessRunning(40));
        } else {
            EXPECT_EQ(state_.installSucceeded, 1);
            EXPECT_FALSE(platform::ProcessRunning(40));
        }
    }
}

TEST_F(ClosingProgramsTest, AProgramThatStaysIsGivenTheWholeWaitBeforeItIsEnded) {
    host::AddProcess(40, "Foo.exe");
    host::AddProgramWindow(40, "Notes", false);
    Install(false);
    std::uint32_t asked = 0, ended = 0;
    for (std::size_t i = 0; i < events_.size(); ++i) {
        if (events_[i].event == "close-asked") asked = eventTicks_[i];
        if (events_[i].event == "process-ended") ended = eventTicks_[i];
    }
    ASSERT_NE(ended, 0u);
    EXPECT_GE(ended - asked, static_cast<std::uint32_t>(kCloseProgramsWaitMs));
    EXPECT_LT(ended - asked, static_cast<std::uint32_t>(kCloseProgramsWaitMs) + 1000);
}

TEST_F(ClosingProgramsTest, AnUnattendedRunNeverAsksAndClosesPolitelyFirst) {
    host::AddProcess(40, "Foo.exe");
    host::AddProgramWindow(40, "Notes", true);
    host::AddProcess(41, "Bar.exe");
    host::AddProcess(42, "Foo.exe");
    host::AddProgramWindow(42, "Draft", false);
    // Even with an asker at hand, the plan of a /S or /P run asks nothing.
    EXPECT_EQ(Install(true), RunOutcome::Completed);
    EXPECT_TRUE(reports_.questions.empty());
    EXPECT_TRUE(EventsNamed("messagebox").empty());
    EXPECT_EQ(Pids("close-asked"), (std::vector<std::int64_t>{40, 42}));
    EXPECT_EQ(Pids("process-closed"), (std::vector<std::int64_t>{40}));
    EXPECT_EQ(Pids("process-ended"), (std::vector<std::int64_t>{42, 41}));
    const std::vector<std::string> expected = {kPreparing, u8"已关闭程序：Foo.exe (PID 40)",
                                               u8"已结束进程：Foo.exe (PID 42)（请求关闭后仍在运行）",
                                               u8"已结束进程：Bar.exe (PID 41)"};
    EXPECT_EQ(LogBeforeExtracting(), expected);
}

TEST_F(ClosingProgramsTest, WithNoListedProgramRunningTheLogIsAsBefore) {
    host::AddProcess(50, "Other.exe");
    host::AddProgramWindow(50, "Other", true);
    for (bool unattended : {false, true}) {
        reports_ = Reports();
        events_.clear();
        EXPECT_EQ(Install(unattended), RunOutcome::Completed);
        EXPECT_TRUE(reports_.questions.empty());
        EXPECT_EQ(LogBeforeExtracting(), std::vector<std::string>{kPreparing});
        EXPECT_TRUE(EventsNamed("close-asked").empty());
        EXPECT_TRUE(EventsNamed("process-ended").empty());
    }
}

TEST_F(ClosingProgramsTest, AProgramThatCannotBeEndedIsNamedInTheLog) {
    host::AddProcess(40, "Foo.exe", false);
    host::AddProgramWindow(40, "Notes", false);
    EXPECT_EQ(Install(true), RunOutcome::Completed);
    const std::vector<std::string> expected = {kPreparing, u8"未能结束进程：Foo.exe (PID 40)"};
    EXPECT_EQ(LogBeforeExtracting(), expected);
}

}  // namespace
}  // namespace zipsetup
