#include "engine/install_sequence.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/gbk_texts.h"
#include "engine/closing_programs.h"
#include "engine/link_check.h"
#include "engine/open_web_page.h"
#include "engine/shown_path.h"
#include "engine/steps/change_journal.h"
#include "engine/steps/steps.h"
#include "engine/uninstall_entry.h"
#include "engine/uninstall_registration.h"
#include "engine/wait_after_ending_processes.h"
#include "platform/codepage.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

const RegistryUndo kEntryUndo = {&DeleteEntryKeyAt, &RestoreEntryValue};

std::vector<std::unique_ptr<InstallStep>> StepsOf(const InstallPlan& plan) {
    std::vector<std::unique_ptr<InstallStep>> steps;
    steps.push_back(MakeDirectoryStep());
    steps.push_back(MakeArchiveStep());
    steps.push_back(MakeExtractStep());
    if (plan.registersUninstall) {
        steps.push_back(MakeUninstallerStep());
        steps.push_back(MakeEntryStep());
    }
    steps.push_back(MakeShortcutStep());
    steps.push_back(MakeStartMenuStep());
    if (plan.registersUninstall) steps.push_back(MakeRecordStep());
    return steps;
}

// What the log adds after a failure: the advice that fits it.
// A link on the paths, or a path that cannot be named, is refused whoever
// runs: rights would not help.
void LogFailureTail(RunOutcome outcome, const InstallPlan& plan, const PackageFields& package,
                    const InstallEvents& events, bool rightsWouldNotHelp = false) {
    if (outcome == RunOutcome::Cancelled) return;
    const bool rightsMayHelp =
        outcome != RunOutcome::PackageRefused && outcome != RunOutcome::FilesInUse && !rightsWouldNotHelp;
    if (rightsMayHelp) {
        ReportLog(events, texts::kLogTailNoRights);
        ReportLog(events, texts::kLogTailRunAsAdmin + package.errorPageUrl);
    }
    if (!plan.unattended || outcome == RunOutcome::FilesInUse) ReportLog(events, texts::kLogTailCancel);
    if (plan.opensErrorPage && outcome != RunOutcome::FilesInUse) OpenWebPage(package.errorPageUrl);
}

void LogNotRestored(const std::vector<Text>& paths, const InstallEvents& events) {
    ReportLog(events, texts::kLogNotRestored);
    for (const Text& path : paths) ReportLog(events, path);
}

// An earlier run cut off in the middle is undone before anything else (or
// finished, when it was already keeping its changes). False when that
// cannot be done: nothing more is changed then. `recorded` is the record
// there now; `changed` says whether the recovery changed anything (the
// record included).
bool RecoverEarlierRun(const InstallPlan& plan, const std::optional<UninstallRecord>& recorded,
                       const InstallEvents& events, bool* changed) {
    *changed = false;
    std::vector<Text> notRestored;
    // The shortcuts this run would make, and those the installation there
    // recorded.
    JournalBounds bounds{plan.installDir, plan.softwareName, EntryKeyPath(plan.softwareName), {}};
    for (const Text* shortcut : {&plan.shortcutFile, &plan.startMenuFile, &plan.startMenuFallbackFile,
                                 recorded ? &recorded->shortcutFile : nullptr,
                                 recorded ? &recorded->startMenuFile : nullptr})
        if (shortcut && !shortcut->empty()) bounds.shortcutFiles.push_back(*shortcut);
    switch (RecoverInterruptedRun(plan.backupFolder, bounds, kEntryUndo, &notRestored)) {
    case Recovery::None:
        return true;
    case Recovery::UndoneAll:
        ReportLog(events, texts::kLogEarlierRunUndone);
        *changed = true;
        return true;
    case Recovery::Completed:
        ReportLog(events, texts::kLogEarlierRunCompleted);
        *changed = true;
        return true;
    case Recovery::Failed:
        break;
    }
    ReportLog(events, texts::kLogEarlierRunNotUndone + plan.backupFolder);
    if (!notRestored.empty()) LogNotRestored(notRestored, events);
    return false;
}

}  // namespace

RunOutcome RunInstallation(InstallerState& state, const InstallPlan& plan, const InstallEvents& events) {
    const PackageFields& package = state.package;
    ReportLog(events, texts::kLogPreparing);
    state.installDir = plan.installDir;
    state.installSucceeded = 0;
    // A folder whose name the system gave or the user typed with a
    // character GBK cannot hold: refused by name before anything (no
    // program is closed), rather than written under another name or
    // advised to need rights.
    if (HoldsUnrepresentable(plan.installDir)) {
        ReportLog(events, texts::kLogPathNotRepresentable + ShownPath(plan.installDir));
        LogFailureTail(RunOutcome::Failed, plan, package, events, true);
        return RunOutcome::Failed;
    }
    // Before the first change, the earlier run's undo included: nothing is
    // written through a link somebody else may have put there.
    // The record read once; again only when recovering an earlier run changed it.
    std::optional<UninstallRecord> recorded = EarlierRecord(plan.installDir, plan.softwareName);
    const Text link = FirstLinkOnInstallation(plan, recorded);
    if (!link.empty()) {
        ReportLog(events, texts::kLogLinkOnPath + link);
        LogFailureTail(RunOutcome::Failed, plan, package, events, true);
        return RunOutcome::Failed;
    }
    // Asked about first in an interactive run; cancelled there, nothing is
    // ended or written.
    std::vector<platform::ProcessEntry> ended;
    if (!CloseListedPrograms(package.processesToEnd, state.ownProcessId, plan.asksBeforeClosingPrograms, events,
                             &ended))
        return RunOutcome::Cancelled;
    WaitAfterEndingProcesses(ended, plan.unattended);

    bool recovered = false;
    if (!RecoverEarlierRun(plan, recorded, events, &recovered)) {
        LogFailureTail(RunOutcome::Failed, plan, package, events);
        return RunOutcome::Failed;
    }
    if (recovered) recorded = EarlierRecord(plan.installDir, plan.softwareName);
    InstallReport report;
    report.earlier = std::move(recorded);
    ChangeJournal journal;
    StepContext context{plan, state, events, journal, report};
    RunOutcome outcome = RunOutcome::Completed;
    for (const std::unique_ptr<InstallStep>& step : StepsOf(plan)) {
        outcome = ReportCancelled(events) ? RunOutcome::Cancelled : step->Do(context);
        if (outcome != RunOutcome::Completed) break;
    }
    if (outcome == RunOutcome::Completed) {
        journal.Commit();
        state.installSucceeded = 1;
        return outcome;
    }
    state.installSucceeded = 0;
    if (outcome == RunOutcome::Cancelled) ReportLog(events, texts::kLogCancelled);
    if (journal.IsOpen()) {
        const std::vector<Text> notRestored = journal.Undo(kEntryUndo);
        if (notRestored.empty()) {
            ReportLog(events, texts::kLogRestored);
        } else {
            LogNotRestored(notRestored, events);
        }
    }
    LogFailureTail(outcome, plan, package, events, report.linkFound);
    return outcome;
}

}  // namespace zipsetup
