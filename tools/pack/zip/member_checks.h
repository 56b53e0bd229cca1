// Checks of the archive's members against the settings that name them: a
// program to start or a shortcut target that will not be there, a path that
// leaves the installation directory, files outside any folder.
#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"
#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// What the installer will do with `runAfterInstall` (GBK) given the
// installed members: the path of the program it resolves (relative to the
// installation directory, "\" between folders), or empty when no prefix
// names an installed file. The same candidates as the installer's own
// resolution: each prefix ending at a blank, then the whole line, ".exe"
// added when the last part has no extension, the first that is a file.
Text ResolveRunProgram(const Text& runAfterInstall, const std::vector<ZipMember>& members);

// True when `path` (GBK, "\" or "/" between parts) climbs out of the folder
// it is relative to with "..".
bool LeavesInstallationDirectory(const Text& path);

// The warning (UTF-8; empty when there is none) about members that would
// land straight in the installation directory, outside any folder, from
// `origin` ("--files app"; `filesFolder` is that folder, empty for --zip):
// it names the first few and the option to use, --folder. `softwareName`
// is UTF-8. A warning, not a refusal, so packages made this way still build.
std::string MembersOutsideAnyFolderWarning(const std::vector<ZipMember>& members, const std::string& origin,
                                           const std::string& filesFolder, const std::string& softwareName);

// The warnings (one line each, UTF-8) about --run and the shortcut target:
// a program that is not among the installed files (naming the programs that
// are), and a ".." that leaves the installation directory. Texts in GBK.
// A shortcut target that is not a file of the package, or no target and no
// program to run (no shortcut at all), is warned about too.
std::vector<std::string> ProgramPathWarnings(const Text& runAfterInstall, const Text& shortcutSpec,
                                             const std::vector<ZipMember>& members);

}  // namespace zipsetup::pack
