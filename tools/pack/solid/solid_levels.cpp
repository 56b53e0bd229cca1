#include "tools/pack/solid/solid_levels.h"

namespace zipsetup::pack {

SolidLevelSettings SolidLevel(std::uint32_t level) {
    // 0 to 3 the quick parser on hash chains, 4 to 9 the optimal parser on a
    // binary tree; within each, longer matches and deeper searches. Level 9
    // is the default: nice length 64 was both smaller and quicker than 32,
    // 48, 96 or 273 on Wine's libraries.
    static const SolidLevelSettings kLevels[] = {
        {false, false, 4, 16, 4},  {false, false, 4, 32, 8},  {false, false, 5, 32, 16}, {false, false, 5, 64, 32},
        {true, true, 4, 16, 12},   {true, true, 4, 32, 32},   {true, true, 4, 48, 40},   {true, true, 4, 64, 24},
        {true, true, 4, 64, 32},   {true, true, 4, 64, 48},
    };
    return kLevels[level < 9 ? level : 9];
}

}  // namespace zipsetup::pack
