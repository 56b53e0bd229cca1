// The Store's policy for unpackaged EXE installers, requirement by
// requirement, as far as the installer file tells.
#pragma once

#include <string>
#include <vector>

#include "tools/pack/publish/installer_facts.h"

namespace zipsetup::pack {

enum class CheckStatus { kPass, kFail, kCannotTell };

struct StoreRequirement {
    const char* key;  // "signed-installer", ... (the JSON report's keys)
    const char* what;
    CheckStatus status;
    std::string reason;
};

std::vector<StoreRequirement> CheckStoreRequirements(const InstallerFacts& facts);

const char* StatusName(CheckStatus status);

}  // namespace zipsetup::pack
