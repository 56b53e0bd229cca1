// Installations run the way the installer runs them: planned from the
// package and the path the user gave, then the steps; for tests that drive
// the engine without the whole start-up.
#pragma once

#include "common/run_outcome.h"
#include "engine/finish_installation.h"
#include "engine/install_plan.h"
#include "engine/install_sequence.h"
#include "engine/steps/change_journal.h"
#include "engine/steps/steps.h"
#include "engine/uninstall_entry.h"
#include "engine/uninstall_registration.h"

namespace zipsetup::testing {

inline RunOutcome InstallAt(InstallerState& state, const Text& path, const InstallEvents& events,
                            RunChoices choices = RunChoices{}) {
    return RunInstallation(state, PlanInstallation(state.package, path, choices), events);
}

// The end of an installation into state.installDir: the shortcut step,
// then the finishing step.
inline void FinishAt(InstallerState& state, const InstallEvents& events, RunChoices choices = RunChoices{}) {
    const InstallPlan plan = PlanInstallation(state.package, state.installDir, choices);
    ChangeJournal journal;
    InstallReport report;
    StepContext context{plan, state, events, journal, report};
    if (journal.Open(plan.backupFolder) && MakeShortcutStep()->Do(context) == RunOutcome::Completed) journal.Commit();
    FinishInstallation(state, plan, events);
}

// The uninstaller, entry, shortcut (when `shortcutFile` is given) and record
// steps alone, for files a test laid out as if extracted: committed when
// they all went through, else undone.
inline RunOutcome RegisterAt(InstallerState& state, const Text& shortcutFile, const Text& shortcutTarget,
                             const InstallEvents& events) {
    InstallPlan plan = PlanInstallation(state.package, state.installDir, RunChoices{});
    if (!plan.registersUninstall) return RunOutcome::Completed;
    plan.shortcutFile = shortcutFile;
    plan.shortcutTarget = shortcutTarget;
    plan.shortcutRunsProgram = false;
    ChangeJournal journal;
    if (!journal.Open(plan.backupFolder)) return RunOutcome::NotWritten;
    InstallReport report;
    report.earlier = EarlierRecord(plan.installDir, plan.softwareName);
    StepContext context{plan, state, events, journal, report};
    std::vector<std::unique_ptr<InstallStep>> steps;
    steps.push_back(MakeUninstallerStep());
    steps.push_back(MakeEntryStep());
    if (!shortcutFile.empty()) steps.push_back(MakeShortcutStep());
    steps.push_back(MakeRecordStep());
    for (const auto& step : steps) {
        const RunOutcome outcome = step->Do(context);
        if (outcome != RunOutcome::Completed) {
            journal.Undo(RegistryUndo{&DeleteEntryKeyAt, &RestoreEntryValue});
            return outcome;
        }
    }
    journal.Commit();
    return RunOutcome::Completed;
}

}  // namespace zipsetup::testing
