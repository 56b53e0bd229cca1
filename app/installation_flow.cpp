#include "app/installation_flow.h"

#include "app/load_setup_package.h"
#include "app/run_control.h"
#include "common/gbk_texts.h"
#include "engine/machine_support.h"
#include "platform/platform.h"
#include "engine/default_install_directory.h"
#include "engine/finish_installation.h"
#include "engine/install_plan.h"
#include "engine/install_sequence.h"

namespace zipsetup {

namespace {

constexpr unsigned kPlatformBoxMessageStyle = 0x2010;  // task-modal, error

// Software this PC cannot run is not installed at all: a box names what it
// needs and what the PC is (the log, in an unattended run), and the run
// ends before anything is written.
Architecture RefuseUnsupportedPlatform(const PackageFields& package) {
    Architecture architecture = Architecture::X86;
    // The packer writes only the names it knows; another is no machine of ours.
    const bool known = ParseArchitecture(package.arch, &architecture);
    const ThisMachine machine = DetectMachine();
    if (known && CanRun(architecture, machine)) return architecture;
    const Text message = known ? PlatformUnsupportedMessage(architecture, machine) : Text(texts::kOutcomePlatformUnsupported);
    if (!IsUnattended()) platform::ShowMessageBox(message, texts::kPlatformUnsupportedTitle, kPlatformBoxMessageStyle);
    EndRun(RunOutcome::PlatformUnsupported, texts::kOutcomeDetailSeparator + message);
}

}  // namespace

Text BeginInstallerRun(InstallerState& state) {
    LoadSetupPackage(state);
    const PackageFields& package = state.package;
    const Architecture architecture = RefuseUnsupportedPlatform(package);
    HoldRunLockOrEnd(package.softwareName, package.userScope);
    return DirectoryGiven() ? GivenDirectory()
                            : DefaultInstallDirectory(package.softwareName, package.userScope,
                                                      architecture != Architecture::X86);
}

RunOutcome InstallAndFinish(InstallerState& state, const Text& path, const InstallEvents& events) {
    const InstallPlan plan =
        PlanInstallation(state.package, path, RunChoices{IsUnattended(), ShortcutWanted(), StartMenuWanted()});
    const RunOutcome outcome = RunInstallation(state, plan, events);
    if (state.installSucceeded == 1) FinishInstallation(state, plan, events);
    return outcome;
}

}  // namespace zipsetup
