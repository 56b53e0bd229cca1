// The last step of a successful installation: desktop shortcut and start of
// the installed program.
#pragma once

#include "common/bytes.h"
#include "engine/install_events.h"
#include "engine/installer_state.h"

namespace zipsetup {

// Creates the shortcut that shortcutSpec describes (target|name|description,
// each defaulted when missing or empty), logs, asks `events` to hide the
// window, starts runAfterInstall from installDir and waits 1000 ms (unless
// `events` says no program is started). The caller then ends the installer.
void FinishInstallation(const InstallerState& state, const InstallEvents& events);

// The current user's desktop directory ending in a backslash, or empty.
Text DesktopFolder();

// Saves a shell link at linkPath (".lnk" appended when the path holds no
// "." at all). 1 when saved, else 0.
int CreateShortcut(const Text& linkPath, const Text& target, const Text& description);

// What the shortcut specification gives, defaults applied.
struct ShortcutSettings {
    Text target;       // relative to installDir
    Text name;         // file name on the desktop, without ".lnk"
    Text description;
};
ShortcutSettings ShortcutFromSpec(const Text& shortcutSpec, const Text& softwareName);

}  // namespace zipsetup
