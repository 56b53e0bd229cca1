#include "package/uninstaller_image.h"

#include <utility>
#include <vector>

#include "package/pe_format.h"
#include "package/pe_resources.h"
#include "package/pe_sections.h"
#include "package/uninstall_settings.h"
#include "package/version_resource.h"

namespace zipsetup {

namespace {

bool IsUninstallerVersion(const Resource& r) {
    const std::u16string name(kUninstallerVersionResourceName,
                              kUninstallerVersionResourceName + sizeof kUninstallerVersionResourceName - 1);
    return !r.type.IsName() && r.type.number == kResourceTypeData && r.name.name == name;
}

bool IsVersion(const Resource& r) { return !r.type.IsName() && r.type.number == kResourceTypeVersion; }

// The resources with the uninstaller's version details as its version
// resource; false when the installer carries none for it.
bool UninstallerResources(std::vector<Resource> resources, std::vector<Resource>* kept) {
    Resource version;
    bool found = false;
    for (const Resource& r : resources) {
        if (IsUninstallerVersion(r)) {
            version = r;
            found = true;
        }
    }
    if (!found) return false;
    for (Resource& r : resources)
        if (!IsUninstallerVersion(r) && !IsVersion(r)) kept->push_back(std::move(r));
    version.type = ResourceId::Number(kResourceTypeVersion);
    version.name = ResourceId::Number(1);
    version.language = kVersionLanguage;
    kept->push_back(std::move(version));
    return true;
}

}  // namespace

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

bool MakeUninstallerImage(const Bytes& installerHead, ByteSpan record, Bytes* out, std::string* error) {
    Bytes withoutPackage;
    if (!RemoveLastSection(installerHead, kPackageSectionName, &withoutPackage, error)) return false;
    std::vector<Resource> resources;
    if (!ReadResources(ByteSpan(withoutPackage), &resources, error)) return false;
    std::vector<Resource> kept;
    if (!UninstallerResources(std::move(resources), &kept))
        return AddSection(withoutPackage, kPackageSectionName, record, out, error);
    Bytes withResources;
    if (!ReplaceResources(withoutPackage, kept, &withResources, error)) return false;
    return AddSection(withResources, kPackageSectionName, record, out, error);
}

}  // namespace zipsetup
