// The installation directory proposed when the window is created.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// The parent directory of an earlier installation of softwareName when the
// uninstall registry names one whose folder still exists (ending in a
// backslash); else "C:\Program Files (x86)", "C:\Program Files" or "C:\".
// A user's own installation (`userScope`) looks for the earlier one under
// HKEY_CURRENT_USER and proposes the user's Programs folder otherwise.
// 64-bit software (`nativeProgramFiles`) installed machine-wide goes into
// the native Program Files, never "(x86)".
Text DefaultInstallDirectory(const Text& softwareName, bool userScope = false, bool nativeProgramFiles = false);

}  // namespace zipsetup
