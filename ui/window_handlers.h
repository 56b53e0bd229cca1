// The installer window's event handlers.
#pragma once

#include "common/bytes.h"
#include "engine/install_events.h"

namespace zipsetup {

void OnAcceptClicked();
// A /P run: the window's started event starts the installation, as the
// install button would.
void OnInstallationStarted();
// The licence page becomes the installation page (the accept button's first
// click; a /P run's window starts on it).
void ShowInstallationPage();
void OnRejectClicked();
void OnBrowseClicked();
void OnCoverMouseUp();
void OnExtractProgress(int percent);
// Closing the window: during an installation the process ends at once like
// the cancel button; otherwise the window closes and the message loop ends.
void OnWindowClosing();

// What an installation started from the window reports to it: log entries
// into the content box (AppendLog) and the log file, extraction progress to
// the progress bar (OnExtractProgress), and the hiding of the window. A /P
// run opens no web page and starts no program.
InstallEvents WindowInstallEvents();

}  // namespace zipsetup
