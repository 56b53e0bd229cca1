// InstallerState: the one record that holds everything the installer knows,
// and the way the process ends.
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace zipsetup {

struct InstallerState {
    std::uint32_t ownProcessId = 0;
    Text licenseTitle;
    Text licenseText;
    ByteSpan iconBytes;     // borrowed from the package in the executable's image
    ByteSpan coverBytes;    // likewise
    ByteSpan packageBytes;  // the ZIP archive; likewise, never copied
    Text setupTitle;
    Text setupText;
    Text runAfterInstall;
    Text processesToEnd;
    Text shortcutSpec;
    Text softwareName;
    Text errorPageUrl;
    std::int32_t installSucceeded = 0;
    Text installDir;  // always ends in a backslash once set
};

extern InstallerState installerState;

// The exit cleanup: releases fields 2 to 13 and installDir. Runs once on
// every orderly end.
void ReleaseInstallerState();

// The shutdown list: registered at start-up, it runs the exit cleanup once.
void RegisterInstallerCleanup();
void UnregisterInstallerCleanup();
void RunShutdownList();

// FinishOrderlyEnd (installer_main.h), then ends the process with
// `exitCode`. Never returns.
[[noreturn]] void ExitInstaller(int exitCode);

// The installer executable's file name with its extension, without its
// directory; taken at start-up.
const Text& ExecutableFileName();
void SetExecutableFileName(const Text& name);

}  // namespace zipsetup
