// What the PC is, which software it runs, and where 64-bit software goes.
#include "engine/machine_support.h"

#include <gtest/gtest.h>

#include "common/gbk_texts.h"
#include "engine/default_install_directory.h"
#include "platform/host/host_platform.h"
#include "tests/engine/host_fixture.h"

namespace zipsetup {
namespace {

using testing::HostTest;

class MachineSupportTest : public HostTest {};

// x86 software runs everywhere; x64 on x64 and on ARM64 with x64
// emulation; ARM64 on ARM64 only. Where IsWow64Process2 is missing,
// GetNativeSystemInfo answers (an older Windows, which tells the truth).
TEST_F(MachineSupportTest, EachMachineRunsWhatItCan) {
    struct Case {
        const char* what;
        host::Machine machine;
        bool emulation;
        bool callsMissing;
        Architecture native;
        bool x86, x64, arm64;
    };
    const Case cases[] = {
        {"x86", host::Machine::X86, false, false, Architecture::X86, true, false, false},
        {"x64", host::Machine::X64, false, false, Architecture::X64, true, true, false},
        {"ARM64 with x64 emulation", host::Machine::Arm64, true, false, Architecture::Arm64, true, true, true},
        {"ARM64 without", host::Machine::Arm64, false, false, Architecture::Arm64, true, false, true},
        {"x64, older Windows", host::Machine::X64, false, true, Architecture::X64, true, true, false},
        {"x86, older Windows", host::Machine::X86, false, true, Architecture::X86, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::SetMachine(c.machine, c.emulation);
        host::SetMachineCallsMissing(c.callsMissing);
        const ThisMachine machine = DetectMachine();
        EXPECT_EQ(machine.native, c.native);
        EXPECT_EQ(CanRun(Architecture::X86, machine), c.x86);
        EXPECT_EQ(CanRun(Architecture::X64, machine), c.x64);
        EXPECT_EQ(CanRun(Architecture::Arm64, machine), c.arm64);
    }
}

// On ARM64 a 32-bit process's GetNativeSystemInfo says x64: only
// IsWow64Process2 tells the truth.
TEST_F(MachineSupportTest, ARM64IsToldByIsWow64Process2NotBySystemInfo) {
    host::SetMachine(host::Machine::Arm64, false);
    host::SetNativeArchitecture(9);
    EXPECT_EQ(DetectMachine().native, Architecture::Arm64);
    EXPECT_FALSE(CanRun(Architecture::X64, DetectMachine()));
}

TEST_F(MachineSupportTest, TheSettingsNamesAndTheRefusal) {
    Architecture architecture = Architecture::Arm64;
    EXPECT_TRUE(ParseArchitecture("", &architecture));
    EXPECT_EQ(architecture, Architecture::X86);
    for (const Architecture a : {Architecture::X86, Architecture::X64, Architecture::Arm64}) {
        ASSERT_TRUE(ParseArchitecture(ArchitectureName(a), &architecture));
        EXPECT_EQ(architecture, a);
    }
    EXPECT_FALSE(ParseArchitecture("amd64", &architecture));
    EXPECT_FALSE(ParseArchitecture("X64", &architecture));
    const Text message = PlatformUnsupportedMessage(Architecture::Arm64, ThisMachine{Architecture::X64, true});
    EXPECT_EQ(message, Text(texts::kPlatformNeedsStart) + "ARM64" + texts::kPlatformNeedsMiddle + "x64" +
                           texts::kPlatformNeedsEnd);
}

// 64-bit software goes into the native Program Files, even where the
// (x86) one is there; an earlier installation's folder still wins.
TEST_F(MachineSupportTest, SixtyFourBitSoftwareIsProposedTheNativeProgramFiles) {
    host::SetMachine(host::Machine::Arm64, true);
    MakeDirectory("C:\\Program Files");
    MakeDirectory("C:\\Program Files (x86)");
    EXPECT_EQ(DefaultInstallDirectory("Foo", false, true), "C:\\Program Files");
    EXPECT_EQ(DefaultInstallDirectory("Foo", false, false), "C:\\Program Files (x86)");
    EXPECT_EQ(DefaultInstallDirectory("Foo", true, true), host::kUserProgramsFolder);
}

}  // namespace
}  // namespace zipsetup
