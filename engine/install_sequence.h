// The install sequence started by the install button, its progress log, the
// responsive wait and the opening of web pages.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// Logs, ends the listed processes, waits 3000 ms, fixes installDir, then
// writes, extracts and deletes the temporary archive; leaves the outcome in
// installSucceeded (1 only on success). Failures are explained in the log
// and the error web page is opened.
void RunInstallation(const Text& pathText);

// Appends `line` and the entry terminator to the content box in one go, then
// waits 10 ms so the entry is seen.
void AppendLog(const Text& line);

// Returns once `milliseconds` have passed, dispatching the window messages
// that arrive meanwhile. Never sleeps.
void DelayWithMessages(int milliseconds);

// Dispatches the messages already waiting, then returns.
void ProcessPendingMessages();

// Sets the hyperlink control's address to `url` and opens it with the shell;
// when that fails, with the registered web browser. Reports nothing.
void OpenWebPage(const Text& url);

}  // namespace zipsetup
