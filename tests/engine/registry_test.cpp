#include "engine/registry.h"

#include <gtest/gtest.h>

#include "platform/host/host_platform.h"
#include "tests/engine/host_fixture.h"

namespace zipsetup {
namespace {

using testing::HostTest;

class RegistryTest : public HostTest {
protected:
    static constexpr const char* kKey = "SOFTWARE\\Foo";
    void Given64BitValue(const Text& name, const Bytes& data) {
        host::SetRegistryValue(kHkeyLocalMachine, kKey, name, data);
    }
};

TEST_F(RegistryTest, RootCodesMapToPredefinedKeysInTheirFixedOrder) {
    EXPECT_EQ(RootKeyFromCode(1), 0x80000000u);
    EXPECT_EQ(RootKeyFromCode(2), 0x80000005u);
    EXPECT_EQ(RootKeyFromCode(3), 0x80000001u);
    EXPECT_EQ(RootKeyFromCode(4), 0x80000002u);
    EXPECT_EQ(RootKeyFromCode(5), 0x80000003u);
}

TEST_F(RegistryTest, AnInvalidRootCodeIsFatalWithExitCodeMinusOne) {
    for (int code : {0, 6, -1, 100}) {
        events_.clear();
        try {
            RootKeyFromCode(code);
            ADD_FAILURE() << "code " << code << " returned";
        } catch (const host::ProcessExit& exit) {
            EXPECT_EQ(exit.exitCode, -1);
        }
        ASSERT_EQ(EventsNamed("fatal").size(), 1u) << code;
        EXPECT_EQ(*EventsNamed("exit").at(0).Number("code"), -1);
    }
}

TEST_F(RegistryTest, SplitsAtTheLastBackslashThatIsACharacterOfItsOwn) {
    struct Case {
        Text path, key, value;
    };
    const Case cases[] = {
        {"A\\B\\C", "A\\B", "C"},
        {"A\\B\\", "A\\B\\", ""},           // the key itself, backslash kept
        {"ABC", "ABC", ""},                  // no backslash: a key path
        {"\\Val", "", "Val"},                // a value directly under the root
        {"", "", ""},
        {"K\\A\x81\\B", "K", "A\x81\\B"},    // 0x5C as a second byte is no separator
        {"K\\A\x81\\", "K\\A\x81\\", ""},    // but the last-byte rule still applies
        {"K\\\xb0\xb2\\V", "K\\\xb0\xb2", "V"},
    };
    for (const Case& c : cases) {
        const RegistryPath split = SplitRegistryPath(c.path);
        EXPECT_EQ(split.keyPath, c.key) << c.path;
        EXPECT_EQ(split.valueName, c.value) << c.path;
    }
}

TEST_F(RegistryTest, OnlyAmd64AndIa64CountAs64Bit) {
    const std::pair<std::uint16_t, int> cases[] = {{0, 0}, {5, 0}, {6, 1}, {9, 1}, {12, 0}, {0xFFFF, 0}};
    for (const auto& [architecture, expected] : cases) {
        host::SetNativeArchitecture(architecture);
        EXPECT_EQ(IsWindows64(), expected) << architecture;
    }
}

TEST_F(RegistryTest, On32BitWindowsAValueIsTestedWithKeyReadAndNoRedirection) {
    host::SetWindowsBits(32);
    Given64BitValue("UninstallString", Bytes("C:\\x\0", 5));
    host::ClearPlatformCallRecord();
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\UninstallString"), 1);
    const std::vector<std::string> expected = {
        "GetNativeSystemInfo",
        "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Foo\", 0, 0x20019) = 0",
        "RegQueryValueEx(\"UninstallString\", null, 0) = 0",
        "RegCloseKey",
    };
    EXPECT_EQ(host::PlatformCallRecord(), expected);
    EXPECT_EQ(host::OpenRegistryKeyCount(), 0);
}

TEST_F(RegistryTest, On64BitWindowsEachLookupRunsTheRedirectionAndReflectionBracket) {
    Given64BitValue("UninstallString", Bytes("C:\\x\0", 5));
    host::ClearPlatformCallRecord();
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\UninstallString"), 1);
    EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\Foo\\UninstallString"), "C:\\x");
    const std::vector<std::string> expected = {
        // RegistryEntryExists
        "GetNativeSystemInfo",
        "DisableFsRedirection = 1",
        "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Foo\", 0, 0x20119) = 0",
        "DisableRegistryReflection",
        "RegQueryValueEx(\"UninstallString\", null, 0) = 0",
        "EnableRegistryReflection",
        "RegCloseKey",
        "RevertFsRedirection(0x5a5a)",
        // ReadRegistryValue: KEY_QUERY_VALUE alone with the 64-bit view
        "GetNativeSystemInfo",
        "DisableFsRedirection = 1",
        "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Foo\", 0, 0x101) = 0",
        "DisableRegistryReflection",
        "RegQueryValueEx(\"UninstallString\", null, 0) = 0",
        "RegQueryValueEx(\"UninstallString\", data, 5) = 0",
        "EnableRegistryReflection",
        "RegCloseKey",
        "RevertFsRedirection(0x5a5a)",
    };
    EXPECT_EQ(host::PlatformCallRecord(), expected);
    EXPECT_EQ(host::OpenRegistryKeyCount(), 0);
}

TEST_F(RegistryTest, On64BitWindowsAKeyTestLeavesReflectionAlone) {
    host::AddRegistryKey(kHkeyLocalMachine, kKey);
    host::ClearPlatformCallRecord();
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\"), 1);
    const std::vector<std::string> expected = {
        "GetNativeSystemInfo",
        "DisableFsRedirection = 1",
        "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Foo\\\", 0, 0x20119) = 0",
        "RegCloseKey",
        "RevertFsRedirection(0x5a5a)",
    };
    EXPECT_EQ(host::PlatformCallRecord(), expected);
}

TEST_F(RegistryTest, AFailedOpenOn64BitWindowsStillRevertsRedirection) {
    host::ClearPlatformCallRecord();
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Missing\\"), 0);
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Missing\\V"), "");
    const std::vector<std::string> expected = {
        "GetNativeSystemInfo",
        "DisableFsRedirection = 1",
        "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Missing\\\", 0, 0x20119) = 2",
        "RevertFsRedirection(0x5a5a)",
        "GetNativeSystemInfo",
        "DisableFsRedirection = 1",
        "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Missing\", 0, 0x101) = 2",
        "RevertFsRedirection(0x5a5a)",
    };
    EXPECT_EQ(host::PlatformCallRecord(), expected);
}

TEST_F(RegistryTest, WhenRedirectionCannotBeSwitchedOffNoKeyIsOpened) {
    Given64BitValue("V", Bytes("x\0", 2));
    host::SetFsRedirectionFails(true);
    host::ClearPlatformCallRecord();
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\V"), 0);
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\V"), "");
    const std::vector<std::string> expected = {
        "GetNativeSystemInfo", "DisableFsRedirection = 0",
        "GetNativeSystemInfo", "DisableFsRedirection = 0",
    };
    EXPECT_EQ(host::PlatformCallRecord(), expected);
}

TEST_F(RegistryTest, On32BitWindowsAReadQueriesSizeThenData) {
    host::SetWindowsBits(32);
    Given64BitValue("", Bytes("default\0", 8));
    host::ClearPlatformCallRecord();
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\"), Bytes("default\0", 8));
    const std::vector<std::string> expected = {
        "GetNativeSystemInfo",
        "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Foo\\\", 0, 0x20019) = 0",
        "RegQueryValueEx(\"\", null, 0) = 0",
        "RegQueryValueEx(\"\", data, 8) = 0",
        "RegCloseKey",
    };
    EXPECT_EQ(host::PlatformCallRecord(), expected);
}

TEST_F(RegistryTest, ValuesAndTheirTexts) {
    struct Case {
        const char* what;
        Bytes data;
        int exists;
        Text text;
    };
    const Case cases[] = {
        {"string with its zero", Bytes("abc\0", 4), 1, "abc"},
        {"string without a zero", Bytes("abc", 3), 1, "abc"},
        {"embedded zero", Bytes("ab\0cd\0", 6), 1, "ab"},
        {"empty data", Bytes(), 0, ""},
        {"leading zero", Bytes("\0x", 2), 1, ""},
        {"a DWORD", Bytes("\x01\x00\x00\x00", 4), 1, "\x01"},
    };
    for (int bits : {32, 64}) {
        host::ResetHostPlatform();
        host::SetWindowsBits(bits);
        for (const Case& c : cases) {
            Given64BitValue("V", c.data);
            EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\V"), c.exists) << c.what << " " << bits;
            EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\V"), c.data) << c.what << " " << bits;
            EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\Foo\\V"), c.text) << c.what << " " << bits;
        }
        EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\Missing"), 0);
        EXPECT_EQ(host::OpenRegistryKeyCount(), 0);
    }
}

TEST_F(RegistryTest, An64BitLookupSeesOnlyTheNativeView) {
    host::SetRegistryValue(kHkeyLocalMachine, "SOFTWARE\\Only32", "V", Bytes("x\0", 2),
                           host::RegistryView::Wow32);
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Only32\\"), 0);
    EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\Only32\\V"), "");
}

TEST_F(RegistryTest, APathWithoutBackslashIsAKeyDirectlyBelowTheRoot) {
    host::AddRegistryKey(kHkeyCurrentUser, "Environment");
    EXPECT_EQ(RegistryEntryExists(3, "Environment"), 1);
    EXPECT_EQ(RegistryEntryExists(3, "Nothing"), 0);
    host::SetRegistryValue(kHkeyCurrentUser, "", "TopValue", Bytes("t\0", 2));
    EXPECT_EQ(ReadRegistryText(3, "\\TopValue"), "t");
}

}  // namespace
}  // namespace zipsetup
