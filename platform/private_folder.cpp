#include "platform/private_folder.h"

namespace zipsetup::platform {

namespace {

// "S-1-" followed by dash-separated decimal numbers.
bool IsSidText(const Text& sid) {
    if (sid.compare(0, 4, "S-1-") != 0 || sid.size() == 4) return false;
    bool digitBefore = false;
    for (std::size_t i = 4; i < sid.size(); ++i) {
        const char c = sid[i];
        if (c >= '0' && c <= '9') {
            digitBefore = true;
        } else if (c == '-' && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

}  // namespace

Text PrivateFolderSecurity(const Text& userSid) {
    if (!IsSidText(userSid)) return Text();
    // P: protected (no inherited entries); OICI: files and folders inside
    // inherit the entry; FA: full access.
    return "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + userSid + ")";
}

}  // namespace zipsetup::platform
