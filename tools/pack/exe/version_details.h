// The strings of an executable's version resource (ProductName,
// ProductVersion, CompanyName, ...), as inspect shows them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"

namespace zipsetup::pack {

// Key and value in UTF-8; a surrogate without its partner reads as U+FFFD.
using VersionStrings = std::vector<std::pair<std::string, std::string>>;

// The string table of a VS_VERSIONINFO resource, in its order; empty when
// the bytes are not one.
VersionStrings ReadVersionStrings(ByteSpan versionResource);

// The strings of the first RT_VERSION resource of a PE file; empty when it
// has none.
VersionStrings ExecutableVersionStrings(ByteSpan peFile);

}  // namespace zipsetup::pack
