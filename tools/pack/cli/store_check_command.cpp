// zipsetup-pack check --store: the Store's requirements for an EXE
// installer, each passed, failed or not to be told from the file.
#include <nlohmann/json.hpp>

#include "tools/pack/cli/publish_commands.h"
#include "tools/pack/publish/installer_facts.h"
#include "tools/pack/publish/store_check.h"

namespace zipsetup::pack {

int RunStoreCheck(const StoreCheckOptions& o, std::ostream& out) {
    const InstallerFacts facts = ReadInstallerFacts(o.installer, o.saltFile);
    const std::vector<StoreRequirement> requirements = CheckStoreRequirements(facts);
    bool failed = false;
    for (const StoreRequirement& r : requirements) failed = failed || r.status == CheckStatus::kFail;
    if (o.json) {
        nlohmann::ordered_json json;
        json["installer"] = o.installer;
        json["requirements"] = nlohmann::ordered_json::array();
        for (const StoreRequirement& r : requirements)
            json["requirements"].push_back(
                {{"key", r.key}, {"requirement", r.what}, {"status", StatusName(r.status)}, {"reason", r.reason}});
        json["met"] = !failed;
        out << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        out << "Store readiness of " << o.installer << " (unpackaged EXE installer):\n";
        for (const StoreRequirement& r : requirements)
            out << "  " << StatusName(r.status) << ": " << r.what << " - " << r.reason << "\n";
        out << (failed ? "not ready: a requirement fails\n" : "ready, as far as the file tells\n");
    }
    return failed ? 1 : 0;
}

}  // namespace zipsetup::pack
