/*
 * Evaluates the package embedded in the program and hands its fields to the global installerState,
 * or reports a package that is not accepted and exits.
 */
#include "package/load_setup_package.h"

#include "app/installer_state.h"
#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "platform/platform.h"

namespace zipsetup {

// LoadSetupPackage has no return after calling this, so it relies on ExitInstaller not coming
// back; otherwise it would store the fields of a refused package.
void ReportBrokenPackage(const Text& message) {
    platform::ShowMessageBox(message, texts::kBrokenPackageTitle, kBrokenPackageBoxStyle);
    ExitInstaller(0);
}

void LoadSetupPackage() {
    PackageEvaluation evaluation = EvaluateSetupPackage(platform::EmbeddedPackage(), BuiltInIntegritySalt());
    if (evaluation.verdict != PackageVerdict::Accepted)
        ReportBrokenPackage(
            BrokenPackageMessage(evaluation.verdict, ExecutableFileName(), evaluation.computedDigest));
    PackageFields& fields = evaluation.fields;
    InstallerState& s = installerState;
    s.packageBytes = fields.archive;
    // The evaluation is local and ends with this function, so its texts are moved out and must not
    // be read from it afterwards.
    s.licenseTitle = std::move(fields.licenseTitle);
    s.licenseText = std::move(fields.licenseText);
    s.setupTitle = std::move(fields.setupTitle);
    s.setupText = std::move(fields.setupText);
    s.iconBytes = fields.iconBytes;
    s.coverBytes = fields.coverBytes;
    s.runAfterInstall = std::move(fields.runAfterInstall);
    s.processesToEnd = std::move(fields.processesToEnd);
    s.shortcutSpec = std::move(fields.shortcutSpec);
    s.softwareName = std::move(fields.softwareName);
    s.errorPageUrl = std::move(fields.errorPageUrl);
}

}  // namespace zipsetup
