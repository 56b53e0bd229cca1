#include "tools/sim/installer_file.h"

#include "package/pe_sections.h"

namespace zipsetup::sim {

Bytes PackageFromInstallerFile(std::string fileBytes) {
    const ByteSpan file(fileBytes);
    if (!IsPeImage(file, nullptr)) return fileBytes;
    return FindSectionInFile(file, kPackageSectionName).ToBytes();
}

}  // namespace zipsetup::sim
