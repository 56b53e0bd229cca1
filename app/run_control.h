// How this run goes and how it ends: the mode the switches chose, the
// directory they gave, the outcome noted so far, and the exit code that
// reports it. An interactive run ends with 0 on every orderly way out; a
// /S or /P run with the code of its outcome (common/run_outcome.h).
#pragma once

#include "app/installer_switches.h"
#include "common/bytes.h"
#include "common/run_outcome.h"

namespace zipsetup {

// Reads the switches and acts on those that end the run at once: /? shows
// the help box and ends with 0; a log file is opened; an invalid parameter
// (a /LOG= file that cannot be created among them) ends the run, with a box
// only in an interactive run. Returns when the run goes on.
void StartRun(const Text& commandLine);

RunMode CurrentRunMode();
bool IsUnattended();  // /S or /P
// The /D= directory, when one was given.
bool DirectoryGiven();
const Text& GivenDirectory();
// No /NOSHORTCUT.
bool ShortcutWanted();
// No /NOSTARTMENU.
bool StartMenuWanted();

// Takes this software's run lock (engine/run_lock.h) for the rest of the
// process; when another run holds it, ends with AlreadyRunning (1618 in an
// unattended run) having written nothing, after a box in an interactive
// run.
void HoldRunLockOrEnd(const Text& softwareName, bool userScope);

// Notes how the run ends (with a detail such as a refusal's text). A
// failure already noted is kept when the user then cancels.
void NoteOutcome(RunOutcome outcome, const Text& detail = Text());
RunOutcome NotedOutcome();
// The exit code of this run as noted so far: 0 in an interactive run.
int RunExitCode();
// Notes the outcome and ends the process with RunExitCode().
[[noreturn]] void EndRun(RunOutcome outcome, const Text& detail = Text());

// The log file's last line: the outcome, its detail and the exit code; then
// the file is closed. Nothing without a log file.
void FinishRunLog(int exitCode);

// The outcome as the log and the help box name it.
Text OutcomeText(RunOutcome outcome);

// Back to a run with no arguments (a simulated installer runs again).
void ResetRunControl();

}  // namespace zipsetup
