// The uninstall field: a publisher's choice to have installations listed in
// Apps & features with an uninstaller. It is one more tagged field of the
// install data, after the twelve and only when turned on, so the digest
// covers it and a package without it is the same bytes as before:
//
//   <卸载信息><显示版本>1.2.3</显示版本><发布者>ACME</发布者></卸载信息>
//
// Its parts are always written, empty or not, so a field that is turned on
// is never empty.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

struct UninstallSettings {
    bool enabled = false;  // the package carries the field
    Text displayVersion;   // GBK; the entry's DisplayVersion
    Text publisher;        // GBK; the entry's Publisher
};

// From the field's content as PackageFields::uninstall holds it (empty: the
// field is absent, and nothing is turned on).
UninstallSettings ReadUninstallSettings(const Text& fieldContent);

// The field's content (without its own markers) for the packer.
Text UninstallFieldContent(const UninstallSettings& settings);

// The uninstaller's version resource travels in the installer as a data
// resource of this name (type RT_RCDATA), made by the packer with the
// uninstaller's file name and a FileDescription that says it uninstalls;
// the installer makes it the uninstaller's RT_VERSION resource 1 and leaves
// the installer's own version resource out.
inline constexpr unsigned kResourceTypeData = 10;  // RT_RCDATA
inline constexpr char kUninstallerVersionResourceName[] = "UNINSTALLER_VERSION";

}  // namespace zipsetup
