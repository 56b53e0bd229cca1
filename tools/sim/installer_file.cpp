/*
 * Tells a PE image from a raw package and picks the bytes to return.
 */
#include "tools/sim/installer_file.h"

#include "package/pe_sections.h"

namespace zipsetup::sim {

ByteSpan PackageFromInstallerFile(ByteSpan file) {
    if (!IsPeImage(file, nullptr)) return file;
    return FindSectionInFile(file, kPackageSectionName);
}

}  // namespace zipsetup::sim
