// The installer executable's entry point: a Windows GUI program's WinMain,
// declared here without the system's headers (its arguments go unused; the
// command line comes from the platform layer).
#include "app/installer_main.h"
#include "platform/platform.h"

extern "C" int __stdcall WinMain(void*, void*, char*, int) {
    // The message loop has ended: the orderly end runs the cleanup, then the
    // process ends with the run's code.
    const int exitCode = zipsetup::InstallerMain();
    zipsetup::FinishOrderlyEnd(exitCode);
    zipsetup::platform::ExitProcess(exitCode);
}
