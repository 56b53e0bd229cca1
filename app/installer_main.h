// Program start and the installer window's creation step.
#pragma once

namespace zipsetup {

// The program's start routine; returns 0 when the message loop has ended.
int InstallerMain();

// The window's created event: records the process id, loads and checks the
// package, proposes the installation directory and fills the window.
void OnInstallerWindowCreated();

// The orderly end through the window: runs the cleanup once and releases the
// platform layer; the caller then ends the process with the loop's code.
void FinishOrderlyEnd();

// Puts the record and the shutdown list back to their state before start-up,
// so a simulated installer can run again in the same process.
void ResetInstallerForNextRun();

}  // namespace zipsetup
