/*
 * Checks the engine's registry lookups against the simulated platform. A lookup takes a root code
 * and a path, splits the path into key and value name, and opens the key in the view that suits
 * the Windows bitness. The tests cover each of these steps alone, then the exact sequence of
 * platform calls a whole lookup makes, including its failure paths. Most tests fill the simulated
 * registry first, and those that loop over platform settings reset the platform before each round.
 */
#include "engine/registry.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/host/host_platform.h"
#include "tests/engine/host_fixture.h"

namespace zipsetup {
namespace {

using testing::HostTest;

class RegistryTest : public HostTest {
protected:
    static constexpr const char* kKey = "SOFTWARE\\Foo";
    // Passes no view, so the value goes to the platform's default one, which is the view the
    // lookups read. A value for the 32-bit view has to name Wow32 explicitly.
    void Given64BitValue(const Text& name, const Bytes& data) {
        host::SetRegistryValue(kHkeyLocalMachine, kKey, name, data);
    }
};

TEST_F(RegistryTest, RootCodesMapToPredefinedKeysInTheirFixedOrder) {
    // The codes do not follow the numeric order of the handles: code 2 is HKEY_CURRENT_CONFIG,
    // 0x80000005, between HKEY_CLASSES_ROOT and HKEY_CURRENT_USER. A handle can't be had by adding
    // the code to a base.
    EXPECT_EQ(RootKeyFromCode(1), 0x80000000u);
    EXPECT_EQ(RootKeyFromCode(2), 0x80000005u);
    EXPECT_EQ(RootKeyFromCode(3), 0x80000001u);
    EXPECT_EQ(RootKeyFromCode(4), 0x80000002u);
    EXPECT_EQ(RootKeyFromCode(5), 0x80000003u);
}

TEST_F(RegistryTest, AnInvalidRootCodeIsFatalWithExitCodeMinusOne) {
    // 0 and 6 are the nearest neighbours of the valid range 1 to 5.
    for (int code : {0, 6, -1, 100}) {
        // Keeps the count of fatal events below to this code alone.
        events_.clear();
        // The simulated platform turns the end of the process into a ProcessExit exception, which
        // lets the test go on afterwards. Reaching the next statement means the bad code was
        // accepted.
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
    // Two rules meet here. A path whose last byte is a backslash is a key path, whole. Otherwise
    // the split is at the last backslash that isn't the second byte of a GBK character: in "K\A",
    // 0x81, "\B" the byte 0x81 takes the following backslash with it, so the split falls after K
    // and the value name keeps that backslash.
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
    // 6 is IA64 and 9 is AMD64. Every other value tried gives 0, including 12, which is ARM64, and
    // 0xFFFF, an unknown processor.
    const std::pair<std::uint16_t, int> cases[] = {{0, 0}, {5, 0}, {6, 1}, {9, 1}, {12, 0}, {0xFFFF, 0}};
    for (const auto& [architecture, expected] : cases) {
        host::SetNativeArchitecture(architecture);
        EXPECT_EQ(IsWindows64(), expected) << architecture;
    }
}

// The calls each lookup makes, in order: on 32-bit Windows the key alone
// with KEY_READ; on 64-bit Windows the bracket (redirection off, the key
// with KEY_WOW64_64KEY, reflection off around a value's queries, the key
// closed, redirection restored) that every exit path leaves through; a read
// asks for the size, then the data. No key stays open.
TEST_F(RegistryTest, EachLookupMakesItsCallsInOrder) {
    // The set-up and the lookups are stored as functions because they must run inside the loop,
    // after the platform has been reset for their case.
    struct Case {
        const char* what;
        int bits;
        std::function<void()> given;
        std::function<void()> lookups;  // with their answers checked
        std::vector<std::string> calls;
    };
    // Five bytes: the four characters C:\x and the closing zero. The read cases show the same 5 as
    // the size of their data query.
    const auto uninstallString = [this] { Given64BitValue("UninstallString", Bytes("C:\\x\0", 5)); };
    // The access masks tell the lookups apart. 0x20019 is KEY_READ, 0x20119 adds KEY_WOW64_64KEY
    // (0x100), and 0x101 is KEY_QUERY_VALUE (1) with the same flag. A path ending in a backslash
    // reaches RegOpenKeyEx with that backslash still on it.
    const Case cases[] = {
        {"32-bit: a value is tested with KEY_READ and no redirection", 32, uninstallString,
         [] { EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\UninstallString"), 1); },
         {
             "GetNativeSystemInfo",
             "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Foo\", 0, 0x20019) = 0",
             "RegQueryValueEx(\"UninstallString\", null, 0) = 0",
             "RegCloseKey",
         }},
        {"32-bit: a read queries the size, then the data", 32, [this] { Given64BitValue("", Bytes("default\0", 8)); },
         [] { EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\"), Bytes("default\0", 8)); },
         {
             "GetNativeSystemInfo",
             "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Foo\\\", 0, 0x20019) = 0",
             "RegQueryValueEx(\"\", null, 0) = 0",
             "RegQueryValueEx(\"\", data, 8) = 0",
             "RegCloseKey",
         }},
        {"64-bit: each lookup runs the redirection and reflection bracket", 64, uninstallString,
         [] {
             // Two lookups run, so the whole bracket is expected twice; nothing is kept open or
             // switched off between them.
             EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\UninstallString"), 1);
             EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\Foo\\UninstallString"), "C:\\x");
         },
         {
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
         }},
        {"64-bit: a key test leaves reflection alone", 64, [] { host::AddRegistryKey(kHkeyLocalMachine, kKey); },
         [] { EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\"), 1); },
         {
             "GetNativeSystemInfo",
             "DisableFsRedirection = 1",
             "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Foo\\\", 0, 0x20119) = 0",
             "RegCloseKey",
             "RevertFsRedirection(0x5a5a)",
         }},
        {"64-bit: a failed open still reverts redirection", 64, [] {},
         [] {
             // The open returns 2, file not found. As no key was opened there is no RegCloseKey in
             // the list, but redirection was already off and has to be restored.
             EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Missing\\"), 0);
             EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Missing\\V"), "");
         },
         {
             "GetNativeSystemInfo",
             "DisableFsRedirection = 1",
             "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Missing\\\", 0, 0x20119) = 2",
             "RevertFsRedirection(0x5a5a)",
             "GetNativeSystemInfo",
             "DisableFsRedirection = 1",
             "RegOpenKeyEx(0x80000002, \"SOFTWARE\\Missing\", 0, 0x101) = 2",
             "RevertFsRedirection(0x5a5a)",
         }},
        {"64-bit: when redirection cannot be switched off no key is opened", 64,
         [this] {
             // The value does exist, so the negative answers below can only come from the failed
             // switch. There is no revert in the expected calls, because nothing was switched off.
             Given64BitValue("V", Bytes("x\0", 2));
             host::SetFsRedirectionFails(true);
         },
         [] {
             EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\V"), 0);
             EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\V"), "");
         },
         {"GetNativeSystemInfo", "DisableFsRedirection = 0", "GetNativeSystemInfo", "DisableFsRedirection = 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the reset must come before the settings and data of this case, or it
        // would discard them.
        host::ResetHostPlatform();
        host::SetWindowsBits(c.bits);
        c.given();
        // Drops any calls made while setting up, so that the comparison sees those of the lookups
        // only.
        host::ClearPlatformCallRecord();
        c.lookups();
        EXPECT_EQ(host::PlatformCallRecord(), c.calls);
        EXPECT_EQ(host::OpenRegistryKeyCount(), 0);
    }
}

TEST_F(RegistryTest, ValuesAndTheirTexts) {
    struct Case {
        const char* what;
        Bytes data;
        int exists;
        Text text;
    };
    // A value with no data counts as absent, although it was stored. The text ends at the first
    // zero: "ab", zero, "cd" reads as "ab", a leading zero gives an empty text, and the DWORD 1,
    // stored as 01 00 00 00, gives the single character 0x01.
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
            // Every case writes to the same name, so each one replaces the data of the case
            // before.
            Given64BitValue("V", c.data);
            EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\V"), c.exists) << c.what << " " << bits;
            // The raw read returns all bytes, zeros included; only the text read below cuts them.
            EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\V"), c.data) << c.what << " " << bits;
            EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\Foo\\V"), c.text) << c.what << " " << bits;
        }
        EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\Missing"), 0);
        EXPECT_EQ(host::OpenRegistryKeyCount(), 0);
    }
}

TEST_F(RegistryTest, An64BitLookupSeesOnlyTheNativeView) {
    // The key is put in the 32-bit view alone. Neither the key test nor the read may fall back to
    // that view when the native one has nothing.
    host::SetRegistryValue(kHkeyLocalMachine, "SOFTWARE\\Only32", "V", Bytes("x\0", 2),
                           host::RegistryView::Wow32);
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Only32\\"), 0);
    EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\Only32\\V"), "");
}

TEST_F(RegistryTest, APathWithoutBackslashIsAKeyDirectlyBelowTheRoot) {
    host::AddRegistryKey(kHkeyCurrentUser, "Environment");
    // With no backslash the whole path is the key and the value name is empty, so this tests for
    // the key itself.
    EXPECT_EQ(RegistryEntryExists(3, "Environment"), 1);
    EXPECT_EQ(RegistryEntryExists(3, "Nothing"), 0);
    host::SetRegistryValue(kHkeyCurrentUser, "", "TopValue", Bytes("t\0", 2));
    // The leading backslash gives an empty key path, so the value is read from the root key
    // itself.
    EXPECT_EQ(ReadRegistryText(3, "\\TopValue"), "t");
}

}  // namespace
}  // namespace zipsetup
