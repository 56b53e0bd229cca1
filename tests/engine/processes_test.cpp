/*
 * Checks how a comma-separated list of program names is matched against the simulated platform's
 * processes and which of them are then ended. Tests fill the process table with host::AddProcess,
 * call the engine, and read the outcome from the "process-ended" events. FindListedProcesses gives
 * the matches without ending them, while EndListedProcesses ends them and returns the entries it
 * ended. Both take a process id to spare; the tests pass 0 where none of their processes needs
 * sparing.
 */
#include "engine/processes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"
#include "tests/engine/host_fixture.h"

namespace zipsetup {
namespace {

using testing::HostTest;

class ProcessesTest : public HostTest {
protected:
    std::vector<std::int64_t> EndedIds() const {
        std::vector<std::int64_t> ids;
        for (const auto& event : EventsNamed("process-ended")) ids.push_back(*event.Number("pid"));
        return ids;
    }
};

TEST_F(ProcessesTest, ListedNamesAreEndedByProcessId) {
    struct Case {
        const char* what;
        Text list;
        std::vector<std::int64_t> ended;
    };
    // Running: 11 a.exe, 12 b.exe, 13 a.exe, 14 App.exe, 15 a.exe, 16 " b.exe"
    const Case cases[] = {
        {"empty list", "", {}},
        {"three instances, each by its id", "a.exe", {11, 13, 15}},
        {"list order, then snapshot order", "b.exe,a.exe", {12, 11, 13, 15}},
        {"blanks around a name are dropped", "a.exe, b.exe", {11, 13, 15, 12}},
        {"blanks on both sides", "  b.exe  ", {12}},
        {"trailing comma and empty pieces add nothing", ",,b.exe,", {12}},
        {"letter case is blind, as Windows compares file names", "app.exe", {14}},
        {"exact case", "App.exe", {14}},
        {"all capitals", "DEMO-APP.EXE,A.EXE", {11, 13, 15}},
    };
    for (const Case& c : cases) {
        // The cases reuse the same ids, and the previous one has ended some of them, so both the
        // process table and the recorded events start afresh.
        host::ResetHostPlatform();
        events_.clear();
        // Process 16 has a blank in its own name. Blanks are trimmed from the list's names only,
        // so " b.exe" in a list matches 12 and not 16.
        for (auto [id, name] : std::vector<std::pair<std::uint32_t, Text>>{
                 {11, "a.exe"}, {12, "b.exe"}, {13, "a.exe"}, {14, "App.exe"}, {15, "a.exe"},
                 {16, " b.exe"}}) {
            host::AddProcess(id, name);
        }
        // What the question lists is what would be ended (each once).
        std::vector<std::int64_t> found;
        // The search has to come before EndListedProcesses, which takes the matches out of the
        // table.
        for (const auto& process : FindListedProcesses(c.list, 0)) found.push_back(process.processId);
        std::vector<std::int64_t> unique;
        for (const std::int64_t id : c.ended)
            if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
        EXPECT_EQ(found, unique) << c.what;
        const std::vector<platform::ProcessEntry> ended = EndListedProcesses(c.list, 0);
        EXPECT_EQ(EndedIds(), c.ended) << c.what;
        std::vector<std::int64_t> returned;
        for (const auto& process : ended) returned.push_back(process.processId);
        EXPECT_EQ(returned, c.ended) << c.what;
    }
}

// The snapshot holds the installer plus 21 and 22, three processes of one name. The id passed in
// decides which one is spared, so the other two still end.
TEST_F(ProcessesTest, TheInstallerNeverEndsItselfButOthersOfItsNameEnd) {
    host::SetModuleFileName("C:\\Users\\User\\Downloads\\setup.exe");
    host::AddProcess(21, "setup.exe");
    host::AddProcess(22, "setup.exe");
    ASSERT_EQ(ListProcesses().size(), 3u);  // the installer is in the snapshot
    EndListedProcesses("setup.exe", host::OwnProcessId());
    EXPECT_EQ(EndedIds(), (std::vector<std::int64_t>{21, 22}));
}

// The first mention ends 31 and the second finds nothing left to end, so one event is recorded.
TEST_F(ProcessesTest, ANameListedTwiceIsTriedTwiceWithoutHarm) {
    host::AddProcess(31, "x.exe");
    EndListedProcesses("x.exe,x.exe", 0);
    EXPECT_EQ(EndedIds(), (std::vector<std::int64_t>{31}));
    EXPECT_EQ(EndProcess(31), 0);  // already gone
}

// The third argument marks 41 as a process that cannot be ended. It stays beside the installer's
// own process, hence two still running, and 42 is ended although the attempt on 41 came first.
TEST_F(ProcessesTest, AProcessThatCannotBeEndedKeepsRunningSilently) {
    host::AddProcess(41, "x.exe", false);
    host::AddProcess(42, "x.exe");
    EndListedProcesses("x.exe", 0);
    EXPECT_EQ(EndedIds(), (std::vector<std::int64_t>{42}));
    EXPECT_EQ(host::RunningProcesses().size(), 2u);
    EXPECT_TRUE(EventsNamed("messagebox").empty());
}

TEST_F(ProcessesTest, AFailedSnapshotEndsNothing) {
    host::AddProcess(51, "x.exe");
    host::SetProcessSnapshotFails(true);
    EXPECT_TRUE(ListProcesses().empty());
    EndListedProcesses("x.exe", 0);
    EXPECT_TRUE(EndedIds().empty());
}

// 3000 added processes and the installer itself make 3001. A fixed limit on the snapshot or on the
// ended list below that size would show here.
TEST_F(ProcessesTest, EveryProcessIsListedHoweverMany) {
    for (std::uint32_t id = 100; id < 100 + 3000; ++id) host::AddProcess(id, "many.exe");
    EXPECT_EQ(ListProcesses().size(), 3001u);
    EndListedProcesses("many.exe", 0);
    EXPECT_EQ(EndedIds().size(), 3000u);
}

}  // namespace
}  // namespace zipsetup
