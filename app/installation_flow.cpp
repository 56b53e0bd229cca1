#include "app/installation_flow.h"

#include "app/load_setup_package.h"
#include "engine/default_install_directory.h"
#include "engine/finish_installation.h"
#include "engine/install_plan.h"
#include "engine/install_sequence.h"

namespace zipsetup {

Text BeginInstallerRun(InstallerState& state) {
    LoadSetupPackage(state);
    const PackageFields& package = state.package;
    HoldRunLockOrEnd(package.softwareName, package.userScope);
    return DirectoryGiven() ? GivenDirectory() : DefaultInstallDirectory(package.softwareName, package.userScope);
}

RunOutcome InstallAndFinish(InstallerState& state, const Text& path, const InstallEvents& events) {
    const InstallPlan plan =
        PlanInstallation(state.package, path, RunChoices{IsUnattended(), ShortcutWanted()});
    const RunOutcome outcome = RunInstallation(state, plan, events);
    if (state.installSucceeded == 1) FinishInstallation(state, plan, events);
    return outcome;
}

}  // namespace zipsetup
