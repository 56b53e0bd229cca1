#include "engine/machine_support.h"

#include "common/bytes.h"
#include "common/gbk_texts.h"
#include "platform/platform.h"

namespace zipsetup {

namespace {

constexpr std::uint32_t kProcessorIntel = 0;
constexpr std::uint32_t kProcessorAmd64 = 9;
constexpr std::uint32_t kProcessorArm64 = 12;

Architecture FromProcessorArchitecture(std::uint32_t word) {
    if (word == kProcessorAmd64) return Architecture::X64;
    if (word == kProcessorArm64) return Architecture::Arm64;
    return Architecture::X86;  // Intel, and Itanium, whose x86 emulation is all it shares with ours
}

Architecture FromImageMachine(std::uint16_t machine) {
    if (machine == platform::kMachineAmd64) return Architecture::X64;
    if (machine == platform::kMachineArm64) return Architecture::Arm64;
    return Architecture::X86;
}

}  // namespace

bool ParseArchitecture(const Text& text, Architecture* architecture) {
    if (text.empty() || text == "x86") {
        *architecture = Architecture::X86;
    } else if (text == "x64") {
        *architecture = Architecture::X64;
    } else if (text == "arm64") {
        *architecture = Architecture::Arm64;
    } else {
        return false;
    }
    return true;
}

const char* ArchitectureName(Architecture architecture) {
    switch (architecture) {
    case Architecture::X64: return "x64";
    case Architecture::Arm64: return "arm64";
    case Architecture::X86: break;
    }
    return "x86";
}

const char* MachineName(Architecture architecture) {
    return architecture == Architecture::Arm64 ? "ARM64" : ArchitectureName(architecture);
}

ThisMachine DetectMachine() {
    ThisMachine machine;
    std::uint16_t native = 0;
    if (platform::NativeMachineOfWindows(&native)) {
        machine.native = FromImageMachine(native);
    } else {
        std::uint8_t info[44] = {};
        platform::GetNativeSystemInfo(info);
        machine.native = FromProcessorArchitecture(static_cast<std::uint32_t>(info[0] | info[1] << 8));
    }
    machine.runsX64 = machine.native == Architecture::X64 ||
                      (machine.native == Architecture::Arm64 &&
                       platform::GuestMachineSupported(platform::kMachineAmd64) == 1);
    return machine;
}

bool CanRun(Architecture software, const ThisMachine& machine) {
    switch (software) {
    case Architecture::X86: return true;
    case Architecture::X64: return machine.runsX64;
    case Architecture::Arm64: return machine.native == Architecture::Arm64;
    }
    return false;
}

Text PlatformUnsupportedMessage(Architecture software, const ThisMachine& machine) {
    return Text(texts::kPlatformNeedsStart) + MachineName(software) + texts::kPlatformNeedsMiddle +
           MachineName(machine.native) + texts::kPlatformNeedsEnd;
}

}  // namespace zipsetup
