// The executable step of `build`: the stub, read and checked before the
// work of compressing, then the installer made of it and the package
// (resources, package section, size limit), signed last.
#pragma once

#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "tools/pack/exe/installer_exe.h"

namespace zipsetup::pack {

struct InstallerStub {
    std::filesystem::path path;  // --stub, or the stub beside the tool
    std::string shown;           // the path as messages name it
    Bytes bytes;
};

// The stub --stub names (empty: the one beside the tool), read.
InstallerStub LoadInstallerStub(const std::string& stubOption);

// The installer of `package` for the output `output`: refuses a package
// above the installer's limit (installer_limit.h), gives the executable
// its resources, and signs it with `signCommand` when one is given. A note
// about the icon, when there is one, goes to `iconNote`.
Bytes MakeFinishedInstaller(const InstallerStub& stub, const Bytes& package, const std::string& packageOrigin,
                            const ExeDetails& details, const std::filesystem::path& output,
                            const std::string& signCommand, std::string* iconNote);

}  // namespace zipsetup::pack
