#include "app/installer_main.h"

#include <new>

#include "app/installer_state.h"
#include "app/load_setup_package.h"
#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/default_install_directory.h"
#include "platform/platform.h"
#include "ui/installer_window.h"

namespace zipsetup {

int InstallerMain() {
    platform::HardenProcess();
    // Exhausted memory is fatal: a box, exit code -1, no cleanup.
    std::set_new_handler([] { platform::FatalError(texts::kFatalOutOfMemory); });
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
    // Without a window there is nothing to show and no way to go on.
    if (!CreateInstallerWindow()) return -1;
    return platform::RunMessageLoop();
}

void OnInstallerWindowCreated() {
    installerState.ownProcessId = platform::InstallerWindowProcessId();
    LoadSetupPackage();
    const PackageFields& package = installerState.package;
    SetControlText(ControlId::PathBox, DefaultInstallDirectory(package.softwareName));
    SetWindowTitle(package.licenseTitle);
    SetControlText(ControlId::ContentBox, package.licenseText);
    SetWindowIconBytes(package.iconBytes);
    SetCoverPictureBytes(package.coverBytes);
}

void ResetInstallerForNextRun() {
    UnregisterInstallerCleanup();
    ReleaseInstallerState();
    installerState = InstallerState();
    SetExecutableFileName(Text());
}

}  // namespace zipsetup
