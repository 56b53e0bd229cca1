// The record beside the uninstaller, written last from what the steps
// report: what the uninstaller will remove is what this run did.
#include "common/gbk_texts.h"
#include "engine/steps/replace_file.h"
#include "engine/steps/step_logging.h"
#include "engine/steps/steps.h"
#include "engine/uninstall_registration.h"
#include "engine/write_file_bytes.h"
#include "package/integrity_digest.h"

namespace zipsetup {

namespace {

class RecordStep : public InstallStep {
public:
    RunOutcome Do(StepContext& context) override {
        const InstallPlan& plan = context.plan;
        const InstallReport& report = context.report;
        // The report's fields are filled by the shortcut, Start menu and entry steps, so those
        // must have run; a field left empty means nothing of that kind was made.
        UninstallRecord record = RecordOfInstallation(context.state, report.earlier, report.shortcutFile,
                                                      report.shortcutTarget, report.entryRoot);
        // May name the earlier installation's entry, which StartMenuStep keeps when this run makes
        // none.
        record.startMenuFile = report.startMenuFile;
        record.startMenuTarget = report.startMenuTarget;
        const Bytes bytes = AssembleUninstallRecord(record, BuiltInIntegritySalt());
        // Without this, a disk-full error left by an earlier step that went on regardless could be
        // taken for this write's.
        platform::ClearLastFileError();
        if (ClearForNewFile(context.journal, plan.recordPath) && WriteFileBytes(plan.recordPath, ByteSpan(bytes)) == 1)
            return RunOutcome::Completed;
        // Read before logging, since a file operation there could replace the last error.
        const bool diskFull = DiskWasFull();
        ReportLog(context.events, texts::kLogRecordFailed + plan.recordPath);
        return diskFull ? RunOutcome::DiskFull : RunOutcome::NotWritten;
    }
};

}  // namespace

std::unique_ptr<InstallStep> MakeRecordStep() { return std::make_unique<RecordStep>(); }

}  // namespace zipsetup
