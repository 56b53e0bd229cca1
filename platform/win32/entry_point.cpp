// The installer executable's entry point.
#include <windows.h>
#include <commctrl.h>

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
    ExitProcess(static_cast<UINT>(zipsetup::InstallerMain()));
}
