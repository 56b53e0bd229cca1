// What an installation reports while it runs, to whoever started it. The
// installer window shows the log in its content box, moves its progress bar
// and hides itself (app/window_handlers.h); a test simply records the
// reports. Every report gets `context` back, so a receiver finds its own
// state there; a report left null is dropped.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

// The answer to the question about listed programs that are running.
enum class ProgramsAnswer {
    TryAgain,  // the user closed them: look again ("重试")
    Continue,  // the installer closes them ("继续")
    Cancel,    // no installation ("取消")
};

struct InstallEvents {
    void* context = nullptr;  // handed back to every report
    void (*log)(void* context, const Text& line) = nullptr;  // one log entry, without its terminator
    void (*progress)(void* context, int percent) = nullptr;  // extraction progress, from inside the extraction
    void (*hideWindow)(void* context) = nullptr;             // the finishing step hides the window
    // Files the installation would replace are in use: asks whether to try
    // again (the text names them and the programs holding them). Null: an
    // unattended run, which gives up at once.
    bool (*retryFilesInUse)(void* context, const Text& question) = nullptr;
    // Asked between steps and before each file: true when the user has
    // cancelled, and the run undoes what it did. The window answers it
    // after handling the messages waiting, so a click is seen at once.
    bool (*cancelled)(void* context) = nullptr;
    // Programs the package lists are running: asks what to do (the text
    // names them and their windows). Used only where the plan asks.
    ProgramsAnswer (*askClosePrograms)(void* context, const Text& question) = nullptr;
    // The installed program was not started after an installation that was
    // to start it; `reason` is the log's line that says why.
    void (*programNotStarted)(void* context, const Text& reason) = nullptr;
};

inline void ReportLog(const InstallEvents& events, const Text& line) {
    if (events.log) events.log(events.context, line);
}

inline void ReportHideWindow(const InstallEvents& events) {
    if (events.hideWindow) events.hideWindow(events.context);
}

inline bool ReportCancelled(const InstallEvents& events) {
    return events.cancelled && events.cancelled(events.context);
}

// Continue without an asker: the programs are closed unasked.
inline ProgramsAnswer AskClosePrograms(const InstallEvents& events, const Text& question) {
    return events.askClosePrograms ? events.askClosePrograms(events.context, question) : ProgramsAnswer::Continue;
}

inline void ReportProgramNotStarted(const InstallEvents& events, const Text& reason) {
    if (events.programNotStarted) events.programNotStarted(events.context, reason);
}

// False without an asker: give up at once.
inline bool AskRetryFilesInUse(const InstallEvents& events, const Text& question) {
    return events.retryFilesInUse && events.retryFilesInUse(events.context, question);
}

}  // namespace zipsetup
