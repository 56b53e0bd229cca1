#include "engine/processes.h"

#include <string>

#include "common/gbk_texts.h"
#include "common/text.h"

namespace zipsetup {

std::vector<platform::ProcessEntry> ListProcesses() {
    std::vector<platform::ProcessEntry> processes;
    // A failed snapshot counts as no processes, so nothing is ended on the strength of a partial
    // list.
    if (!platform::SnapshotProcesses(&processes)) processes.clear();
    return processes;
}

int EndProcess(std::uint32_t processId) { return platform::TerminateProcessById(processId, 0); }

namespace {

// Blanks (0x20 is never part of a two-byte character) around a name, as in
// "a.exe, b.exe".
Text WithoutBlanks(const Text& name) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == Text::npos) return Text();
    // For " b.exe" the first non-blank is at 1 and the last at 5, which keeps 5 characters.
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<platform::ProcessEntry> EndListedProcesses(const Text& list, std::uint32_t ownProcessId) {
    // One snapshot for the whole operation.
    const std::vector<platform::ProcessEntry> processes = ListProcesses();
    std::vector<platform::ProcessEntry> ended;
    for (const Text& listed : SplitText(list, ",")) {
        const Text name = WithoutBlanks(listed);
        for (const platform::ProcessEntry& entry : processes) {
            if (SameWindowsPath(entry.exeFile, name) && entry.processId != ownProcessId && EndProcess(entry.processId))
                ended.push_back(entry);
        }
    }
    return ended;
}

std::vector<platform::ProcessEntry> FindListedProcesses(const Text& list, std::uint32_t ownProcessId) {
    const std::vector<platform::ProcessEntry> processes = ListProcesses();
    std::vector<platform::ProcessEntry> found;
    for (const Text& listed : SplitText(list, ",")) {
        const Text name = WithoutBlanks(listed);
        for (const platform::ProcessEntry& entry : processes) {
            if (!SameWindowsPath(entry.exeFile, name) || entry.processId == ownProcessId) continue;
            bool seen = false;
            for (const platform::ProcessEntry& earlier : found) seen = seen || earlier.processId == entry.processId;
            if (!seen) found.push_back(entry);
        }
    }
    return found;
}

Text EndedProcessLine(const platform::ProcessEntry& process) {
    return texts::kLogProcessEnded + process.exeFile + " (PID " + std::to_string(process.processId) + ")";
}

}  // namespace zipsetup
