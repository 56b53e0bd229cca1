#include "app/silent_installation.h"

#include "app/load_setup_package.h"
#include "app/run_control.h"
#include "app/run_log.h"
#include "engine/default_install_directory.h"
#include "engine/finish_installation.h"
#include "engine/install_plan.h"
#include "engine/install_sequence.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// The events record of a run without a window: the log to the file, and
// nothing else.
InstallEvents SilentInstallEvents() {
    InstallEvents events;
    events.log = [](void*, const Text& line) { WriteRunLogLine(line); };
    return events;
}

}  // namespace

void RunSilentInstallation(InstallerState& state) {
    state.ownProcessId = platform::CurrentProcessId();
    LoadSetupPackage(state);
    const PackageFields& package = state.package;
    HoldRunLockOrEnd(package.softwareName, package.userScope);
    const Text path =
        DirectoryGiven() ? GivenDirectory() : DefaultInstallDirectory(package.softwareName, package.userScope);
    const InstallPlan plan = PlanInstallation(package, path, RunChoices{true, ShortcutWanted()});
    const InstallEvents events = SilentInstallEvents();
    const RunOutcome outcome = RunInstallation(state, plan, events);
    if (state.installSucceeded == 1) FinishInstallation(state, plan, events);
    EndRun(outcome);
}

}  // namespace zipsetup
