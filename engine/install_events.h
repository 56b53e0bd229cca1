// What an installation reports while it runs, to whoever started it. The
// installer window shows the log in its content box, moves its progress bar
// and hides itself (app/window_handlers.h); a test simply records the
// reports. Every report gets `context` back, so a receiver finds its own
// state there; a report left null is dropped.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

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

// False without an asker: give up at once.
inline bool AskRetryFilesInUse(const InstallEvents& events, const Text& question) {
    return events.retryFilesInUse && events.retryFilesInUse(events.context, question);
}

}  // namespace zipsetup
