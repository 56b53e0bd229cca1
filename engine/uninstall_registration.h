// The record an installation leaves beside its uninstaller, made from what
// the steps report, and the record of the earlier installation it replaces.
#pragma once

#include <optional>

#include "common/bytes.h"
#include "engine/installer_state.h"
#include "engine/uninstall_record.h"

namespace zipsetup {

// The record of the earlier installation of the same software into the same
// directory: the one beside its uninstaller, or (from uninstallers that
// carried it) the one in the uninstaller's own image. Null when there is
// none or it is not valid.
std::optional<UninstallRecord> EarlierRecord(const Text& installDir, const Text& softwareName);

// The record of what the extraction wrote: every member under its own
// path, every folder above one, and the software's folder, without
// repeats, in the archive's order. A member that landed where something
// was already (another program's file in a shared folder) is not the
// installation's to delete, unless the earlier installation of this
// software recorded it: it is left out, and so is a folder there before.
// The earlier installation's paths that are still there stay in it.
UninstallRecord RecordOfInstallation(const InstallerState& state, const std::optional<UninstallRecord>& earlier,
                                     const Text& shortcutFile, const Text& shortcutTarget, std::int32_t registryRoot);

}  // namespace zipsetup
