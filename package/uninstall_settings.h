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

// The data resource type (RT_RCDATA), for the uninstaller program's mark.
inline constexpr unsigned kResourceTypeData = 10;

}  // namespace zipsetup
