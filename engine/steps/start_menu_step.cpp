// The Start menu entry: a shortcut straight in the Programs folder, to the
// same program as the desktop shortcut, carrying the software's
// AppUserModelID. Like the desktop shortcut, one that cannot be made is
// logged and left out of the record; one already there under the same name
// (the earlier version's) goes aside first, so the undo puts it back. A run
// that makes none keeps the earlier installation's entry in the record.
#include "common/gbk_texts.h"
#include "common/text.h"
#include "engine/finish_installation.h"
#include "engine/steps/replace_file.h"
#include "engine/steps/steps.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

bool MakeEntry(ChangeJournal& journal, const Text& file, const Text& target, const InstallPlan& plan) {
    return !file.empty() && ClearForNewFile(journal, file) &&
           platform::CreateShellLink(file, target, plan.shortcutDescription, plan.appUserModelId) == 1 &&
           platform::FileExists(file);
}

// The earlier installation's entry, when this run makes none: while it
// still points where it did, the record keeps it, so that the uninstaller
// still removes it.
void KeepEarlierEntry(StepContext& context) {
    const std::optional<UninstallRecord>& earlier = context.report.earlier;
    if (!earlier || earlier->startMenuFile.empty() || !platform::FileExists(earlier->startMenuFile) ||
        !SameWindowsPath(platform::ShellLinkTarget(earlier->startMenuFile), earlier->startMenuTarget))
        return;
    context.report.startMenuFile = earlier->startMenuFile;
    context.report.startMenuTarget = earlier->startMenuTarget;
}

class StartMenuStep : public InstallStep {
public:
    RunOutcome Do(StepContext& context) override {
        RunOutcome outcome = MakeStartMenuEntry(context);
        if (context.report.startMenuFile.empty()) KeepEarlierEntry(context);
        return outcome;
    }

private:
    static RunOutcome MakeStartMenuEntry(StepContext& context) {
        const InstallPlan& plan = context.plan;
        const InstallEvents& events = context.events;
        if (!plan.startMenuWanted) {
            if (plan.startMenuAsked) ReportLog(events, texts::kLogNoStartMenu);
            return RunOutcome::Completed;
        }
        const Text target = PlannedShortcutTarget(plan, context.state.package.runAfterInstall);
        if (target.empty()) {
            ReportLog(events, texts::kLogNoProgramForShortcut);
            return RunOutcome::Completed;
        }
        ReportLog(events, texts::kLogCreatingStartMenu);
        // Every user's folder needs an administrator's rights: without them
        // the entry goes into the user's own menu.
        Text file = plan.startMenuFile;
        if (!MakeEntry(context.journal, file, target, plan)) {
            file = plan.startMenuFallbackFile;
            if (!MakeEntry(context.journal, file, target, plan)) {
                ReportLog(events, texts::kLogStartMenuNotMade + plan.startMenuFile);
                return RunOutcome::Completed;
            }
        }
        context.report.startMenuFile = file;
        context.report.startMenuTarget = target;
        return RunOutcome::Completed;
    }
};

}  // namespace

std::unique_ptr<InstallStep> MakeStartMenuStep() { return std::make_unique<StartMenuStep>(); }

}  // namespace zipsetup
