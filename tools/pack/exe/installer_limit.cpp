#include "tools/pack/exe/installer_limit.h"

#include <cstdlib>
#include <cstring>

#include "tools/pack/support/notices.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {

void CheckInstallerPackageSize(std::uint64_t bytes, const std::string& source) {
    if (bytes <= kMaxInstallerPackageBytes) return;
    // Rounded up, so that a package just over the limit never reads as at it.
    const std::uint64_t megabytes = (bytes + 999999) / 1000000;
    const std::string problem = source + ": the package of " + std::to_string(megabytes) +
                                " MB is too large for an installer: at most " +
                                std::to_string(kMaxInstallerPackageMB) + " MB";
    // Only the benchmark that measures the limit makes larger installers.
    const char* measuring = std::getenv("ZIPSETUP_PACK_MEASURE_LIMIT");
    if (measuring && std::strcmp(measuring, "1") == 0) {
        Warning(problem + "; made anyway for measuring (ZIPSETUP_PACK_MEASURE_LIMIT=1)");
        return;
    }
    throw InputError(problem +
                     ", since Windows maps the whole installer into the 2 GB of address space a 32-bit "
                     "program has, beside the system's libraries, stack and heaps (a higher --level or "
                     "fewer files make it smaller)");
}

}  // namespace zipsetup::pack
