#include "app/installer_state.h"

#include <utility>

#include "app/installer_main.h"
#include "app/run_control.h"
#include "platform/platform.h"

namespace zipsetup {

InstallerState installerState;

namespace {
// The shutdown list's one entry, ReleaseInstallerState: registered at
// start-up and taken off when it has run, so it cannot run twice.
bool cleanupRegistered = false;
Text executableFileName;
}  // namespace

void RegisterInstallerCleanup() { cleanupRegistered = true; }
void UnregisterInstallerCleanup() { cleanupRegistered = false; }
void SetExecutableFileName(const Text& name) { executableFileName = name; }
const Text& ExecutableFileName() { return executableFileName; }

void ReleaseInstallerState() {
    // Swapped out, so their memory goes with `released`, not kept for reuse.
    PackageFields released;
    std::swap(installerState.package, released);
    Text().swap(installerState.installDir);
}

void RunShutdownList() {
    if (!cleanupRegistered) return;
    cleanupRegistered = false;
    ReleaseInstallerState();
}

void FinishOrderlyEnd(int exitCode) {
    FinishRunLog(exitCode);
    RunShutdownList();
    platform::ReleaseWindowResources();
    platform::UninitializeCom();
}

void ExitInstaller(int exitCode) {
    FinishOrderlyEnd(exitCode);
    platform::ExitProcess(exitCode);
}

}  // namespace zipsetup
