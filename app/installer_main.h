// Program start and its orderly end.
#pragma once

namespace zipsetup {

// The program's start routine. Reads the switches; a /S run installs
// without a window and ends the process itself. Otherwise returns the exit
// code when the message loop has ended: 0, or in a /P run the code of its
// outcome.
int InstallerMain();

// The orderly end: the log file's last line with `exitCode`, the cleanup
// once, and the platform layer released; the caller then ends the process
// with that code.
void FinishOrderlyEnd(int exitCode);

// Puts the record and the shutdown list back to their state before start-up,
// so a simulated installer can run again in the same process.
void ResetInstallerForNextRun();

}  // namespace zipsetup
