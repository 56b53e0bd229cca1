// The last step of a successful installation: desktop shortcut and start of
// the installed program; what the shortcut and the program to start are.
#pragma once

#include "common/bytes.h"
#include "engine/install_events.h"
#include "engine/install_plan.h"
#include "engine/installer_state.h"

namespace zipsetup {

// After an installation that went through: logs, asks `events` to hide the
// window, starts runAfterInstall from installDir in the program's folder
// and waits 1000 ms (unless the plan starts no program, which the log
// says). A program that was to start and was not (none as the desktop
// user, one Windows would not start) is also reported to `events` with the
// log's line where the plan tells the user. Nothing here is
// undone. The caller then ends the installer.
void FinishInstallation(const InstallerState& state, const InstallPlan& plan, const InstallEvents& events);

// The current user's desktop directory ending in a backslash, or empty.
Text DesktopFolder();

// Saves a shell link at linkPath (".lnk" appended when the path holds no
// "." at all). 1 when saved, else 0.
int CreateShortcut(const Text& linkPath, const Text& target, const Text& description);

// What the shortcut specification gives, defaults applied.
struct ShortcutSettings {
    Text target;       // relative to installDir; empty: no shortcut
    Text name;         // file name on the desktop, without ".lnk"
    Text description;
};
// The target defaults to `defaultTarget`, empty for no shortcut.
ShortcutSettings ShortcutFromSpec(const Text& shortcutSpec, const Text& softwareName, const Text& defaultTarget);

// The program runAfterInstall starts, relative to installDir, found as it is
// started (engine/command_line.h); empty when there is none.
Text RunProgramTarget(const Text& installDir, const Text& runAfterInstall);

// What a shortcut of the plan starts, full path: the package's target, or
// the program the run command starts; empty when there is none.
Text PlannedShortcutTarget(const InstallPlan& plan, const Text& runAfterInstall);

}  // namespace zipsetup
