// Which Windows machines can run a package's software, and what this PC is.
#pragma once

#include "common/bytes.h"

namespace zipsetup {

enum class Architecture { X86, X64, Arm64 };

// The package's arch setting: empty or "x86", "x64", "arm64". False for
// anything else.
bool ParseArchitecture(const Text& text, Architecture* architecture);
// "x86", "x64", "arm64".
const char* ArchitectureName(Architecture architecture);
// The name a user knows the machine by: "x86", "x64", "ARM64".
const char* MachineName(Architecture architecture);

struct ThisMachine {
    Architecture native = Architecture::X86;
    bool runsX64 = false;  // x64 Windows, or ARM64 Windows with x64 emulation
};
// IsWow64Process2 where Windows has it; else GetNativeSystemInfo (which an
// older Windows still answers truly). On ARM64, x64 code runs only where
// IsWow64GuestMachineSupported says so.
ThisMachine DetectMachine();

// x86 software runs everywhere, x64 software on x64 Windows and on ARM64
// Windows that runs x64 code, ARM64 software on ARM64 Windows only.
bool CanRun(Architecture software, const ThisMachine& machine);

// What the refusal says: the software needs `software`, this PC is `machine`.
Text PlatformUnsupportedMessage(Architecture software, const ThisMachine& machine);

}  // namespace zipsetup
