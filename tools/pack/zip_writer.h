// Writes members, already compressed, into a ZIP archive in memory, in the
// order given. Names are stored as their bytes with the UTF-8 flag clear.
#pragma once

#include <vector>

#include "tools/pack/zip_member.h"

namespace zipsetup::pack {

Bytes WriteZip(const std::vector<ZipMember>& members);

}  // namespace zipsetup::pack
