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
    // A failure opens the error web page; an unattended run opens none.
    bool opensErrorPage = true;
    // The finishing step starts the installed program; an unattended run
    // does not (no one is at the PC, and it may run as another account).
    bool startsProgram = true;
    // The finishing step creates the desktop shortcut (not with /NOSHORTCUT).
    bool createsShortcut = true;
    // Files the installation would replace are in use: asks whether to try
    // again (the text names them and the programs holding them). Null: an
    // unattended run, which gives up at once.
    bool (*retryFilesInUse)(void* context, const Text& question) = nullptr;
    // An unattended run (/S, /P): its log names each process ended and
    // leaves out the advice to click [取消], which no one does there.
    bool unattended = false;
};

inline void ReportLog(const InstallEvents& events, const Text& line) {
    if (events.log) events.log(events.context, line);
}

inline void ReportHideWindow(const InstallEvents& events) {
    if (events.hideWindow) events.hideWindow(events.context);
}

// False without an asker: give up at once.
inline bool AskRetryFilesInUse(const InstallEvents& events, const Text& question) {
    return events.retryFilesInUse && events.retryFilesInUse(events.context, question);
}

}  // namespace zipsetup
