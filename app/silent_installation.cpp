#include "app/silent_installation.h"

#include "app/installer_state.h"
#include "app/load_setup_package.h"
#include "app/run_control.h"
#include "app/run_log.h"
#include "engine/default_install_directory.h"
#include "engine/finish_installation.h"
#include "engine/install_sequence.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

// The events record of a run without a window: the log to the file, and
// nothing else.
InstallEvents SilentInstallEvents() {
    InstallEvents events;
    events.log = &WriteRunLogLine;
    events.opensErrorPage = false;
    events.startsProgram = false;
    events.createsShortcut = ShortcutWanted();
    events.unattended = true;
    return events;
}

}  // namespace

void RunSilentInstallation() {
    installerState.ownProcessId = platform::CurrentProcessId();
    LoadSetupPackage();
    HoldRunLockOrEnd(installerState.package.softwareName, installerState.package.userScope);
    const Text path =
        DirectoryGiven() ? GivenDirectory() : DefaultInstallDirectory(installerState.package.softwareName,
                                                                installerState.package.userScope);
    const InstallEvents events = SilentInstallEvents();
    const RunOutcome outcome = RunInstallation(installerState, path, events);
    if (installerState.installSucceeded == 1) FinishInstallation(installerState, events);
    EndRun(outcome);
}

}  // namespace zipsetup
