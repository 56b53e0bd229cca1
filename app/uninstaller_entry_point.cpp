// The uninstaller program's entry point, as the installer's
// (installer_entry_point.cpp).
#include "app/uninstaller_main.h"

extern "C" int __stdcall WinMain(void*, void*, char*, int) { zipsetup::UninstallerMain(); }
