// The /S run: the whole installation without a window.
#pragma once

#include "engine/installer_state.h"

namespace zipsetup {

// Loads and checks the package into `state`, installs into the /D= directory or the
// proposed one, creates the shortcut, and ends the process with the code of
// the outcome. The log goes to the log file only; no box, no web page, no
// program started.
[[noreturn]] void RunSilentInstallation(InstallerState& state);

}  // namespace zipsetup
