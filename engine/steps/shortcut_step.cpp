// The desktop shortcut. One that cannot be made is logged and left out of
// the record; the installation stands without it. One already there under
// the same name (the earlier version's) goes aside first.
#include "common/gbk_texts.h"
#include "engine/finish_installation.h"
#include "engine/shown_path.h"
#include "engine/steps/replace_file.h"
#include "engine/steps/steps.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

class ShortcutStep : public InstallStep {
public:
    RunOutcome Do(StepContext& context) override {
        const InstallPlan& plan = context.plan;
        const InstallEvents& events = context.events;
        // Where the uninstaller would have come: the name cannot be a folder's.
        if (plan.uninstallNameUnusable) ReportLog(events, texts::kLogUninstallNameUnusable);
        if (!plan.shortcutWanted) {
            ReportLog(events, texts::kLogNoShortcut);
            return RunOutcome::Completed;
        }
        const Text target = PlannedShortcutTarget(plan, context.state.package.runAfterInstall);
        if (target.empty()) {
            ReportLog(events, texts::kLogNoProgramForShortcut);
            return RunOutcome::Completed;
        }
        ReportLog(events, texts::kLogCreatingShortcut);
        // The desktop may lie on another volume than the installation: an
        // earlier shortcut that cannot move aside stays as it is.
        const bool made = !plan.shortcutFile.empty() && ClearForNewFile(context.journal, plan.shortcutFile) &&
                          CreateShortcut(plan.shortcutFile, target, plan.shortcutDescription) == 1 &&
                          platform::FileExists(plan.shortcutFile);
        if (made) {
            context.report.shortcutFile = plan.shortcutFile;
            context.report.shortcutTarget = target;
        } else {
            ReportLog(events, texts::kLogShortcutNotMade + ShownPath(plan.shortcutFile));
        }
        return RunOutcome::Completed;
    }
};

}  // namespace

std::unique_ptr<InstallStep> MakeShortcutStep() { return std::make_unique<ShortcutStep>(); }

}  // namespace zipsetup
