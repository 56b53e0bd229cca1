// Checks of a package against the Windows that will run it: its run
// program's machine type against arch (whose words the field's declaration
// checks), the Start menu entry's AppUserModelID, and the installed paths'
// lengths.
#pragma once

#include <string>
#include <vector>

#include "common/bytes.h"
#include "tools/pack/zip/zip_member.h"

namespace zipsetup::pack {

// --app-id: empty, or what the shell takes as an AppUserModelID (up to 128
// characters, no space, no control character); InputError otherwise.
void CheckAppIdOption(const std::string& appId);

// The machine a Windows program is built for, from its PE header: "x86",
// "x64", "arm64", another machine's number in hexadecimal, or empty when
// `image` (its first bytes at least) is no PE image.
std::string ProgramMachine(const Bytes& image);

// The warning (empty: none) when the run program resolved among `members`
// is built for another machine than `arch` (empty: x86).
std::string RunProgramMachineWarning(const std::string& arch, const Text& runAfterInstall,
                                     const std::vector<ZipMember>& members);

// Where the installer proposes to install: "C:\Program Files (x86)" for x86
// software, "C:\Program Files" for x64 and arm64, the user's Programs
// folder (for the longest user name Windows allows) for `userScope`.
Text DefaultProposal(const std::string& arch, bool userScope);

// The length Windows counts for a GBK path: UTF-16 units.
std::size_t WindowsPathLength(const Text& path);

// The longest installed path under `proposal`: a warning naming its member
// when it is longer than 259 characters (programs and Explorer that do not
// take longer paths cannot open it); empty when none is.
std::string LongPathWarning(const Text& proposal, const std::vector<ZipMember>& members);

// The program --run starts and the shortcut's target, installed under
// `proposal`, must be 259 characters or fewer: Windows starts no program and
// saves no shortcut with a longer path. InputError naming the option
// otherwise.
void CheckStartablePaths(const Text& proposal, const Text& runAfterInstall, const Text& shortcutSpec,
                         const std::vector<ZipMember>& members);

}  // namespace zipsetup::pack
