// The kinds of step, one file each, in the order an installation runs them.
#pragma once

#include <memory>

#include "engine/steps/install_step.h"

namespace zipsetup {

std::unique_ptr<InstallStep> MakeDirectoryStep();    // the installation directory, the journal
std::unique_ptr<InstallStep> MakeArchiveStep();      // the temporary archive
std::unique_ptr<InstallStep> MakeExtractStep();      // the software's files
std::unique_ptr<InstallStep> MakeUninstallerStep();  // the uninstaller program
std::unique_ptr<InstallStep> MakeEntryStep();        // the entry in the list of installed programs
std::unique_ptr<InstallStep> MakeShortcutStep();     // the desktop shortcut
std::unique_ptr<InstallStep> MakeStartMenuStep();    // the Start menu entry
std::unique_ptr<InstallStep> MakeRecordStep();       // the record of what was done, last

}  // namespace zipsetup
