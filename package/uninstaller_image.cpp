/*
 * Locates the package section of a PE image from its headers alone, taking the first section whose
 * name matches. Headers that do not parse give 0 as well.
 */
#include "package/uninstaller_image.h"

#include <string>

#include "package/pe_format.h"
#include "package/pe_sections.h"

namespace zipsetup {

std::uint64_t PackageSectionOffset(ByteSpan fileStart) {
    pe::PeHeaders h;
    std::string why;
    if (!pe::ParseHeaders(fileStart, &h, &why)) return 0;
    for (std::size_t i = 0; i < h.numberOfSections; ++i) {
        const pe::SectionHeader s = pe::ReadSection(fileStart, h, i);
        if (pe::NameMatches(s.name, kPackageSectionName)) return s.pointerToRawData;
    }
    return 0;
}

}  // namespace zipsetup
