// What the installer window's reports do: the run's side of the window
// (ui/installer_window.h draws it and reports the user's actions). The
// handlers are given the app's record as their context.
#pragma once

#include "engine/install_events.h"
#include "engine/installer_state.h"
#include "ui/installer_window.h"

namespace zipsetup {

// The window's reports for a run on `state`: its creation loads the package
// and fills the licence page, the licence page's accept
// shows the installation page, the install button installs, the cancel
// button and the close box end the run, browse fills the path box, the
// cover opens the publisher's page. A /P run's window raises its started
// report, which installs as the install button would.
WindowUserEvents InstallerWindowEvents(InstallerState& state);

// The licence page becomes the installation page (the accept button's first
// click; a /P run's window starts on it).
void ShowInstallationPageOf(const InstallerState& state);

// What an installation started from the window reports to it: log entries
// into the content box (AppendLog) and the log file, extraction progress to
// the progress bar, the hiding of the window, and the question whether to
// try again when files are in use. A /P run opens no web page and starts no
// program.
InstallEvents WindowInstallEvents(InstallerState& state);

}  // namespace zipsetup
