// What an installation reports while it runs, to whoever started it. The
// installer window shows the log in its content box, moves its progress bar
// and hides itself (WindowInstallEvents, ui/window_handlers.h); a test can
// simply record the reports. A report left null is dropped.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

struct InstallEvents {
    void (*log)(const Text& line) = nullptr;  // one log entry, without its terminator
    void (*progress)(int percent) = nullptr;  // extraction progress, from inside the extraction
    void (*hideWindow)() = nullptr;           // the finishing step hides the window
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
    bool (*retryFilesInUse)(const Text& question) = nullptr;
    // An unattended run (/S, /P): its log names each process ended and
    // leaves out the advice to click [取消], which no one does there.
    bool unattended = false;
};

inline void ReportLog(const InstallEvents& events, const Text& line) {
    if (events.log) events.log(line);
}

}  // namespace zipsetup
