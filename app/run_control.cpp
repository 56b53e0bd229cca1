#include "app/run_control.h"

#include <string>

#include "app/installer_state.h"
#include "app/run_log.h"
#include "common/gbk_texts.h"
#include "engine/run_lock.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

struct RunControl {
    InstallerSwitches switches;
    // A run that ends before anything happened was cancelled.
    RunOutcome outcome = RunOutcome::Cancelled;
    Text detail;
};

RunControl& Control() {
    static RunControl control;
    return control;
}

struct OutcomeName {
    RunOutcome outcome;
    const char* text;
};
constexpr OutcomeName kOutcomeNames[] = {
    {RunOutcome::Completed, texts::kOutcomeCompleted},
    {RunOutcome::PackageRefused, texts::kOutcomePackageRefused},
    {RunOutcome::InvalidParameter, texts::kOutcomeInvalidParameter},
    {RunOutcome::NotWritten, texts::kOutcomeNotWritten},
    {RunOutcome::DiskFull, texts::kOutcomeDiskFull},
    {RunOutcome::Failed, texts::kOutcomeFailed},
    {RunOutcome::Cancelled, texts::kOutcomeCancelled},
    {RunOutcome::AlreadyRunning, texts::kOutcomeAlreadyRunning},
    {RunOutcome::PlatformUnsupported, texts::kOutcomePlatformUnsupported},
    {RunOutcome::FilesInUse, texts::kOutcomeFilesInUse},
    {RunOutcome::Fatal, texts::kOutcomeFatal},
};

// The failures that a later Cancelled must not hide in NoteOutcome.
bool IsInstallFailure(RunOutcome outcome) {
    return outcome == RunOutcome::NotWritten || outcome == RunOutcome::DiskFull ||
           outcome == RunOutcome::Failed;
}

// MB_OK | MB_ICONINFORMATION and MB_OK | MB_ICONERROR, both task-modal.
constexpr unsigned kHelpBoxStyle = 0x2040;
constexpr unsigned kInvalidParameterBoxStyle = 0x2010;
constexpr unsigned kRunLockBoxStyle = 0x2030;  // task-modal, warning

}  // namespace

// Empty for an outcome without a row in kOutcomeNames, so a new outcome needs one there to be
// named in the log and the help.
Text OutcomeText(RunOutcome outcome) {
    for (const OutcomeName& row : kOutcomeNames)
        if (row.outcome == outcome) return row.text;
    return Text();
}

void StartRun(const Text& commandLine) {
    RunControl& control = Control();
    control = RunControl();
    control.switches = ReadInstallerSwitches(commandLine);
    // A reference, not a copy: the change to Silent for SYSTEM below is seen by the later mode
    // test, which then shows no box.
    const InstallerSwitches& switches = control.switches;
    // Handled before the log is opened, so /? together with /LOG= creates no file.
    if (switches.help) {
        platform::ShowMessageBox(SwitchesHelpText(), texts::kHelpTitle, kHelpBoxStyle);
        ExitInstaller(0);
    }
    Text invalid = switches.invalidArgument;
    // Opened before an invalid argument is acted on, so that the refusal reaches the log. A
    // failure here replaces an argument already found invalid.
    if (!switches.logFile.empty() && !OpenRunLog(switches.logFile)) {
        invalid = "/LOG=" + switches.logFile;
    }
    // As SYSTEM (a deployment tool) nobody can see a window or answer a
    // box: a run without /S or /P goes as /S.
    if (platform::RunsAsLocalSystem()) {
        WriteRunLogLine(texts::kLogRunningAsSystem);
        if (control.switches.mode == RunMode::Interactive) control.switches.mode = RunMode::Silent;
    }
    if (invalid.empty()) return;
    if (switches.mode == RunMode::Interactive) {
        platform::ShowMessageBox(texts::kOutcomeInvalidParameter + invalid + "\r\n\r\n" + SwitchesHelpText(),
                                 texts::kInvalidParameterTitle, kInvalidParameterBoxStyle);
    }
    EndRun(RunOutcome::InvalidParameter, invalid);
}

RunMode CurrentRunMode() { return Control().switches.mode; }
bool IsUnattended() { return CurrentRunMode() != RunMode::Interactive; }
bool DirectoryGiven() { return Control().switches.directoryGiven; }
bool ShortcutWanted() { return !Control().switches.noShortcut; }
bool StartMenuWanted() { return !Control().switches.noStartMenu; }

void HoldRunLockOrEnd(const Text& softwareName, bool userScope) {
    if (platform::AcquireRunLock(RunLockName(softwareName, userScope))) return;
    if (CurrentRunMode() == RunMode::Interactive)
        platform::ShowMessageBox(texts::kAlreadyRunning, softwareName, kRunLockBoxStyle);
    EndRun(RunOutcome::AlreadyRunning);
}
const Text& GivenDirectory() { return Control().switches.directory; }

void NoteOutcome(RunOutcome outcome, const Text& detail) {
    RunControl& control = Control();
    // DiskFull followed by Cancelled stays DiskFull, detail included; DiskFull followed by
    // Completed becomes Completed.
    if (outcome == RunOutcome::Cancelled && IsInstallFailure(control.outcome)) return;
    control.outcome = outcome;
    control.detail = detail;
}

RunOutcome NotedOutcome() { return Control().outcome; }

int RunExitCode() { return IsUnattended() ? ExitCodeOf(Control().outcome) : 0; }

void EndRun(RunOutcome outcome, const Text& detail) {
    // Noted first, because RunExitCode and the closing log line both read the record. If an
    // earlier failure is kept over a Cancelled passed here, an unattended run exits with the
    // failure's code.
    NoteOutcome(outcome, detail);
    ExitInstaller(RunExitCode());
}

void FinishRunLog(int exitCode) {
    if (!RunLogOpen()) return;
    const RunControl& control = Control();
    WriteRunLogLine(OutcomeText(control.outcome) + control.detail + texts::kOutcomeExitCode +
                    std::to_string(exitCode));
    // With the log closed, a second call returns at the top and adds no second closing line.
    CloseRunLog();
}

void ResetRunControl() {
    // Closed directly, so no outcome line is written for the run being discarded.
    CloseRunLog();
    Control() = RunControl();
}

}  // namespace zipsetup
