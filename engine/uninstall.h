// Removing an installation by its record: what the uninstaller does.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "engine/uninstall_record.h"

namespace zipsetup {

struct UninstallResult {
    std::vector<Text> notRemoved;   // files still there that could not be deleted
    std::vector<Text> keptFolders;  // folders left because they hold other files
    // Recorded folders (or the installation directory) that are now links:
    // nothing behind them was deleted, nor the links themselves.
    std::vector<Text> keptLinks;
    bool shortcutRemoved = false;
    bool startMenuRemoved = false;
    bool entryKept = false;  // the entry is this installation's and could not be deleted (rights)
};

// Ends the listed processes (not `ownProcessId`) and waits a second when
// there were any to end; deletes the listed files that are still there,
// then the listed folders that are empty, deepest first; the desktop
// shortcut and the Start menu entry when each still points at the installed
// target; and, when every
// file went, the entry, when its UninstallString still names this
// uninstaller. The uninstaller and its folder stay: the program
// running from it cannot delete its own file (RemoveUninstallerFile does,
// once it has ended). Nothing is deleted through a link: a recorded
// folder that is now a junction or a symbolic link (a user who moved a data
// folder elsewhere) is kept with all it leads to, and so is everything when
// the installation directory is one; the entry then stays, as for a file
// in use.
UninstallResult RemoveInstallation(const UninstallRecord& record, std::uint32_t ownProcessId);

// The uninstaller's file and then its record, then the software's folder
// when that is empty. True when the uninstaller's file is gone.
bool RemoveUninstallerFile(const UninstallRecord& record);

}  // namespace zipsetup
