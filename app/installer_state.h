// installerState: the one record that holds everything the installer knows
// (its type is engine/installer_state.h), and the way the process ends.
#pragma once

#include "common/bytes.h"
#include "engine/installer_state.h"

namespace zipsetup {

// The app's record. The window's handlers read it and hand it to the
// engine's operations; nothing below them reaches for it.
extern InstallerState installerState;

// The exit cleanup: releases the package's fields and installDir. Runs once
// on every orderly end.
void ReleaseInstallerState();

// The shutdown list holds one entry, the exit cleanup: registered at
// start-up, RunShutdownList runs it and takes it off, so it runs once.
void RegisterInstallerCleanup();
void UnregisterInstallerCleanup();
void RunShutdownList();

// FinishOrderlyEnd (installer_main.h), then ends the process with
// `exitCode`. Never returns.
[[noreturn]] void ExitInstaller(int exitCode);

// The installer executable's file name with its extension, without its
// directory; taken at start-up.
const Text& ExecutableFileName();
void SetExecutableFileName(const Text& name);

}  // namespace zipsetup
