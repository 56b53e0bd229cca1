#include "app/load_setup_package.h"

#include "app/installer_state.h"
#include "app/run_control.h"
#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "platform/platform.h"

namespace zipsetup {

void ReportBrokenPackage(const Text& message) {
    // No one may be there to close a box in a /S or /P run: the refusal
    // goes to the log and the exit code.
    if (!IsUnattended()) platform::ShowMessageBox(message, texts::kBrokenPackageTitle, kBrokenPackageBoxStyle);
    EndRun(RunOutcome::PackageRefused, message);
}

void LoadSetupPackage(InstallerState& state) {
    PackageEvaluation evaluation = EvaluateSetupPackage(platform::EmbeddedPackage(), BuiltInIntegritySalt());
    if (evaluation.verdict != PackageVerdict::Accepted)
        ReportBrokenPackage(
            BrokenPackageMessage(evaluation.verdict, ExecutableFileName(), evaluation.computedDigest));
    state.package = std::move(evaluation.fields);
}

}  // namespace zipsetup
