// The installer window's event handlers.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

void OnAcceptClicked();
void OnRejectClicked();
void OnBrowseClicked();
void OnCoverMouseUp();
void OnExtractProgress(int percent);
// Closing the window: during an installation the process ends at once like
// the cancel button; otherwise the window closes and the message loop ends.
void OnWindowClosing();

// True while the install button's handler runs the installation.
bool InstallationRunning();

}  // namespace zipsetup
