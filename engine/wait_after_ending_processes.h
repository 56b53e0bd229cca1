// The pause between ending the listed processes and writing the files.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace zipsetup {

// The pause a person at the window sees: 3000 ms, as long as the installer
// has always waited there.
constexpr int kWaitAfterEndingProcessesMs = 3000;

// Waits after EndListedProcesses ended `ended`. An interactive run pauses
// the whole kWaitAfterEndingProcessesMs, whatever was ended. An unattended
// run (/S, /P, SYSTEM) has no one to show a pause to: it waits only until
// the processes it ended have exited, kWaitAfterEndingProcessesMs at most in
// all, and not at all when it ended none. Window messages are dispatched
// meanwhile either way.
void WaitAfterEndingProcesses(const std::vector<platform::ProcessEntry>& ended, bool unattended);

}  // namespace zipsetup
