// Starting the installed program from the installation directory.
//
// The program's path is found the way Windows finds an unquoted one (each
// prefix that ends at a space, ".exe" added to a prefix without an
// extension, the first that names an existing file), but only from the end
// of the installation directory on: a space inside the directory, as in
// C:\Program Files (x86)\, never makes C:\Program.exe a candidate. The path
// found is passed quoted, and the rest of the line as its arguments.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

struct ResolvedCommand {
    Text applicationName;  // the program's full path; empty when none exists
    Text commandLine;      // the path quoted, then the arguments
};

// When no prefix names an existing file, the application name is empty and
// the command line quotes installDir and runAfterInstall up to its first
// space, followed by the rest.
ResolvedCommand ResolveCommandLine(const Text& installDir, const Text& runAfterInstall);

// The folder that holds a program's full path ("C:\Apps\Foo" for
// "C:\Apps\Foo\Foo.exe"); empty for an empty path.
Text ProgramFolder(const Text& applicationName);

// Starts the resolved command in the program's own folder (the installer's
// current directory when no program was found). 1 when the process was
// created, else 0, or platform::kNotStartedElevated when an elevated
// installer could not start it as the desktop's user.
int RunCommandLine(const Text& installDir, const Text& runAfterInstall);

}  // namespace zipsetup
