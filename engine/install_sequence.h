// The install sequence started by the install button.
#pragma once

#include "common/bytes.h"
#include "common/run_outcome.h"
#include "engine/install_events.h"
#include "engine/installer_state.h"

namespace zipsetup {

// Logs, ends the processes the package lists, waits after them
// (WaitAfterEndingProcesses), fixes
// state.installDir from `pathText` (making the folder and its missing
// parents), then writes, extracts and deletes the temporary archive; leaves the outcome in state.installSucceeded (1 only
// on success). Log entries and extraction progress go to `events`; a
// failure is explained in the log and the error web page is opened.
// Returns what happened: Completed, NotWritten (the archive could not be
// created or written), DiskFull (a write of the archive or of a member
// found the disk full), PackageRefused (the solid stream does not decode)
// or Failed (the extraction failed otherwise). A partly written archive is
// deleted, and the log says so.
RunOutcome RunInstallation(InstallerState& state, const Text& pathText, const InstallEvents& events);

// The installation directory for a path as the user or /D= gave it: made
// absolute against the working directory, backslashes as separators, one
// backslash at the end.
Text InstallationDirectory(const Text& pathText);

}  // namespace zipsetup
