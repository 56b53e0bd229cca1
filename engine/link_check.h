// Links on an installation's paths. A junction or a symbolic link in the
// middle of a path is followed by Windows: a folder an installation writes
// into, or an uninstallation deletes from, may then be another program's,
// planted there by somebody without the rights of the run. Nothing is
// written, deleted or descended into through a link the installation did
// not make.
#pragma once

#include <optional>
#include <vector>

#include "common/bytes.h"
#include "engine/install_plan.h"
#include "engine/uninstall_record.h"

namespace zipsetup {

// Something at `path` is a reparse point (junction, symbolic link, mount
// point), whatever it points at.
bool IsLink(const Text& path);

// The folders `path` passes through, each as a path of its own, from the
// first below the drive (or the UNC share) to `path` itself: "C:\A\B\"
// gives "C:\A" and "C:\A\B".
std::vector<Text> PathLevels(const Text& path);

// The first level of `path` that is a link; empty when none is.
Text FirstLinkOn(const Text& path);
// The same for the levels of `path` below `base` only (`path` lies in
// `base`, which ends in a backslash).
Text FirstLinkBelow(const Text& base, const Text& path);

// The first link on what an installation by `plan` is about to write or
// replace, before it changes anything: every level of the installation
// directory, the temporary archive's name, the run's backup folder, the
// software's own folder, and every folder the earlier installation
// recorded (an upgrade writes there again). Empty when there is none. The
// members' own folders are looked at once their names are known, still
// before any member is written.
Text FirstLinkOnInstallation(const InstallPlan& plan, const std::optional<UninstallRecord>& earlier);

}  // namespace zipsetup
