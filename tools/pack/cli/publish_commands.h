// The commands that take a finished installer to package managers and
// stores. Each returns the exit code, throws InputError (exit 2), and writes
// its report to `out`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/pack/cli/commands.h"

namespace zipsetup::pack {

struct WingetOptions {
    BuildOptions project;   // the project file and build options (name, version, winget-id, installer-url, ...)
    std::string installer;  // empty: the project's output
    // --add-installer FILE URL, repeated: more installers of the same
    // version (another scope or architecture), file and URL in turn.
    std::vector<std::string> addedInstallers;
    std::string locale = "zh-CN";
    std::string manifestDir;  // empty: the community repository's folder for the package, under the current one
    bool noDesktopShortcut = false;
};
// Writes the three manifests; InputError when the installer and the project
// disagree (PackageVersion not the installer's version, another name) or a
// setting winget needs is missing.
int RunWinget(const WingetOptions& options, std::ostream& out);

struct StoreCheckOptions {
    std::string installer;
    std::string saltFile;
    bool json = false;
};
// 0 when no requirement fails, 1 otherwise.
int RunStoreCheck(const StoreCheckOptions& options, std::ostream& out);

// The tool's release, from the VERSION file.
const char* ToolVersion();

}  // namespace zipsetup::pack
