#include "app/installer_main.h"

#include <new>

#include "app/installer_state.h"
#include "app/run_control.h"
#include "app/silent_installation.h"
#include "common/gbk_texts.h"
#include "common/text.h"
#include "platform/platform.h"
#include "app/window_handlers.h"
#include "ui/installer_window.h"

namespace zipsetup {

int InstallerMain() {
    platform::HardenProcess();
    // Exhausted memory is fatal: a box, exit code -1, no cleanup. A /S or
    // /P run shows no box that no one may be there to close.
    std::set_new_handler([] {
        if (IsUnattended()) platform::ExitProcess(ExitCodeOf(RunOutcome::Fatal));
        platform::FatalError(texts::kFatalOutOfMemory);
    });
    platform::InitializeCom();
    // The executable's folder becomes the working directory, so a relative
    // installation path is taken from there.
    const Text modulePath = platform::ModuleFileName();
    const std::int64_t lastBackslash = ReverseFindText(modulePath, "\\");
    if (lastBackslash > 0) {
        SetExecutableFileName(Mid(modulePath, lastBackslash + 1, TextLength(modulePath)));
        platform::SetCurrentDirectory(Left(modulePath, lastBackslash - 1));
    } else {
        SetExecutableFileName(modulePath);
    }
    RegisterInstallerCleanup();
    StartRun(platform::CommandLine());
    if (CurrentRunMode() == RunMode::Silent) RunSilentInstallation(installerState);
    // Without a window there is nothing to show and no way to go on.
    if (!CreateInstallerWindow(InstallerWindowEvents(installerState))) {
        NoteOutcome(RunOutcome::Fatal);
        return -1;
    }
    const int loopResult = platform::RunMessageLoop();
    // The window was closed: in a /P run, before the installation ended.
    return IsUnattended() ? RunExitCode() : loopResult;
}

void ResetInstallerForNextRun() {
    UnregisterInstallerCleanup();
    ReleaseInstallerState();
    ResetRunControl();
    installerState = InstallerState();
    SetExecutableFileName(Text());
}

}  // namespace zipsetup
