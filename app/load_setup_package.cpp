#include "app/load_setup_package.h"

#include "app/installer_state.h"
#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "platform/platform.h"

namespace zipsetup {

void ReportBrokenPackage(const Text& message) {
    platform::ShowMessageBox(message, texts::kBrokenPackageTitle, kBrokenPackageBoxStyle);
    ExitInstaller(0);
}

void LoadSetupPackage() {
    PackageEvaluation evaluation = EvaluateSetupPackage(platform::EmbeddedPackage(), BuiltInIntegritySalt());
    if (evaluation.verdict != PackageVerdict::Accepted)
        ReportBrokenPackage(
            BrokenPackageMessage(evaluation.verdict, ExecutableFileName(), evaluation.computedDigest));
    installerState.package = std::move(evaluation.fields);
}

}  // namespace zipsetup
