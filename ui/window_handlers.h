// The installer window's event handlers.
#pragma once

#include "common/bytes.h"
#include "engine/install_events.h"

namespace zipsetup {

void OnAcceptClicked();
void OnRejectClicked();
void OnBrowseClicked();
void OnCoverMouseUp();
void OnExtractProgress(int percent);
// Closing the window: during an installation the process ends at once like
// the cancel button; otherwise the window closes and the message loop ends.
void OnWindowClosing();

// What an installation started from the window reports to it: log entries
// into the content box (AppendLog), extraction progress to the progress bar
// (OnExtractProgress), and the hiding of the window.
InstallEvents WindowInstallEvents();

}  // namespace zipsetup
