// The temporary archive in the installation directory: the package's ZIP
// archive, or the solid stream decoded into one. It is deleted once the
// files are out, and by the undo in every other case.
#include "common/gbk_texts.h"
#include "engine/steps/replace_file.h"
#include "engine/steps/step_logging.h"
#include "engine/steps/steps.h"
#include "engine/write_archive.h"

namespace zipsetup {

namespace {

class ArchiveStep : public InstallStep {
public:
    RunOutcome Do(StepContext& context) override {
        const InstallEvents& events = context.events;
        platform::ClearLastFileError();
        // A file under the archive's name is a leftover of an earlier run:
        // it goes aside, and comes back if this run fails.
        if (!ClearForNewFile(context.journal, context.plan.archivePath)) {
            ReportLog(events, texts::kLogArchiveWriteFailed);
            return DiskWasFull() ? RunOutcome::DiskFull : RunOutcome::NotWritten;
        }
        bool partialDeleted = false;
        // A cancel is seen while a large archive is written, not only after.
        const WriteCancelCheck cancelled{
            [](const void* e) { return ReportCancelled(*static_cast<const InstallEvents*>(e)); }, &events};
        const ArchiveWrite written =
            WriteArchiveFile(context.plan.archivePath, context.state.package.archive, &partialDeleted, cancelled);
        if (written == ArchiveWrite::Written) {
            ReportLog(events, texts::kLogArchiveWritten);
            return RunOutcome::Completed;
        }
        if (written == ArchiveWrite::Cancelled) return RunOutcome::Cancelled;
        const bool diskFull = DiskWasFull();
        ReportLog(events, written == ArchiveWrite::StreamDamaged ? texts::kLogPackageDamaged
                                                                 : texts::kLogArchiveWriteFailed);
        if (partialDeleted) ReportLog(events, texts::kLogPartialArchiveDeleted);
        // No rights would not help a damaged package: only another copy of
        // the installer does.
        if (written == ArchiveWrite::StreamDamaged) return RunOutcome::PackageRefused;
        return diskFull ? RunOutcome::DiskFull : RunOutcome::NotWritten;
    }
};

}  // namespace

std::unique_ptr<InstallStep> MakeArchiveStep() { return std::make_unique<ArchiveStep>(); }

}  // namespace zipsetup
