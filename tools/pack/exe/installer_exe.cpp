#include "tools/pack/exe/installer_exe.h"

#include <cstdlib>

#include "common/gbk_texts.h"
#include "common/utf8.h"
#include "package/icon_resources.h"
#include "package/md5.h"
#include "package/pe_resources.h"
#include "package/pe_sections.h"
#include "package/setup_package.h"
#include "package/uninstall_settings.h"
#include "package/uninstaller_program.h"
#include "package/version_resource.h"
#include "platform/codepage.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/exe/stub_and_salt.h"

namespace zipsetup::pack {
namespace {

// The installer falls back to this icon group; as the first group in the
// resources it is also the one Explorer shows.
constexpr char16_t kIconGroupName[] = u"DEFAULT_ICON";
constexpr char kDescriptionSuffix[] = " 安装程序";
constexpr char kUninstallerDescriptionSuffix[] = " 卸载程序";
// Each string of the version resource; its blocks count their size in 16 bits.
constexpr std::size_t kMaxVersionText = 4096;

void CheckText(const std::string& value, const std::string& what) {
    std::u16string text;
    if (!Utf8ToUtf16(value, &text)) throw InputError(what + ": not UTF-8 text");
    if (text.size() > kMaxVersionText)
        throw InputError(what + ": " + std::to_string(text.size()) + " characters; the version resource holds at most " +
                         std::to_string(kMaxVersionText));
}

bool IsIconResource(const Resource& r) {
    return !r.type.IsName() &&
           (r.type.number == kResourceTypeIcon || r.type.number == kResourceTypeIconGroup);
}

// The language of the stub's own icon group, so the new one replaces it
// under the same key.
std::uint16_t IconLanguage(const std::vector<Resource>& resources) {
    for (const Resource& r : resources)
        if (IsIconResource(r) && r.type.number == kResourceTypeIconGroup && r.name.name == kIconGroupName)
            return r.language;
    return kVersionLanguage;
}

Resource VersionOf(const std::string& name, const ExeDetails& details, const std::string& outputFileName) {
    VersionResource version;
    if (!details.version.empty()) {
        ParseVersionNumber(details.version, &version.fileVersion);
        version.productVersion = version.fileVersion;
    }
    std::string description = details.description;
    if (description.empty() && !name.empty()) description = name + kDescriptionSuffix;
    version.strings = {
        {"CompanyName", details.publisher},
        {"FileDescription", description},
        {"FileVersion", details.version},
        {"LegalCopyright", details.copyright},
        {"OriginalFilename", outputFileName},
        {"ProductName", name},
        {"ProductVersion", details.version},
    };
    Resource r;
    r.type = ResourceId::Number(kResourceTypeVersion);
    r.name = ResourceId::Number(1);
    r.language = kVersionLanguage;
    r.data = BuildVersionResource(version);
    return r;
}

std::u16string Utf16(const std::string& utf8) {
    std::u16string text;
    Utf8ToUtf16(utf8, &text);
    return text;
}

// The uninstaller's version resource: the installer's details, the
// uninstaller's file name, and a description that says it uninstalls
// (--description is the installer's).
Resource UninstallerVersionOf(const std::string& name, const ExeDetails& details) {
    ExeDetails uninstaller = details;
    uninstaller.description = name.empty() ? std::string() : name + kUninstallerDescriptionSuffix;
    return VersionOf(name, uninstaller, GbkToUtf8(texts::kUninstallerFileName));
}

// Seconds since 1970 for the header: SOURCE_DATE_EPOCH, or a value drawn
// from the image before the package and the package's digest, so that the
// same inputs give the same bytes on any machine at any time.
std::uint32_t TimeStamp(const Bytes& imageWithoutPackage, const Bytes& package) {
    if (const std::optional<std::int64_t> epoch = SourceDateEpoch())
        return static_cast<std::uint32_t>(std::min<std::int64_t>(*epoch, 0xFFFFFFFFll));
    Md5 md5;
    md5.Update(imageWithoutPackage.data(), imageWithoutPackage.size());
    const Text digest = SplitSetupPackage(ByteSpan(package)).storedDigest;
    md5.Update(digest.data(), digest.size());
    const std::array<std::uint8_t, 16> sum = md5.Finish();
    const std::uint32_t value = static_cast<std::uint32_t>(sum[0]) | (static_cast<std::uint32_t>(sum[1]) << 8) |
                                (static_cast<std::uint32_t>(sum[2]) << 16) | (static_cast<std::uint32_t>(sum[3]) << 24);
    return value & 0x7FFFFFFFu;  // a time a signed 32-bit reader takes too
}

// A user's own installation: the manifest asks to run as the user who
// starts it, so nobody is asked for elevation. The stub asks for the
// highest level its user has.
void AskForNoElevation(Resource* manifest, const std::string& shown) {
    const std::string from = "level=\"highestAvailable\"";
    const std::size_t at = manifest->data.find(from);
    if (at == std::string::npos)
        throw InputError(shown + ": its manifest asks for no execution level that --scope user "
                         "can change (requestedExecutionLevel level=\"highestAvailable\")");
    manifest->data.replace(at, from.size(), "level=\"asInvoker\"");
}

// The executable's resources with the icon, the version resource and, for a
// user's own installation, the manifest made for the package.
Bytes WithPackageResources(const Bytes& image, const std::string& shown, ByteSpan iconBytes, Resource version,
                           bool userScope, std::string* note) {
    std::vector<Resource> resources;
    std::string error;
    if (!ReadResources(ByteSpan(image), &resources, &error))
        throw InputError(shown + ": its resources cannot be read: " + error);
    std::vector<Resource> icon;
    std::string why;
    if (iconBytes.empty()) {
        *note = "no icon in the package: the installer keeps the stub's icon";
    } else if (!IconFileResources(iconBytes, kIconGroupName, IconLanguage(resources), &icon, &why)) {
        *note = "the package's icon is not an icon file (" + why + "): the installer keeps the stub's icon";
    }
    std::vector<Resource> kept;
    for (Resource& r : resources) {
        const bool replaced =
            (!icon.empty() && IsIconResource(r)) || (!r.type.IsName() && r.type.number == kResourceTypeVersion);
        if (userScope && !r.type.IsName() && r.type.number == kResourceTypeManifest) AskForNoElevation(&r, shown);
        if (!replaced) kept.push_back(std::move(r));
    }
    kept.insert(kept.end(), icon.begin(), icon.end());
    kept.push_back(std::move(version));
    Bytes withResources;
    if (!ReplaceResources(image, kept, &withResources, &error))
        ThrowPeEditError(shown + " cannot take the resources: ", error);
    return withResources;
}

}  // namespace

void CheckExeDetails(const ExeDetails& d) {
    std::array<std::uint16_t, 4> parts;
    if (!d.version.empty() && !ParseVersionNumber(d.version, &parts))
        throw InputError("--version \"" + (IsValidUtf8(d.version) ? d.version : std::string("?")) +
                         "\": give three or four numbers from 0 to 65535 joined by dots, as 1.2.3 or 1.2.3.4");
    CheckText(d.publisher, "--publisher");
    CheckText(d.copyright, "--copyright");
    CheckText(d.description, "--description");
}

std::optional<std::int64_t> SourceDateEpoch() {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (value == nullptr || *value == '\0') return std::nullopt;
    const std::string text = value;
    std::int64_t seconds = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || seconds > 1'000'000'000'000ll)
            throw InputError("SOURCE_DATE_EPOCH \"" + (IsValidUtf8(text) ? text : std::string("?")) +
                             "\": not a whole number of seconds since 1970-01-01 UTC");
        seconds = seconds * 10 + (c - '0');
    }
    return seconds;
}

