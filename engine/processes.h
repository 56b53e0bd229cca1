// Ending the running programs named in the package before files are written.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "platform/platform.h"

namespace zipsetup {

// Ends every process whose executable file name equals one of the
// comma-separated names in `list` (byte for byte, blanks around a name
// dropped), except the installer itself, `ownProcessId`. Waits for nothing;
// returns the processes it ended.
std::vector<platform::ProcessEntry> EndListedProcesses(const Text& list, std::uint32_t ownProcessId);

// The running processes EndListedProcesses would end, each once, in list
// order and then snapshot order; nothing is ended.
std::vector<platform::ProcessEntry> FindListedProcesses(const Text& list, std::uint32_t ownProcessId);

// "name (PID n)" lines for the log, one a process.
Text EndedProcessLine(const platform::ProcessEntry& process);

// Every running process, in the order the system delivers them; empty when
// the snapshot cannot be read.
std::vector<platform::ProcessEntry> ListProcesses();

// Terminates one process with exit code 0; the termination's result.
int EndProcess(std::uint32_t processId);

}  // namespace zipsetup
