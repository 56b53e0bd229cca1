// The installer executable's entry point.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>

#include "app/installer_main.h"
#include "platform/platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The DLL search path is limited before the framework loads anything;
    // InstallerMain repeats it, which changes nothing.
    zipsetup::platform::HardenProcess();
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    // The message loop has ended: the orderly end runs the cleanup, then the
    // process ends with the run's code.
    const int exitCode = zipsetup::InstallerMain();
    zipsetup::FinishOrderlyEnd(exitCode);
    ExitProcess(static_cast<UINT>(exitCode));
}

// An exception nobody catches ends the installer without the runtime's
// verbose handler, which would pull a name demangler into the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
