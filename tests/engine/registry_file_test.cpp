#include "tools/sim/registry_file.h"

#include <gtest/gtest.h>

#include "engine/registry.h"
#include "platform/host/host_platform.h"

namespace zipsetup {
namespace {

class RegistryFileTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetHostPlatform(); }
};

TEST_F(RegistryFileTest, ValuesOfEveryKindReadAsTheAnsiFunctionsReturnThem) {
    const std::string reg =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
        "\n"
        "; a comment\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Foo]\n"
        "@=\"default\"\n"
        "\"Path\"=\"C:\\\\Apps\\\\\xe8\xbd\xaf \\\"q\\\"\"\n"
        "\"Count\"=dword:0000010a\n"
        "\"Blob\"=hex:01,02,\\\n"
        "  ff\n"
        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
        "\"Gone\"=\"x\"\n"
        "\"Gone\"=-\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Bar]\n"
        "\"V\"=\"32\"\n"
        "[HKEY_CLASSES_ROOT\\.htm]\n"
        "@=\"htmlfile\"\n"
        "[HKEY_CURRENT_USER\\Dropped]\n"
        "[-HKEY_CURRENT_USER\\Dropped]\n";
    std::string error;
    ASSERT_TRUE(sim::LoadRegistryFile(reg, &error)) << error;
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\"), Bytes("default\0", 8));
    EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\Foo\\Path"), "C:\\Apps\\\xc8\xed \"q\"");
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\Count"), Bytes("\x0a\x01\x00\x00", 4));
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\Blob"), Bytes("\x01\x02\xff", 3));
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\Expand"), Bytes("%A%\0", 4));
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\Gone"), 0);
    // The 32-bit view is not what a 64-bit lookup sees.
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Bar\\"), 0);
    EXPECT_EQ(ReadRegistryText(1, ".htm\\"), "htmlfile");
    EXPECT_EQ(RegistryEntryExists(3, "Dropped\\"), 0);
}

TEST_F(RegistryFileTest, UnreadableFilesAreRefusedWithTheLine) {
    const char* bad[] = {
        "",
        "not a registry file\n",
        "REGEDIT4\n\"v\"=\"outside a key\"\n",
        "REGEDIT4\n[HKEY_NOWHERE\\x]\n",
        "REGEDIT4\n[HKLM\\x]\n\"v\"=dword:zz\n",
        "REGEDIT4\n[HKLM\\x]\n\"v\"=hex:1,2g\n",
        "REGEDIT4\n[HKLM\\x]\n\"v\"=\"unterminated\n",
        "REGEDIT4\n[HKLM\\x]\n\"v\"=\"\xf0\x9f\x98\x80\"\n",  // no GBK form
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(sim::LoadRegistryFile(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace zipsetup
