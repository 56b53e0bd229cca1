// The simulated process table.
#include <algorithm>

#include "platform/host/host_internal.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"

namespace zipsetup::host {

namespace {

// The table holds the processes around the program; the program's own entry is added by
// RunningProcesses and is not expected as a row here.
struct Process {
    std::uint32_t id;
    Text exeFile;
    bool terminable;
    std::vector<Text> windowTitles;  // its windows on the desktop
    bool closesWhenAsked = false;
};

struct ProcessTable {
    std::vector<Process> processes;
    bool snapshotFails = false;
    // Ids whose waits run into the timeout. They are kept apart from the rows, so an id can be
    // listed before or without a process of that id, and removing the process does not take it off
    // this list.
    std::vector<std::uint32_t> neverEnding;
};

ProcessTable& Table() {
    static ProcessTable table;
    return table;
}

}  // namespace

void ResetProcesses() { Table() = ProcessTable(); }

// Ids are not checked for duplicates: FindProcess would return the first such row, while
// ProcessExits removes them all.
void AddProcess(std::uint32_t processId, const Text& exeFile, bool terminable) {
    Table().processes.push_back(Process{processId, exeFile, terminable, {}, false});
}

namespace {

// The result points into the vector, so adding or removing a process makes it invalid; copy what
// is needed before either.
Process* FindProcess(std::uint32_t processId) {
    for (Process& process : Table().processes)
        if (process.id == processId) return &process;
    return nullptr;
}

}  // namespace

// Takes the process away silently, with no event, unlike TerminateProcessById. An unknown id
// changes nothing.
void ProcessExits(std::uint32_t processId) {
    auto& list = Table().processes;
    list.erase(std::remove_if(list.begin(), list.end(), [processId](const Process& p) { return p.id == processId; }),
               list.end());
}

// The process must have been added before, otherwise the window is dropped. The closing behaviour
// belongs to the process, so the last window added decides it for all of them.
void AddProgramWindow(std::uint32_t processId, const Text& title, bool closesWhenAsked) {
    Process* process = FindProcess(processId);
    if (process == nullptr) return;
    process->windowTitles.push_back(title);
    process->closesWhenAsked = closesWhenAsked;
}

std::vector<platform::ProcessEntry> RunningProcesses() {
    std::vector<platform::ProcessEntry> entries;
    entries.push_back(platform::ProcessEntry{OwnProcessId(), ModuleBaseName()});
    for (const Process& process : Table().processes) {
        entries.push_back(platform::ProcessEntry{process.id, process.exeFile});
    }
    return entries;
}

void SetProcessSnapshotFails(bool fails) { Table().snapshotFails = fails; }

void SetProcessNeverEnds(std::uint32_t processId) { Table().neverEnding.push_back(processId); }

}  // namespace zipsetup::host

namespace zipsetup::platform {

// The list is emptied first, so a failed snapshot leaves no stale entries behind.
bool SnapshotProcesses(std::vector<ProcessEntry>* processes) {
    processes->clear();
    if (host::Table().snapshotFails) return false;
    *processes = host::RunningProcesses();
    return true;
}

// Returns 1 when the process was ended and 0 when it is unknown or not terminable. For the
// program's own id only the event is emitted: nothing is removed and the call returns to its
// caller.
int TerminateProcessById(std::uint32_t processId, std::uint32_t exitCode) {
    auto& list = host::Table().processes;
    const auto found = std::find_if(list.begin(), list.end(), [processId](const host::Process& p) {
        return p.id == processId;
    });
    if (processId == host::OwnProcessId()) {
        // The installer ending itself: shown, so a test sees it happen.
        host::Emit("process-ended", {{"name", host::Utf8(host::ModuleBaseName())}},
                   {{"pid", processId}, {"exitCode", exitCode}, {"self", 1}});
        return 1;
    }
    if (found == list.end() || !found->terminable) return 0;
    // Erasing the row invalidates the iterator, so the name the event needs is copied first.
    const Text name = found->exeFile;
    list.erase(found);
    host::Emit("process-ended", {{"name", host::Utf8(name)}}, {{"pid", processId}});
    return 1;
}

std::vector<Text> ProcessWindowTitles(std::uint32_t processId) {
    const host::Process* process = host::FindProcess(processId);
    return process != nullptr ? process->windowTitles : std::vector<Text>();
}

// Returns the number of windows asked, or 0 when there is no such process or it has no window. The
// number does not tell whether the process closed; ProcessRunning does.
int AskProcessToClose(std::uint32_t processId) {
    host::Process* process = host::FindProcess(processId);
    if (process == nullptr || process->windowTitles.empty()) return 0;
    const int windows = static_cast<int>(process->windowTitles.size());
    const Text name = process->exeFile;
    const bool closes = process->closesWhenAsked;
    host::Emit("close-asked", {{"name", host::Utf8(name)}}, {{"pid", processId}, {"windows", windows}});
    if (closes) {
        // It saves what it holds and ends by itself.
        auto& list = host::Table().processes;
        list.erase(std::find_if(list.begin(), list.end(),
                                [processId](const host::Process& p) { return p.id == processId; }));
        host::Emit("process-closed", {{"name", host::Utf8(name)}}, {{"pid", processId}});
    }
    return windows;
}

bool ProcessRunning(std::uint32_t processId) {
    return processId == host::OwnProcessId() || host::FindProcess(processId) != nullptr;
}

// An id that is not listed as never ending counts as ended at once, even when its row is still in
// the table; the wait removes nothing. For a listed id the whole timeout passes: at tick 1000 with
// a timeout of 5000 the clock moves to 6000 and the result is false.
bool WaitForProcessEnd(std::uint32_t processId, std::uint32_t timeoutMs) {
    const auto& never = host::Table().neverEnding;
    const bool ends = std::find(never.begin(), never.end(), processId) == never.end();
    host::SetTickCount(host::CurrentTick() + (ends ? 0 : timeoutMs));
    host::Emit("wait-process", {}, {{"pid", processId}, {"ended", ends ? 1 : 0}});
    return ends;
}

WaitEnd WaitForMessageOrProcessEnd(std::uint32_t processId, std::uint32_t timeoutMs) {
    // A queued action is a message already waiting; a process ends at once
    // unless it is one that never does; otherwise the whole timeout passes
    // on the virtual clock. Each blocking wait is shown, so a test sees
    // every pause and its length.
    WaitEnd end = WaitEnd::TimedOut;
    // A waiting message wins over a process that has ended. A process id of 0 means there is no
    // process to watch, which leaves a message or the timeout.
    if (host::UserActionWaiting()) {
        end = WaitEnd::Message;
    } else if (processId != 0) {
        const auto& never = host::Table().neverEnding;
        if (std::find(never.begin(), never.end(), processId) == never.end()) end = WaitEnd::ProcessEnded;
    }
    const std::uint32_t waited = end == WaitEnd::TimedOut ? timeoutMs : 0;
    host::SetTickCount(host::CurrentTick() + waited);
    host::Emit("wait", {{"end", end == WaitEnd::Message ? "message" : end == WaitEnd::ProcessEnded ? "process" : "timeout"}},
               {{"pid", processId}, {"timeout", timeoutMs}, {"waited", waited}});
    return end;
}

void Sleep(std::uint32_t milliseconds) { host::SetTickCount(host::CurrentTick() + milliseconds); }

}  // namespace zipsetup::platform
