#include "engine/closing_programs.h"

#include <algorithm>
#include <string>

#include "common/gbk_texts.h"
#include "engine/processes.h"
#include "engine/responsive_wait.h"

namespace zipsetup {
namespace {

// Programs named in the question; more are summed up as "……".
constexpr std::size_t kNamedPrograms = 10;
// How often the wait looks whether the asked programs have gone.
constexpr int kClosePollMs = 100;

Text ProcessText(const platform::ProcessEntry& process) {
    return process.exeFile + " (PID " + std::to_string(process.processId) + ")";
}

bool Contains(const std::vector<platform::ProcessEntry>& processes, std::uint32_t processId) {
    return std::any_of(processes.begin(), processes.end(),
                       [processId](const platform::ProcessEntry& p) { return p.processId == processId; });
}

bool AnyRunning(const std::vector<platform::ProcessEntry>& processes) {
    return std::any_of(processes.begin(), processes.end(),
                       [](const platform::ProcessEntry& p) { return platform::ProcessRunning(p.processId); });
}

// Asks every program with a window to close and gives them up to
// kCloseProgramsWaitMs; the ones asked.
std::vector<platform::ProcessEntry> AskToClose(const std::vector<RunningProgram>& programs) {
    std::vector<platform::ProcessEntry> asked;
    for (const RunningProgram& program : programs)
        if (platform::AskProcessToClose(program.process.processId) > 0) asked.push_back(program.process);
    const std::uint32_t start = platform::TickCount();
    while (AnyRunning(asked) && platform::TickCount() - start < static_cast<std::uint32_t>(kCloseProgramsWaitMs))
        DelayWithMessages(kClosePollMs);
    return asked;
}

}  // namespace

std::vector<RunningProgram> RunningListedPrograms(const Text& list, std::uint32_t ownProcessId) {
    std::vector<RunningProgram> programs;
    for (const platform::ProcessEntry& process : FindListedProcesses(list, ownProcessId))
        programs.push_back(RunningProgram{process, platform::ProcessWindowTitles(process.processId)});
    return programs;
}

Text CloseProgramsQuestion(const std::vector<RunningProgram>& programs) {
    Text text = texts::kClosePrograms;
    for (std::size_t i = 0; i < programs.size() && i < kNamedPrograms; ++i) {
        text += "\r\n" + ProcessText(programs[i].process);
        Text titles;
        for (const Text& title : programs[i].windowTitles) {
            if (title.empty()) continue;
            if (!titles.empty()) titles += texts::kListSeparator;
            titles += texts::kWindowTitleStart + title + texts::kWindowTitleEnd;
        }
        if (!titles.empty()) text += texts::kWindowTitlesStart + titles;
    }
    if (programs.size() > kNamedPrograms) text += "\r\n\xA1\xAD\xA1\xAD";  // "……"
    return text + "\r\n\r\n" + texts::kCloseProgramsAdvice;
}

bool CloseListedPrograms(const Text& list, std::uint32_t ownProcessId, bool asks, const InstallEvents& events,
                         std::vector<platform::ProcessEntry>* endedOut) {
    std::vector<RunningProgram> running = RunningListedPrograms(list, ownProcessId);
    while (!running.empty() && asks) {
        const ProgramsAnswer answer = AskClosePrograms(events, CloseProgramsQuestion(running));
        if (answer == ProgramsAnswer::Continue) break;
        if (answer == ProgramsAnswer::Cancel) {
            ReportLog(events, texts::kLogProgramsStillRunning);
            for (const RunningProgram& program : running) ReportLog(events, ProcessText(program.process));
            ReportLog(events, texts::kLogCancelled);
            return false;
        }
        running = RunningListedPrograms(list, ownProcessId);
    }
    if (running.empty()) return true;

    const std::vector<platform::ProcessEntry> asked = AskToClose(running);
    std::vector<platform::ProcessEntry> closed;
    for (const platform::ProcessEntry& process : asked) {
        if (platform::ProcessRunning(process.processId)) continue;
        closed.push_back(process);
        ReportLog(events, texts::kLogProgramClosed + ProcessText(process));
    }
    // What is left, and any listed program started meanwhile, as before.
    std::vector<platform::ProcessEntry> ended;
    for (const platform::ProcessEntry& process : EndListedProcesses(list, ownProcessId)) {
        if (Contains(ended, process.processId)) continue;
        ended.push_back(process);
        ReportLog(events, EndedProcessLine(process) +
                              (Contains(asked, process.processId) ? texts::kLogEndedAfterAsking : ""));
    }
    for (const RunningProgram& program : running) {
        const std::uint32_t id = program.process.processId;
        if (!Contains(closed, id) && !Contains(ended, id) && platform::ProcessRunning(id))
            ReportLog(events, texts::kLogProcessNotEnded + ProcessText(program.process));
    }
    if (endedOut) *endedOut = ended;
    return true;
}

}  // namespace zipsetup
