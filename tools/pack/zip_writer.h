// Writes members, already compressed, into a ZIP archive in memory, in the
// order given. Names are stored as their bytes with the UTF-8 flag clear.
// `memberEnds`, when given, receives the offset just after each member.
#pragma once

#include <vector>

#include "tools/pack/zip_member.h"

namespace zipsetup::pack {

Bytes WriteZip(const std::vector<ZipMember>& members, std::vector<std::uint64_t>* memberEnds = nullptr);

}  // namespace zipsetup::pack
