// InstallerState: the type of the one record that holds everything the
// installer knows. The record itself, installerState, belongs to app/
// (app/installer_state.h); the engine's operations are given it, or the
// fields they read, by their callers.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "engine/zip_component.h"
#include "package/setup_package.h"

namespace zipsetup {

struct InstallerState {
    std::uint32_t ownProcessId = 0;
    // Set once from the package while the window is created, then only
    // read. Its archive, icon and cover borrow from the package in the
    // executable's image and are never copied.
    PackageFields package;
    std::int32_t installSucceeded = 0;  // 1 only after a successful installation
    Text installDir;                    // always ends in a backslash once set
    // What the extraction wrote, for the uninstaller's record (kept only
    // when the package asks for one).
    std::vector<ExtractedMember> extracted;
};

}  // namespace zipsetup
