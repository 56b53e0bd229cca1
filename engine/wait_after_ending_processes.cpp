#include "engine/wait_after_ending_processes.h"

#include <cstdint>

#include "engine/responsive_wait.h"

namespace zipsetup {

void WaitAfterEndingProcesses(const std::vector<platform::ProcessEntry>& ended, bool unattended) {
    if (!unattended) {
        DelayWithMessages(kWaitAfterEndingProcessesMs);
        return;
    }
    // A terminated process lets go of its files only once it has exited.
    std::vector<std::uint32_t> processIds;
    for (const platform::ProcessEntry& process : ended) processIds.push_back(process.processId);
    WaitForProcessesWithMessages(processIds, kWaitAfterEndingProcessesMs);
}

}  // namespace zipsetup
