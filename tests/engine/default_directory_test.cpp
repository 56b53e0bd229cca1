/*
 * Checks which folder is proposed for an installation, given the Windows bitness, the folders on
 * the simulated disk and an uninstall entry in the simulated registry. An earlier installation's
 * path is cut before the software name and used if the named folder is still there; otherwise a
 * Program Files folder is proposed, or the drive root when there is none. The table cases share
 * one test, so each must begin with a fresh disk and registry.
 */
#include "engine/default_install_directory.h"

#include <gtest/gtest.h>

#include "engine/registry.h"
#include "platform/host/host_platform.h"
#include "tests/engine/host_fixture.h"

namespace zipsetup {
namespace {

using testing::HostTest;

// One simulated machine and the folder expected from it. The key and its value are separate fields
// so that a key without a value can be set up.
struct DirectoryCase {
    const char* what;
    int windowsBits;
    std::vector<Text> folders;  // made under C:
    Text softwareName;
    bool uninstallKey;
    Text uninstallString;       // set when not empty
    Text expected;
};

class DefaultDirectoryTest : public HostTest {
protected:
    Text Run(const DirectoryCase& c) {
        // The reset comes first, since the root folder, the bitness and the registry entries set
        // below must be those in force when the function runs.
        host::ResetHostPlatform();
        host::SetRootFolder(root_);
        host::SetWindowsBits(c.windowsBits);
        for (const Text& folder : c.folders) MakeDirectory(folder);
        const Text key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + c.softwareName;
        if (c.uninstallKey) host::AddRegistryKey(kHkeyLocalMachine, key);
        if (!c.uninstallString.empty()) {
            // The value is stored with its terminating zero, the usual form of a registry string,
            // so the function has to cope with that byte.
            host::SetRegistryValue(kHkeyLocalMachine, key, "UninstallString",
                                   c.uninstallString + Bytes(1, '\0'));
        }
        return DefaultInstallDirectory(c.softwareName);
    }
};

TEST_F(DefaultDirectoryTest, ProposalsAndFallbacks) {
    const DirectoryCase cases[] = {
        {"32-bit, Program Files only", 32, {"C:\\Program Files"}, "Foo", false, "",
         "C:\\Program Files"},
        {"both Program Files: the second wins", 64,
         {"C:\\Program Files", "C:\\Program Files (x86)"}, "Foo", false, "",
         "C:\\Program Files (x86)"},
        {"neither", 64, {}, "Foo", false, "", "C:\\"},
        {"earlier installation", 64, {"C:\\Program Files", "C:\\Apps\\Foo"}, "Foo", true,
         "C:\\Apps\\Foo\\uninst.exe", "C:\\Apps\\"},
        {"earlier installation's folder gone", 64, {"C:\\Program Files"}, "Foo", true,
         "C:\\Apps\\Foo\\uninst.exe", "C:\\Program Files"},
        {"name matched inside a longer folder name", 64, {"C:\\Apps\\Foo"}, "Foo", true,
         "C:\\Apps\\FooBar\\uninst.exe", "C:\\Apps\\"},
        {"only the first occurrence counts", 64, {"C:\\Program Files", "C:\\Foo\\Foo"}, "Foo", true,
         "C:\\Foo\\Foo\\uninst.exe", "C:\\"},
        {"case must match", 64, {"C:\\Program Files", "C:\\Apps\\foo"}, "Foo", true,
         "C:\\Apps\\foo\\uninst.exe", "C:\\Program Files"},
        // A quoted value is read inside its quotes (the safe form entries are
        // written in); nothing else is taken off.
        {"quoted value", 64, {"C:\\Program Files", "C:\\Apps\\Foo"}, "Foo", true,
         "\"C:\\Apps\\Foo\\uninst.exe\" /S", "C:\\Apps\\"},
        {"quote not first: kept", 64, {"C:\\Program Files", "C:\\Apps\\Foo"}, "Foo", true,
         " \"C:\\Apps\\Foo\\uninst.exe\"", "C:\\Program Files"},
        {"no name in the value: a lone backslash, found at the drive root", 64,
         {"C:\\Program Files", "C:\\Foo"}, "Foo", true, "C:\\Other\\uninst.exe", "\\"},
        {"no name in the value and none at the root", 64, {"C:\\Program Files"}, "Foo", true,
         "C:\\Other\\uninst.exe", "C:\\Program Files"},
        {"key without value", 64, {"C:\\Program Files", "C:\\Foo"}, "Foo", true, "", "\\"},
        {"GBK name", 64, {"C:\\Program Files", "C:\\\xc8\xed\xbc\xfe\\\xb2\xe2\xca\xd4"},
         "\xb2\xe2\xca\xd4", true, "C:\\\xc8\xed\xbc\xfe\\\xb2\xe2\xca\xd4\\u.exe",
         "C:\\\xc8\xed\xbc\xfe\\"},
    };
    for (const DirectoryCase& c : cases) {
        EXPECT_EQ(Run(c), c.expected) << c.what;
        // The framework runs these two once per test, so the loop repeats them to clear one case's
        // folders before the next. The last SetUp is matched by the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(DefaultDirectoryTest, On64BitWindowsAnEntryOnlyInThe32BitViewIsNotSeen) {
    MakeDirectory("C:\\Program Files");
    MakeDirectory("C:\\Apps\\Foo");
    // The value is 17 characters and its zero, hence 18. Its folder exists, so an entry that was
    // seen would give C:\Apps\; getting Program Files shows that it was not.
    host::SetRegistryValue(kHkeyLocalMachine,
                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Foo",
                           "UninstallString", Bytes("C:\\Apps\\Foo\\u.exe\0", 18),
                           host::RegistryView::Wow32);
    EXPECT_EQ(DefaultInstallDirectory("Foo"), "C:\\Program Files");
}

}  // namespace
}  // namespace zipsetup
