// Loading the embedded setup package into InstallerState, and its refusal.
#pragma once

#include "common/bytes.h"
#include "engine/installer_state.h"

namespace zipsetup {

// Fills state.package from the embedded package, or refuses the package
// with the error box and ends the process.
void LoadSetupPackage(InstallerState& state);

// The error box "安装程序已经损坏" with `message`, then the end of the run
// (exit code 0; in a /S or /P run no box, and the refusal's code).
[[noreturn]] void ReportBrokenPackage(const Text& message);

// MB_OK | MB_ICONERROR | MB_TASKMODAL
constexpr unsigned kBrokenPackageBoxStyle = 0x2010;

}  // namespace zipsetup
