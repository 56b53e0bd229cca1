// The setup package inside the file given to the simulator.
#pragma once

#include "common/bytes.h"

namespace zipsetup::sim {

// An installer executable's package section, in place, or the whole file
// when it is not a PE image (a raw setup package). Empty for a PE image
// without one.
ByteSpan PackageFromInstallerFile(ByteSpan file);

}  // namespace zipsetup::sim
