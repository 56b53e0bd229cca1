#include "package/setup_package.h"

#include <vector>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "package/integrity_digest.h"

namespace zipsetup {
namespace {

Text TextOrDefault(Text value, const char* fallback) {
    return value.empty() ? Text(fallback) : value;
}

// FindBetween(data, startMarker, endMarker) from the first occurrences of the
// two markers in the whole data (-1 for none), found beforehand: an end
// marker that first occurs before the content is looked for again from the
// content on.
ByteSpan BetweenFound(ByteSpan data, ByteSpan startMarker, std::int64_t start, ByteSpan endMarker,
                      std::int64_t end) {
    if (start == -1) return ByteSpan();
    const std::int64_t contentStart = start + static_cast<std::int64_t>(startMarker.size);
    if (end != -1 && end < contentStart) end = FindBytes(data, endMarker, contentStart);
    if (end == -1) return ByteSpan();
    return BytesFrom(data, contentStart, end - contentStart);
}

}  // namespace

ByteSpan InstallDataStartMarker() { return MarkerBytes(texts::kMarkerInstallDataStart); }
ByteSpan InstallDataEndMarker() { return MarkerBytes(texts::kMarkerInstallDataEnd); }
ByteSpan DigestStartMarker() { return MarkerBytes(texts::kMarkerDigestStart); }
ByteSpan DigestEndMarker() { return MarkerBytes(texts::kMarkerDigestEnd); }

namespace {
// Built once at start-up (no function-local static: the installer's statics
// are not guarded).
const std::array<PackageFieldMarkers, kPackageFieldCount> kFieldTable = {{
    {PackageField::Archive, MarkerBytes(texts::kMarkerArchiveStart), MarkerBytes(texts::kMarkerArchiveEnd), false, false},
    {PackageField::LicenseTitle, MarkerBytes(texts::kMarkerLicenseTitleStart), MarkerBytes(texts::kMarkerLicenseTitleEnd), true, false},
    {PackageField::LicenseText, MarkerBytes(texts::kMarkerLicenseTextStart), MarkerBytes(texts::kMarkerLicenseTextEnd), true, false},
    {PackageField::SetupTitle, MarkerBytes(texts::kMarkerSetupTitleStart), MarkerBytes(texts::kMarkerSetupTitleEnd), true, false},
    {PackageField::SetupText, MarkerBytes(texts::kMarkerSetupTextStart), MarkerBytes(texts::kMarkerSetupTextEnd), true, false},
    {PackageField::Icon, MarkerBytes(texts::kMarkerIconStart), MarkerBytes(texts::kMarkerIconEnd), false, false},
    {PackageField::Cover, MarkerBytes(texts::kMarkerCoverStart), MarkerBytes(texts::kMarkerCoverEnd), false, false},
    {PackageField::RunAfterInstall, MarkerBytes(texts::kMarkerRunAfterInstallStart), MarkerBytes(texts::kMarkerRunAfterInstallEnd), true, false},
    {PackageField::ProcessesToEnd, MarkerBytes(texts::kMarkerProcessesToEndStart), MarkerBytes(texts::kMarkerProcessesToEndEnd), true, false},
    {PackageField::ShortcutSpec, MarkerBytes(texts::kMarkerShortcutSpecStart), MarkerBytes(texts::kMarkerShortcutSpecEnd), true, false},
    {PackageField::SoftwareName, MarkerBytes(texts::kMarkerSoftwareNameStart), MarkerBytes(texts::kMarkerSoftwareNameEnd), true, false},
    {PackageField::ErrorPageUrl, MarkerBytes(texts::kMarkerErrorPageUrlStart), MarkerBytes(texts::kMarkerErrorPageUrlEnd), true, false},
    {PackageField::Uninstall, MarkerBytes(texts::kMarkerUninstallStart), MarkerBytes(texts::kMarkerUninstallEnd), true, true},
    {PackageField::CoverUrl, MarkerBytes(texts::kMarkerCoverUrlStart), MarkerBytes(texts::kMarkerCoverUrlEnd), true, true},
    {PackageField::Scope, MarkerBytes(texts::kMarkerScopeStart), MarkerBytes(texts::kMarkerScopeEnd), true, true},
    {PackageField::Uninstaller, MarkerBytes(texts::kMarkerUninstallerStart), MarkerBytes(texts::kMarkerUninstallerEnd), false, true},
}};
}  // namespace

const std::array<PackageFieldMarkers, kPackageFieldCount>& PackageFieldTable() { return kFieldTable; }

namespace {

// The outer parts from the first occurrences of the digest's start and the
// install data's start and end in the package; the digest's end is looked
// for from the digest on.
PackageParts PartsFound(ByteSpan package, std::int64_t digestStart, std::int64_t dataStart, std::int64_t dataEnd) {
    PackageParts parts;
    if (digestStart != -1)
        parts.storedDigest = BytesToText(FindBetween(package, DigestStartMarker(), DigestEndMarker(), digestStart));
    parts.installData = BetweenFound(package, InstallDataStartMarker(), dataStart, InstallDataEndMarker(), dataEnd);
    return parts;
}

}  // namespace

PackageParts SplitSetupPackage(ByteSpan package) {
    // One pass over the package for the markers that may lie anywhere in it.
    const std::vector<std::int64_t> found =
        FindFirstOfEach(package, {DigestStartMarker(), InstallDataStartMarker(), InstallDataEndMarker()});
    return PartsFound(package, found[0], found[1], found[2]);
}

PackageLayout FindPackageLayout(ByteSpan package) {
    std::vector<ByteSpan> markers = {DigestStartMarker(), InstallDataStartMarker(), InstallDataEndMarker()};
    constexpr std::size_t kFirstField = 3;
    for (const auto& field : PackageFieldTable()) markers.push_back(field.startMarker);
    for (const auto& field : PackageFieldTable()) markers.push_back(field.endMarker);
    const std::vector<std::int64_t> found = FindFirstOfEach(package, markers);
    PackageLayout layout;
    layout.parts = PartsFound(package, found[0], found[1], found[2]);
    const ByteSpan data = layout.parts.installData;
    // A marker's first occurrence in the install data (1-based, -1 for
    // none) from its first in the package: the same one when it lies within
    // the install data, none when it begins inside and ends beyond (any
    // later one ends beyond too), and looked for again only when it first
    // occurs before the install data.
    auto inData = [&](std::size_t i) -> std::int64_t {
        if (data.empty() || found[i] == -1) return -1;
        const std::int64_t dataStart = static_cast<std::int64_t>(data.data - package.data) + 1;
        if (found[i] < dataStart) return FindBytes(data, markers[i], 1);
        const std::int64_t position = found[i] - dataStart + 1;
        const std::int64_t end = position - 1 + static_cast<std::int64_t>(markers[i].size);
        return end <= static_cast<std::int64_t>(data.size) ? position : -1;
    };
    for (int i = 0; i < kPackageFieldCount; ++i) {
        const auto& field = PackageFieldTable()[i];
        layout.fields[i] = BetweenFound(data, field.startMarker, inData(kFirstField + i), field.endMarker,
                                        inData(kFirstField + kPackageFieldCount + i));
    }
    return layout;
}

ByteSpan FindPackageField(ByteSpan installData, PackageField field) {
    const auto& markers = PackageFieldTable()[static_cast<int>(field)];
    return FindBetween(installData, markers.startMarker, markers.endMarker);
}

std::array<ByteSpan, kPackageFieldCount> FindPackageFields(ByteSpan installData) {
    // Each field is taken at the first occurrence of its start marker in the
    // whole install data; one pass finds every start and end marker,
    // so the archive is not scanned again for every field after it, nor for
    // its own end.
    std::vector<ByteSpan> markers;
    for (const auto& field : PackageFieldTable()) markers.push_back(field.startMarker);
    for (const auto& field : PackageFieldTable()) markers.push_back(field.endMarker);
    const std::vector<std::int64_t> found = FindFirstOfEach(installData, markers);
    std::array<ByteSpan, kPackageFieldCount> spans;
    for (int i = 0; i < kPackageFieldCount; ++i) {
        const auto& field = PackageFieldTable()[i];
        spans[i] = BetweenFound(installData, field.startMarker, found[i], field.endMarker,
                                found[kPackageFieldCount + i]);
    }
    return spans;
}

namespace {

PackageFields FieldsOf(const std::array<ByteSpan, kPackageFieldCount>& spans) {
    auto bytes = [&](PackageField field) { return spans[static_cast<int>(field)]; };
    auto text = [&](PackageField field) { return BytesToText(bytes(field)); };
    PackageFields fields;
    fields.archive = bytes(PackageField::Archive);
    fields.licenseTitle = TextOrDefault(text(PackageField::LicenseTitle), texts::kDefaultLicenseTitle);
    fields.licenseText = TextOrDefault(text(PackageField::LicenseText), texts::kDefaultLicenseText);
    fields.setupTitle = TextOrDefault(text(PackageField::SetupTitle), texts::kDefaultSetupTitle);
    fields.setupText = TextOrDefault(text(PackageField::SetupText), texts::kDefaultSetupText);
    fields.iconBytes = bytes(PackageField::Icon);
    fields.coverBytes = bytes(PackageField::Cover);
    fields.runAfterInstall = text(PackageField::RunAfterInstall);
    fields.processesToEnd = text(PackageField::ProcessesToEnd);
    fields.shortcutSpec = text(PackageField::ShortcutSpec);
    fields.softwareName = text(PackageField::SoftwareName);
    fields.errorPageUrl = text(PackageField::ErrorPageUrl);
    fields.uninstall = text(PackageField::Uninstall);
    fields.coverUrl = text(PackageField::CoverUrl);
    fields.userScope = text(PackageField::Scope) == kUserScope;
    fields.uninstaller = bytes(PackageField::Uninstaller);
    return fields;
}

}  // namespace

PackageFields ReadPackageFields(ByteSpan installData) { return FieldsOf(FindPackageFields(installData)); }

PackageEvaluation EvaluateSetupPackage(ByteSpan package, ByteSpan salt) {
    // One pass for every marker, one for the digest.
    PackageEvaluation result;
    const PackageLayout layout = FindPackageLayout(package);
    result.parts = layout.parts;
    result.computedDigest = ComputeIntegrityDigestWithSalt(result.parts.installData, salt);
    if (result.computedDigest != result.parts.storedDigest) {
        result.verdict = PackageVerdict::DigestMismatch;
        return result;
    }
    PackageFields fields = FieldsOf(layout.fields);
    if (fields.archive.empty()) {
        result.verdict = PackageVerdict::ArchiveMissing;
        return result;
    }
    result.verdict = PackageVerdict::Accepted;
    result.fields = std::move(fields);
    return result;
}

Text BrokenPackageMessage(PackageVerdict verdict, const Text& executableFileName,
                          const Text& computedDigest) {
    if (verdict == PackageVerdict::DigestMismatch)
        return executableFileName + "\r\n" + computedDigest + texts::kDigestMismatchSentence;
    return executableFileName + texts::kMissingArchiveSentence;
}

Bytes AssembleSetupPackage(const PackageContents& contents, ByteSpan salt) {
    auto append = [](Bytes* to, ByteSpan bytes) {
        to->append(reinterpret_cast<const char*>(bytes.data), bytes.size);
    };
    // The fields go straight into the package, and the digest is computed
    // over the install data where it lies there.
    std::size_t total = InstallDataStartMarker().size + InstallDataEndMarker().size + DigestStartMarker().size +
                        DigestEndMarker().size + 128;
    auto written = [&](const PackageFieldMarkers& markers) {
        return !markers.optional || !contents.fields[static_cast<int>(markers.field)].empty();
    };
    for (const auto& markers : PackageFieldTable())
        if (written(markers))
            total += markers.startMarker.size + contents.fields[static_cast<int>(markers.field)].size() +
                     markers.endMarker.size;
    Bytes package;
    package.reserve(total);
    append(&package, InstallDataStartMarker());
    const std::size_t installDataStart = package.size();
    for (const auto& markers : PackageFieldTable()) {
        if (!written(markers)) continue;
        append(&package, markers.startMarker);
        package.append(contents.fields[static_cast<int>(markers.field)]);
        append(&package, markers.endMarker);
    }
    const Text digest = ComputeIntegrityDigestWithSalt(
        ByteSpan(package.data() + installDataStart, package.size() - installDataStart), salt);
    append(&package, InstallDataEndMarker());
    append(&package, DigestStartMarker());
    package.append(digest);
    append(&package, DigestEndMarker());
    return package;
}

}  // namespace zipsetup
