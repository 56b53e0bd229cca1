// The uninstaller a package carries: made from the uninstaller program
// beside the stub (or taken back signed from a file), signed by
// --sign-command when given, sealed into the package as an XZ stream.
#pragma once

#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "tools/pack/exe/installer_exe.h"
#include "tools/pack/exe/signed_image.h"

namespace zipsetup::pack {

// zipsetup-uninstaller.exe beside the stub.
std::filesystem::path UninstallerProgramBeside(const std::filesystem::path& stub);

// The package's uninstaller as the packer makes it, unsigned: the software's
// `name` (UTF-8), its version details and scope, the package's icon.
Bytes MakePackageUninstaller(const std::string& name, const ExeDetails& details, bool userScope, ByteSpan iconBytes,
                             const std::filesystem::path& stub);

// The uninstaller that goes into the package: `uninstallerFile`
// (--uninstaller-file) when given (InputError unless it is `made` apart
// from a signature), else `made` signed by `signCommand` (--sign-command,
// next to `output`) when given, else `made`.
Bytes FinalUninstaller(const Bytes& made, const std::string& uninstallerFile, const std::string& signCommand,
                       const std::string& output);


// The XZ stream the installer decodes into 卸载.exe, and back.
Bytes CompressUninstaller(ByteSpan image);
Bytes DecompressUninstaller(ByteSpan stream);

}  // namespace zipsetup::pack
