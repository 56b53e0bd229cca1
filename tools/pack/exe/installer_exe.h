// The installer executable a publisher ships: the stub with the package's
// icon as its own, a version resource, the package in its section, and a
// time stamp that depends on the inputs only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/bytes.h"

namespace zipsetup::pack {

// The options that describe the executable (UTF-8 texts).
struct ExeDetails {
    std::string version;      // --version: 1.2.3 or 1.2.3.4
    std::string publisher;    // --publisher: CompanyName
    std::string copyright;    // --copyright: LegalCopyright
    std::string description;  // --description: FileDescription (default: the name + " 安装程序")
};

// InputError naming the option for a malformed version or text; called
// before any work is done.
void CheckExeDetails(const ExeDetails& details);

// SOURCE_DATE_EPOCH from the environment (seconds since 1970 UTC), when
// set; InputError when it is not a whole number of seconds.
std::optional<std::int64_t> SourceDateEpoch();

// The installer: `stub` with its icon groups replaced by the package's
// icon (when the package's icon is an icon file; `note` then stays empty,
// else it says why the stub's icon stays), a version resource from the
// package's name, `details` and `outputFileName`, the manifest of a user's
// own installation (asInvoker), the package in its section, the time stamp
// set from SOURCE_DATE_EPOCH or else from the contents, and the CheckSum
// recomputed.
Bytes MakeInstaller(const Bytes& stub, const std::string& stubShown, const Bytes& package,
                    const ExeDetails& details, const std::string& outputFileName, std::string* note);

// A package's uninstaller, made from the uninstaller program (InputError
// when `program` is not it): the package's icon, the version details with
// OriginalFilename 卸载.exe and FileDescription "<name> 卸载程序", the
// manifest of the scope, the time stamp as the installer's. Reproducible
// like the installer.
Bytes MakeUninstallerExe(const Bytes& program, const std::string& programShown, ByteSpan iconBytes,
                         const std::string& name, const ExeDetails& details, bool userScope);

}  // namespace zipsetup::pack
