// The installation's uninstall step, when the package turns it on: after
// the files and before the shortcut, the uninstaller goes into the
// software's folder and the entry into the registry. Each step logs; one
// that fails is logged and the installation stands.
#pragma once

#include "common/bytes.h"
#include "engine/install_events.h"
#include "engine/installer_state.h"
#include "engine/uninstall_record.h"

namespace zipsetup {

// Writes the uninstaller and the entry for this installation, with the
// desktop shortcut it is about to create. Nothing when the package does not
// ask for it.
void RegisterUninstall(const InstallerState& state, const Text& shortcutFile, const Text& shortcutTarget,
                       const InstallEvents& events);

}  // namespace zipsetup
