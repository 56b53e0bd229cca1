// Uninstallers made by earlier installers carried the record of their
// installation in the package section of their own image; an upgrade reads
// it from there to keep track of what that installation left.
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace zipsetup {

// Where the package section's data start in the file whose first bytes (at
// least its headers) are `fileStart`; 0 when it has no package section.
std::uint64_t PackageSectionOffset(ByteSpan fileStart);

}  // namespace zipsetup