Bytes MakeInstaller(const Bytes& stub, const std::string& stubShown, const Bytes& package,
                    const ExeDetails& details, const std::string& outputFileName, std::string* note) {
    note->clear();
    const PackageFields fields = ReadPackageFields(SplitSetupPackage(ByteSpan(package)).installData);
    const std::string name = GbkToUtf8(fields.softwareName);
    CheckText(name, "the software's name");
    CheckText(outputFileName, "the output's file name");
    const Bytes withResources = WithPackageResources(stub, "the stub " + stubShown, fields.iconBytes,
                                                     VersionOf(name, details, outputFileName), fields.userScope, note);
    const std::uint32_t timeStamp = TimeStamp(withResources, package);
    Bytes installer = EmbedPackage(withResources, stubShown, package);
    SetTimeStampAndChecksum(&installer, timeStamp);  // header fields only: the layout AddSection checked stays
    return installer;
}

Bytes MakeUninstallerExe(const Bytes& program, const std::string& programShown, ByteSpan iconBytes,
                         const std::string& name, const ExeDetails& details, bool userScope) {
    if (!IsUninstallerProgram(ByteSpan(program)))
        throw InputError(programShown + ": not the uninstaller program (zipsetup-uninstaller.exe of this build)");
    CheckText(name, "the software's name");
    std::string note;
    Bytes uninstaller = WithPackageResources(program, programShown, iconBytes, UninstallerVersionOf(name, details),
                                             userScope, &note);
    // The same inputs, the same bytes: the time stamp is SOURCE_DATE_EPOCH
    // or drawn from the image itself.
    SetTimeStampAndChecksum(&uninstaller, TimeStamp(uninstaller, Bytes()));
    return uninstaller;
}

}  // namespace zipsetup::pack
