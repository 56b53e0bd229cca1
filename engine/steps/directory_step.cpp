// The installation directory and its missing parents, then the run's
// backup folder and journal inside it. The folders are made before the
// journal can exist, so they are noted in it first and undone last.
#include "common/gbk_texts.h"
#include "engine/directories.h"
#include "engine/steps/step_logging.h"
#include "engine/steps/steps.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

class DirectoryStep : public InstallStep {
public:
    RunOutcome Do(StepContext& context) override {
        const InstallPlan& plan = context.plan;
        std::vector<Text> made;
        // A folder that is not there yet is made (a package manager passes
        // its location as given); one that cannot be made fails the run.
        const bool folders = CreateDirectoryLevels(plan.installDir, &made);
        const bool journal = folders && context.journal.Open(plan.backupFolder);
        if (journal) {
            for (const Text& level : made)
                if (!context.journal.NoteFolderMade(level)) return RunOutcome::NotWritten;  // the journal undoes
            return RunOutcome::Completed;
        }
        for (auto level = made.rbegin(); level != made.rend(); ++level) platform::RemoveDirectory(*level);
        ReportLog(context.events, texts::kLogArchiveWriteFailed);
        if (folders) ReportLog(context.events, texts::kLogBackupFolderNotMade + plan.backupFolder);
        return DiskWasFull() ? RunOutcome::DiskFull : RunOutcome::NotWritten;
    }
};

}  // namespace

std::unique_ptr<InstallStep> MakeDirectoryStep() { return std::make_unique<DirectoryStep>(); }

}  // namespace zipsetup
