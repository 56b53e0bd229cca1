// What an installation will do, decided once before anything is written:
// from the package, the run's choices (its switches) and the machine. The
// steps read it and decide nothing of their own.
#pragma once

#include "common/bytes.h"
#include "package/setup_package.h"

namespace zipsetup {

// How the run was started: the switches and who runs it.
struct RunChoices {
    bool unattended = false;       // /S or /P: no questions, no web page, no program started
    bool createsShortcut = true;   // not /NOSHORTCUT
    bool createsStartMenu = true;  // not /NOSTARTMENU
};

struct InstallPlan {
    Text softwareName;
    bool userScope = false;   // the user's own installation: HKEY_CURRENT_USER only
    Text installDir;          // absolute, ends in a backslash
    Text archivePath;         // the temporary archive, deleted at the end in every case
    // The run's own folder beside the installation (same volume, private):
    // what the run replaces is moved there until it ends, with the journal
    // of its changes.
    Text backupFolder;

    // The uninstaller, its record and the entry; all or none.
    bool registersUninstall = false;
    bool uninstallNameUnusable = false;  // asked for, but the name cannot be a folder's
    Text softwareFolder;
    Text uninstallerPath;
    Text recordPath;

    // The desktop shortcut: none when the file or the target is empty.
    bool shortcutWanted = true;  // not /NOSHORTCUT
    Text shortcutFile;           // full path of the .lnk
    Text shortcutTarget;         // full path of what it starts, when the package names it
    bool shortcutRunsProgram = false;  // else the program the run command starts
    Text shortcutDescription;

    // The Start menu entry: the same target and name as the desktop
    // shortcut, straight in the Programs folder (every user's for a
    // machine-wide installation and for SYSTEM, else the user's own).
    bool startMenuAsked = false;   // the package asks for one
    bool startMenuWanted = false;  // asked, and not /NOSTARTMENU
    Text startMenuFile;            // full path of the .lnk; empty: no folder to put it in
    Text startMenuFallbackFile;    // the user's own, when startMenuFile cannot be made; may be empty
    Text appUserModelId;

    bool startsProgram = false;   // an interactive run with a program to start
    bool opensErrorPage = true;   // an interactive run
    bool unattended = false;
    // An interactive run asks before it closes a listed program that is
    // running, and says so in a box when the program was not started; an
    // unattended one has nobody to ask or tell.
    bool asksBeforeClosingPrograms = false;
    bool tellsProgramNotStarted = false;
};

// The installation directory for a path as the user or /D= gave it: made
// absolute against the working directory, backslashes as separators, one
// backslash at the end.
Text InstallationDirectory(const Text& pathText);

// The folder a run of `softwareName`'s installer into `installDir` keeps
// its backups and journal in (the uninstaller looks there too).
Text BackupFolderOf(const Text& installDir, const Text& softwareName);

InstallPlan PlanInstallation(const PackageFields& package, const Text& pathText, const RunChoices& choices);

}  // namespace zipsetup
