/*
 * Recognises the uninstaller program by searching the image's resources for one whose type is the
 * data number and whose name is the mark. Unreadable resources count as no mark.
 */
#include "package/uninstaller_program.h"

#include <string>
#include <vector>

#include "package/pe_resources.h"
#include "package/uninstall_settings.h"

namespace zipsetup {

bool IsUninstallerProgram(ByteSpan peFile) {
    std::vector<Resource> resources;
    std::string error;
    if (!ReadResources(peFile, &resources, &error)) return false;
    for (const Resource& r : resources)
        if (!r.type.IsName() && r.type.number == kResourceTypeData && r.name.name == kUninstallerMarkResourceName)
            return true;
    return false;
}

}  // namespace zipsetup
