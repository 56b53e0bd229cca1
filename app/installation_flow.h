// The one flow every installer run follows, with or without a window:
// package, lock, plan, install, finish. The window adds its pages between
// the first half and the second; the /S run goes straight through.
#pragma once

#include "app/run_control.h"
#include "common/text.h"
#include "engine/install_events.h"
#include "engine/installer_state.h"

namespace zipsetup {

// Loads and checks the package into `state` and takes the run lock (each
// ends the run on failure); returns the installation directory to propose:
// the /D= one or the scope's default.
Text BeginInstallerRun(InstallerState& state);

// Plans the installation into `path` with this run's switches, installs
// it, and on success finishes it (shortcut logged, program started where
// the plan says). Returns the outcome; the run is not ended here.
RunOutcome InstallAndFinish(InstallerState& state, const Text& path, const InstallEvents& events);

}  // namespace zipsetup
