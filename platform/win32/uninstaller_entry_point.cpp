// The uninstaller program's entry point.
#include <windows.h>

#include <cstdlib>

#include "app/uninstaller_main.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { zipsetup::UninstallerMain(); }

// As in the installer: no verbose terminate handler and its demangler.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
