// How an unattended run ended, and the exit code that says so. The codes
// are Windows' own error numbers where one fits, so deployment tools and
// package managers already know them.
#pragma once

#include <cstddef>

namespace zipsetup {

enum class RunOutcome {
    Completed,         // installed
    PackageRefused,    // the package failed its check
    InvalidParameter,  // a switch in a form it does not take, or its value unusable
    NotWritten,        // the archive could not be written: no rights, or no such directory
    DiskFull,          // a write found the disk full
    Failed,            // the extraction failed
    Cancelled,         // the user cancelled
    AlreadyRunning,    // another run for the same software holds its lock; nothing was written
    FilesInUse,        // files the installation would replace are in use; nothing was extracted
    PlatformUnsupported,  // this PC cannot run the software (its architecture); nothing was written
    Fatal,             // exhausted memory or a programming error
};

struct OutcomeCode {
    RunOutcome outcome;
    int exitCode;
    const char* windowsName;  // the error's name in Windows
};

inline constexpr OutcomeCode kOutcomeCodes[] = {
    {RunOutcome::Completed, 0, "ERROR_SUCCESS"},
    {RunOutcome::NotWritten, 5, "ERROR_ACCESS_DENIED"},
    {RunOutcome::FilesInUse, 32, "ERROR_SHARING_VIOLATION"},
    {RunOutcome::InvalidParameter, 87, "ERROR_INVALID_PARAMETER"},
    {RunOutcome::DiskFull, 112, "ERROR_DISK_FULL"},
    {RunOutcome::Cancelled, 1223, "ERROR_CANCELLED"},
    {RunOutcome::PackageRefused, 1392, "ERROR_FILE_CORRUPT"},
    {RunOutcome::Failed, 1603, "ERROR_INSTALL_FAILURE"},
    {RunOutcome::AlreadyRunning, 1618, "ERROR_INSTALL_ALREADY_RUNNING"},
    {RunOutcome::PlatformUnsupported, 1633, "ERROR_INSTALL_PLATFORM_UNSUPPORTED"},
    {RunOutcome::Fatal, -1, ""},
};

constexpr int ExitCodeOf(RunOutcome outcome) {
    for (const OutcomeCode& row : kOutcomeCodes)
        if (row.outcome == outcome) return row.exitCode;
    return -1;
}

}  // namespace zipsetup
