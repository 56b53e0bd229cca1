// The installer's switches: /S, /P, /D=dir, /LOG=file, /NOSHORTCUT,
// /NOSTARTMENU, /? and /HELP, read
// from its command line. Without arguments the run is the interactive one,
// exactly as always; an argument the installer does not know is ignored.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

enum class RunMode {
    Interactive,  // the window, clicked through
    Passive,      // /P: the window on its installation page, installing by itself
    Silent,       // /S: no window, no box, no web page, no program started
};

struct InstallerSwitches {
    RunMode mode = RunMode::Interactive;  // /S wins over /P
    bool help = false;                    // /? or /HELP
    bool directoryGiven = false;
    Text directory;  // /D=: as the path box would hold it
    Text logFile;    // /LOG=: empty when not given
    bool noShortcut = false;  // /NOSHORTCUT: no desktop shortcut
    bool noStartMenu = false;  // /NOSTARTMENU: no Start menu entry
    // The first argument that is an invalid parameter, as written: a switch
    // in a form it does not take, or an empty or relative /D=. Empty: none.
    Text invalidArgument;
};

// `commandLine` is the whole line, the program's name first (GBK).
InstallerSwitches ReadInstallerSwitches(const Text& commandLine);

// An absolute directory: a drive letter, a colon and a backslash (or
// slash), or a UNC name (two backslashes).
bool IsAbsoluteDirectory(const Text& path);

// The help box's text: usage, the switches, the exit codes.
Text SwitchesHelpText();

}  // namespace zipsetup
