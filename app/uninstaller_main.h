// The uninstaller program's start: it reads the record of its installation
// from 卸载.dat beside itself and uninstalls by it (app/uninstaller_run.h).
// Without a valid record there it refuses and deletes nothing.
#pragma once

namespace zipsetup {

[[noreturn]] void UninstallerMain();

}  // namespace zipsetup
