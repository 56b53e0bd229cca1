// libFuzzer target: the setup package container and its integrity check.
// Arbitrary bytes as the package in the executable's image, most of them
// sealed with the digest of their own install data (fuzz/sealed_input.h):
// the outer parts, the digest, the verdict and every field, exactly as the
// installer takes them at start-up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/gbk_texts.h"
#include "fuzz/sealed_input.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"

namespace {

bool Inside(zipsetup::ByteSpan part, const std::uint8_t* data, std::size_t size) {
    return part.size == 0 || (part.data >= data && part.data + part.size <= data + size);
}

bool IsDigestText(const zipsetup::Text& digest) {
    if (digest.size() != zipsetup::kIntegrityDigestSize) return false;
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    // The last six digits repeat digits 43 to 48.
    return digest.compare(48, 6, digest, 42, 6) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
    const std::vector<std::uint8_t> copy =
        zipsetup::fuzz::FuzzedWithDigest(zipsetup::ByteSpan(input, inputSize), zipsetup::texts::kMarkerInstallDataStart,
                                         zipsetup::texts::kMarkerInstallDataEnd, zipsetup::BuiltInIntegritySalt());
    const std::uint8_t* data = copy.data();
    const std::size_t size = copy.size();
    const zipsetup::ByteSpan package(data, size);

    const zipsetup::PackageEvaluation evaluation =
        zipsetup::EvaluateSetupPackage(package, zipsetup::BuiltInIntegritySalt());
    if (!Inside(evaluation.parts.installData, data, size)) __builtin_trap();
    if (!IsDigestText(evaluation.computedDigest)) __builtin_trap();
    if (evaluation.computedDigest != zipsetup::ComputeIntegrityDigest(evaluation.parts.installData))
        __builtin_trap();
    const bool digestMatches = evaluation.computedDigest == evaluation.parts.storedDigest;
    switch (evaluation.verdict) {
        case zipsetup::PackageVerdict::DigestMismatch:
            if (digestMatches) __builtin_trap();
            break;
        case zipsetup::PackageVerdict::ArchiveMissing:
            if (!digestMatches || !evaluation.fields.archive.empty()) __builtin_trap();
            break;
        case zipsetup::PackageVerdict::Accepted: {
            if (!digestMatches) __builtin_trap();
            const zipsetup::PackageFields& f = evaluation.fields;
            if (f.archive.empty() || !Inside(f.archive, data, size) || !Inside(f.iconBytes, data, size) ||
                !Inside(f.coverBytes, data, size))
                __builtin_trap();
            // Defaults make the four title and text fields never empty.
            if (f.licenseTitle.empty() || f.licenseText.empty() || f.setupTitle.empty() ||
                f.setupText.empty())
                __builtin_trap();
            break;
        }
    }
    // The fields read the same way from any install data, accepted or not.
    const zipsetup::PackageFields fields = zipsetup::ReadPackageFields(evaluation.parts.installData);
    if (!Inside(fields.archive, data, size)) __builtin_trap();
    // The one pass over the whole package finds each field where the search
    // of the install data alone does.
    const zipsetup::PackageLayout layout = zipsetup::FindPackageLayout(package);
    for (const auto& entry : zipsetup::PackageFieldTable()) {
        const zipsetup::ByteSpan raw = zipsetup::FindPackageField(evaluation.parts.installData, entry.field);
        if (!Inside(raw, data, size)) __builtin_trap();
        const zipsetup::ByteSpan found = layout.fields[static_cast<int>(entry.field)];
        if (found.data != raw.data || found.size != raw.size) __builtin_trap();
    }
    return 0;
}
