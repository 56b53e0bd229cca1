// zipsetup-sim: runs the installer's own code on the simulated platform,
// headless, with the user's actions given in advance.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_platform.h"
#include "platform/host/host_window.h"

namespace zipsetup::sim {

struct SimOptions {
    std::string root;          // folder standing for C:\ (empty: a new temporary one)
    bool keep = false;         // keep the temporary one after the run
    std::string registryFile;  // .reg file, or empty
    std::string processesFile; // "PID NAME" lines, or empty
    int windowsBits = 64;
    // The PC, when given (--machine): x86, x64 or ARM64 Windows; on ARM64,
    // whether it runs x64 code (--x64-emulation, yes by default).
    std::optional<host::Machine> machine;
    bool x64Emulation = true;
    std::string commandLine;   // the installer's arguments (UTF-8), as typed after its name
    bool elevated = false;     // the installer runs elevated
    bool localSystem = false;  // it runs as LocalSystem, as deployment tools run it
    std::vector<int> boxAnswers;  // buttons that close the message boxes (IDYES, IDNO, IDOK), in order
    std::optional<std::uint64_t> diskFree;  // bytes the installation may still write
    int dpi = 96;              // the display the window is made on
    // Ends the process abruptly after this many changes to the files.
    std::optional<std::uint64_t> crashAfterWrites;
    std::string installer;     // installer executable or raw setup package
    std::vector<host::UserAction> actions;
};

// Reads the command line; false with `error` set on a usage error.
bool ParseSimArguments(const std::vector<std::string>& arguments, SimOptions* options,
                       std::string* error);

// One event given on the command line; false when it is not one.
bool ParseSimEvent(const std::string& word, host::UserAction* action, std::string* error);

// Runs the installer once. Each event the platform shows is passed to
// `emitLine` as one JSON object; with a command line, at the end one "end"
// object with the exit code, whether a window was created, and the /LOG=
// file's path and content (UTF-8) when the command line names one. Returns the installer's
// exit code; usage and input errors (unreadable files) give 2 with `error`
// set, before the installer starts.
int RunSimulator(const SimOptions& options, const std::function<void(const std::string&)>& emitLine,
                 std::string* error);

extern const char kSimUsage[];

}  // namespace zipsetup::sim
