#include "package/setup_package.h"

#include <vector>

#include "common/gbk_texts.h"
#include "common/text.h"
#include "package/integrity_digest.h"

namespace zipsetup {
namespace {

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

static_assert(sizeof texts::kPackageFieldTexts / sizeof texts::kPackageFieldTexts[0] == kPackageFieldCount,
              "common/gbk_texts.h is stale: run scripts/gen-gbk-texts.py");

constexpr bool kWrittenAlways = false, kWrittenWhenSet = true;

PackageFieldMarkers Row(PackageField field, FieldKind kind, bool optional, const char* inspectKey,
                        const char* offWord, const char* onWord) {
    const texts::PackageFieldTexts& gbk = texts::kPackageFieldTexts[static_cast<int>(field)];
    return {field,      MarkerBytes(gbk.start), MarkerBytes(gbk.end), kind != FieldKind::Bytes, optional, kind,
            inspectKey, gbk.defaultText,        offWord,              onWord};
}

// Built once at start-up (no function-local static: the installer's statics
// are not guarded).
const std::array<PackageFieldMarkers, kPackageFieldCount> kFieldTable = {{
#define ZIPSETUP_PACKAGE_FIELD(id, tag, kind, written, member, inspectKey, defaultText, offWord, onWord) \
    Row(PackageField::id, FieldKind::kind, kWritten##written, inspectKey, offWord, onWord),
#define ZIPSETUP_FIELD_OPTION(...)
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
}};

}  // namespace

const std::array<PackageFieldMarkers, kPackageFieldCount>& PackageFieldTable() { return kFieldTable; }

int FieldWordIndex(const PackageFieldMarkers& row, const Text& word) {
    if (!row.offWord) return -1;
    if (word.empty() || word == row.offWord) return 0;
    // The other words, read in place: the installer allocates nothing here.
    int index = 1;
    for (const char* at = row.onWord; at && *at; ++index) {
        const char* end = at;
        while (*end && *end != '|') ++end;
        if (word.size() == static_cast<std::size_t>(end - at) && word.compare(0, word.size(), at, word.size()) == 0)
            return index;
        at = *end ? end + 1 : end;
    }
    return -1;
}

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

void SetField(Text* member, const PackageFieldMarkers& row, ByteSpan content) {
    *member = BytesToText(content);
    if (member->empty() && row.defaultText) *member = row.defaultText;
    if (member->empty() && row.kind == FieldKind::Choice) *member = row.offWord;
}
void SetField(ByteSpan* member, const PackageFieldMarkers&, ByteSpan content) { *member = content; }
void SetField(bool* member, const PackageFieldMarkers& row, ByteSpan content) {
    *member = BytesToText(content) == row.onWord;
}

PackageFields FieldsOf(const std::array<ByteSpan, kPackageFieldCount>& spans) {
    PackageFields fields;
#define ZIPSETUP_PACKAGE_FIELD(id, tag, kind, written, member, ...)                        \
    SetField(&fields.member, PackageFieldTable()[static_cast<int>(PackageField::id)], \
             spans[static_cast<int>(PackageField::id)]);
#define ZIPSETUP_FIELD_OPTION(...)
#include "package/package_fields.def"
#undef ZIPSETUP_PACKAGE_FIELD
#undef ZIPSETUP_FIELD_OPTION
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
