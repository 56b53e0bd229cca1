// The uninstaller program in the software's folder, as the packer made it
// (a signature on it stays valid). The earlier version's goes aside; one
// that cannot be moved (held open) fails the run, which then leaves the
// earlier version whole and removable.
#include "common/gbk_texts.h"
#include "engine/steps/replace_file.h"
#include "engine/steps/step_logging.h"
#include "engine/steps/steps.h"
#include "engine/write_archive.h"

namespace zipsetup {

namespace {

class UninstallerStep : public InstallStep {
public:
    RunOutcome Do(StepContext& context) override {
        const InstallPlan& plan = context.plan;
        ReportLog(context.events, texts::kLogWritingUninstaller);
        platform::ClearLastFileError();
        const ByteSpan program = context.state.package.uninstaller;
        if (!program.empty() && EnsureFolder(context.journal, plan.softwareFolder) &&
            ClearForNewFile(context.journal, plan.uninstallerPath) &&
            WriteArchiveFile(plan.uninstallerPath, program) == ArchiveWrite::Written)
            return RunOutcome::Completed;
        const bool diskFull = DiskWasFull();
        ReportLog(context.events, texts::kLogUninstallerFailed + plan.uninstallerPath);
        return diskFull ? RunOutcome::DiskFull : program.empty() ? RunOutcome::PackageRefused : RunOutcome::NotWritten;
    }
};

}  // namespace

std::unique_ptr<InstallStep> MakeUninstallerStep() { return std::make_unique<UninstallerStep>(); }

}  // namespace zipsetup
