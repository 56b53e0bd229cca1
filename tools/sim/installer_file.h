// The setup package inside the file given to the simulator.
#pragma once

#include <string>

#include "common/bytes.h"

namespace zipsetup::sim {

// An installer executable's package section, or the whole file when it is
// not a PE image (a raw setup package). Empty for a PE image without one.
Bytes PackageFromInstallerFile(std::string fileBytes);

}  // namespace zipsetup::sim
