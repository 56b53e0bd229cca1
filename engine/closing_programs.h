// Closing the programs the package lists before files are written: a
// program with unsaved work is asked, as Windows asks at a shutdown, before
// anything is ended by force; and in an interactive run the person at the
// PC is asked first.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "engine/install_events.h"
#include "platform/platform.h"

namespace zipsetup {

// How long the programs asked to close get before what is left is ended.
constexpr int kCloseProgramsWaitMs = 10000;

// A listed program that is running, with the titles of its windows.
struct RunningProgram {
    platform::ProcessEntry process;
    std::vector<Text> windowTitles;
};

// The listed programs running now (never the installer itself).
std::vector<RunningProgram> RunningListedPrograms(const Text& list, std::uint32_t ownProcessId);

// The question of an interactive run: each program (up to ten, then "……")
// as "name (PID n)" with its window titles, then what the three buttons do.
Text CloseProgramsQuestion(const std::vector<RunningProgram>& programs);

// Ends the listed programs before the installation writes anything, the
// log naming each one and how it ended:
// - While one runs and `asks` (an interactive run), the question through
//   `events`: try again looks anew; cancel ends nothing, logs why and
//   returns false; continue goes on. Without `asks` (/S, /P) it goes on
//   at once.
// - Each running one with a window is asked to close (WM_CLOSE to its
//   windows); up to kCloseProgramsWaitMs pass for them, the window kept
//   answering. Those that closed are logged as closed.
// - What is left is ended as before (EndListedProcesses), a program that
//   was asked and did not close logged as such, one that could not be
//   ended as well.
// True when the installation goes on; `ended` (when given) gets the
// processes ended by force, which may take a moment more to exit.
bool CloseListedPrograms(const Text& list, std::uint32_t ownProcessId, bool asks, const InstallEvents& events,
                         std::vector<platform::ProcessEntry>* ended = nullptr);

}  // namespace zipsetup
