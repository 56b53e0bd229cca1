#include "tools/pack/inputs/package_checks.h"

#include "common/text.h"
#include "platform/codepage.h"
#include "tools/pack/support/pack_error.h"

namespace zipsetup::pack {

const std::vector<ByteSpan>& AllPackageMarkers() {
    static const std::vector<ByteSpan> kMarkers = [] {
        std::vector<ByteSpan> markers = {InstallDataStartMarker(), InstallDataEndMarker(), DigestStartMarker(),
                                         DigestEndMarker()};
        for (const auto& field : PackageFieldTable()) {
            markers.push_back(field.startMarker);
            markers.push_back(field.endMarker);
        }
        return markers;
    }();
    return kMarkers;
}

bool ContainsPackageMarker(ByteSpan data) {
    // One pass over the data for all the markers.
    for (std::int64_t at : FindFirstOfEach(data, AllPackageMarkers()))
        if (at != -1) return true;
    return false;
}

namespace {

std::string MarkerText(ByteSpan marker) { return GbkToUtf8(marker.ToBytes()); }

// The first input holding a marker, as the likely cause of a field that
// does not read back.
std::string MarkerCause(const PackageContents& contents, const FieldSources& sources) {
    for (int i = 0; i < kPackageFieldCount; ++i) {
        for (ByteSpan marker : AllPackageMarkers()) {
            const std::int64_t at = FindBytes(ByteSpan(contents.fields[i]), marker);
            if (at != -1)
                return ": " + sources[i] + " holds the marker \"" + MarkerText(marker) + "\" (at byte " +
                       std::to_string(at) + "), which the installer would take as the package's own";
        }
    }
    return std::string();
}

}  // namespace

void CheckPackageReadsBack(ByteSpan package, const PackageContents& contents, const FieldSources& sources,
                           ByteSpan salt) {
    auto refuse = [&](const std::string& what) {
        return InputError("the package would not read back as given: " + what + MarkerCause(contents, sources));
    };
    const PackageEvaluation evaluation = EvaluateSetupPackage(package, salt);
    if (evaluation.verdict == PackageVerdict::DigestMismatch)
        throw refuse("the installer would find its digest wrong");
    const std::array<ByteSpan, kPackageFieldCount> readBack = FindPackageFields(evaluation.parts.installData);
    for (int index = 0; index < kPackageFieldCount; ++index)
        if (!SameBytes(readBack[index], ByteSpan(contents.fields[index])))
            throw refuse(sources[index] + " would read back differently");
    if (evaluation.verdict != PackageVerdict::Accepted) throw refuse("the installer would refuse it");
}

Bytes AssembleCheckedPackage(const PackageContents& contents, const FieldSources& sources, ByteSpan salt) {
    for (const auto& field : PackageFieldTable()) {
        const int index = static_cast<int>(field.field);
        if (field.isText && contents.fields[index].find('\0') != Bytes::npos)
            throw InputError(sources[index] + ": the text holds a zero byte, where the installer would cut it");
    }
    Bytes package = AssembleSetupPackage(contents, salt);
    CheckPackageReadsBack(ByteSpan(package), contents, sources, salt);
    return package;
}

}  // namespace zipsetup::pack
