#include "engine/processes.h"

#include "common/text.h"

namespace zipsetup {

std::vector<platform::ProcessEntry> ListProcesses() {
    std::vector<platform::ProcessEntry> processes;
    if (!platform::SnapshotProcesses(&processes)) processes.clear();
    return processes;
}

int EndProcess(std::uint32_t processId) { return platform::TerminateProcessById(processId, 0); }

void EndListedProcesses(const Text& list, std::uint32_t ownProcessId) {
    // One snapshot for the whole operation.
    const std::vector<platform::ProcessEntry> processes = ListProcesses();
    for (const Text& name : SplitText(list, ",")) {
        for (const platform::ProcessEntry& entry : processes) {
            if (entry.exeFile == name && entry.processId != ownProcessId) {
                EndProcess(entry.processId);
            }
        }
    }
}

}  // namespace zipsetup
