// The uninstaller program: an executable of its own, built beside the stub,
// which the packer makes into each package's uninstaller. It carries a data
// resource of this name, by which the packer and the simulator know it.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

inline constexpr char16_t kUninstallerMarkResourceName[] = u"ZIPSETUP_UNINSTALLER";

// A PE image that carries the mark.
bool IsUninstallerProgram(ByteSpan peFile);

}  // namespace zipsetup
