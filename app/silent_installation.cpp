#include "app/silent_installation.h"

#include "app/installation_flow.h"
#include "app/run_control.h"
#include "app/run_log.h"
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
    const Text path = BeginInstallerRun(state);
    EndRun(InstallAndFinish(state, path, SilentInstallEvents()));
}

}  // namespace zipsetup
