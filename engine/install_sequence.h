// The install sequence started by the install button.
#pragma once

#include "common/bytes.h"
#include "engine/install_events.h"
#include "engine/installer_state.h"

namespace zipsetup {

// Logs, ends the processes the package lists, waits 3000 ms, fixes
// state.installDir from `pathText`, then writes, extracts and deletes the
// temporary archive; leaves the outcome in state.installSucceeded (1 only
// on success). Log entries and extraction progress go to `events`; a
// failure is explained in the log and the error web page is opened.
void RunInstallation(InstallerState& state, const Text& pathText, const InstallEvents& events);

}  // namespace zipsetup
