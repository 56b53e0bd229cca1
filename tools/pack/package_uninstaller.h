// The uninstaller a package carries: made from the uninstaller program
// beside the stub (or taken back signed from a file), signed by
// --sign-command when given, sealed into the package as an XZ stream.
#pragma once

#include <filesystem>
#include <string>

#include "common/bytes.h"
#include "tools/pack/signed_image.h"
#include "tools/pack/commands.h"

namespace zipsetup::pack {

// zipsetup-uninstaller.exe beside the stub.
std::filesystem::path UninstallerProgramBeside(const std::filesystem::path& stub);

// The package's uninstaller as the packer makes it, unsigned.
Bytes MakePackageUninstaller(const BuildOptions& options, ByteSpan iconBytes, const std::filesystem::path& stub);

// The uninstaller that goes into the package: --uninstaller-file when given
// (InputError unless it is `made` apart from a signature), else `made`
// signed by --sign-command when given, else `made`.
Bytes FinalUninstaller(const BuildOptions& options, const Bytes& made);


// The XZ stream the installer decodes into 卸载.exe, and back.
Bytes CompressUninstaller(ByteSpan image);
Bytes DecompressUninstaller(ByteSpan stream);

}  // namespace zipsetup::pack
