// Checks of build inputs that catch a publisher's mistakes before the
// installer meets them: pictures it cannot show, a software name Windows
// cannot use as a folder name, and a program to start or a shortcut target
// that will not be there.
#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"
#include "tools/pack/zip_member.h"

namespace zipsetup::pack {

// The picture kinds named in messages and help texts.
extern const char kAcceptedIconFormats[];
extern const char kAcceptedCoverFormats[];

// InputError naming `source` ("--icon app.png") unless `icon` is empty or an
// icon or cursor file whose large and small images the installer decodes.
void CheckIcon(const Bytes& icon, const std::string& source);

// The cover canvas of the installer's window (platform/window_layout.cpp):
// the picture is drawn from its top-left corner at its own size, repeated
// when smaller.
constexpr int kCoverAreaWidth = 94;
constexpr int kCoverAreaHeight = 300;

// InputError naming `source` unless `cover` is empty or a picture the
// installer's decoders read; a warning when it is wider than the area.
void CheckCover(const Bytes& cover, const std::string& source);

// Why `name` (UTF-8) cannot be the name of a folder on Windows; empty when
// it can. Not empty; none of \ / : * ? " < > | or control characters; no
// trailing dot or blank; not a reserved device name (CON, PRN, AUX, NUL,
// COM1-9, LPT1-9, also with an extension).
std::string FolderNameProblem(const std::string& name);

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

// --end-processes (UTF-8) with the blanks around each name and empty names
// dropped, joined by ","; a name with a folder or without ".exe", which
// never equals a running program's file name, is warned about.
std::string NormaliseProcessList(const std::string& list, std::vector<std::string>* warnings);

}  // namespace zipsetup::pack
