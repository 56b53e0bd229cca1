// What each --level of the solid form asks of the LZMA2 encoder: ten
// distinct settings, each stream smaller than the level below it makes
// (0 to 3 also quicker each; 5 to 9 take about the same time).
#pragma once

#include <cstdint>

namespace zipsetup::pack {

struct SolidLevelSettings {
    bool normal;            // the optimal parser; false: the quick one
    bool binaryTree;        // binary-tree match finder; false: hash chain
    int hashBytes;          // bytes hashed to find matches (4 or 5)
    std::uint32_t niceLength;  // a match this long is taken without looking further
    std::uint32_t depth;    // match finder cycles
};

// The settings of levels 0 to 9 (a larger level is taken as 9).
SolidLevelSettings SolidLevel(std::uint32_t level);

}  // namespace zipsetup::pack
