// The installation as one transaction: the plan's steps run in order, each
// change written down before it is made; a failure or a cancel undoes them
// all in reverse, and only a run that went through keeps them.
#pragma once

#include "common/bytes.h"
#include "common/run_outcome.h"
#include "engine/install_events.h"
#include "engine/install_plan.h"
#include "engine/installer_state.h"

namespace zipsetup {

// Logs, closes the programs the package lists (engine/closing_programs.h:
// asked about first where the plan says; the user's cancel there ends the
// run as Cancelled with nothing written), waits after them (WaitAfterEndingProcesses), undoes (or
// completes) an earlier run of this software that was cut off, then runs
// the steps: the installation directory and the run's journal, the
// temporary archive, the files, and (when the package asks for them) the
// uninstaller, the entry, the shortcut and the record. Sets
// state.installDir, and state.installSucceeded to 1 only when every step
// went through and the run kept its changes. Otherwise the log says what
// failed and that the state before the run was restored, the error web
// page is opened where the plan allows, and the outcome says what failed:
// NotWritten, DiskFull, PackageRefused (the package or a member of it is
// damaged), FilesInUse, Cancelled or Failed.
RunOutcome RunInstallation(InstallerState& state, const InstallPlan& plan, const InstallEvents& events);

}  // namespace zipsetup
