/*
 * Checks that registry export files are loaded into the simulated registry and read back correctly
 * by the engine. A test builds the file's text in memory, passes it to LoadRegistryFile and then
 * looks values up through the engine's own functions, so the parser and the lookups are tested
 * together. Text arrives as UTF-8 or UTF-16 and must come out as GBK bytes, the form the ANSI
 * registry functions return. Refused files are checked by the line number and reason in the error
 * text.
 */
#include "tools/sim/registry_file.h"

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "engine/registry.h"
#include "platform/host/host_platform.h"

namespace zipsetup {
namespace {

class RegistryFileTest : public ::testing::Test {
protected:
    // The simulated registry outlives a single test, so keys loaded by one would be visible to the
    // next.
    void SetUp() override { host::ResetHostPlatform(); }
};

TEST_F(RegistryFileTest, ValuesOfEveryKindReadAsTheAnsiFunctionsReturnThem) {
    // Backslashes are escaped twice, once for C++ and once for the file format: four in this
    // source are two in the file and one in the value.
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
    // The trailing backslash asks for the key's default value, written as @ in the file. The
    // length is given because a plain literal would end at its first zero.
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\"), Bytes("default\0", 8));
    EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\Foo\\Path"), "C:\\Apps\\\xc8\xed \"q\"");
    // A dword is stored low byte first: 0000010a becomes 0a 01 00 00.
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\Count"), Bytes("\x0a\x01\x00\x00", 4));
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\Blob"), Bytes("\x01\x02\xff", 3));
    // hex(2) data is UTF-16 in the file. Its eight bytes are three characters and a zero, which
    // become four single bytes.
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\Foo\\Expand"), Bytes("%A%\0", 4));
    // The file sets this value and then deletes it with "=-", so entries must be applied in file
    // order.
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Foo\\Gone"), 0);
    // The 32-bit view is not what a 64-bit lookup sees.
    EXPECT_EQ(RegistryEntryExists(4, "SOFTWARE\\Bar\\"), 0);
    EXPECT_EQ(ReadRegistryText(1, ".htm\\"), "htmlfile");
    EXPECT_EQ(RegistryEntryExists(3, "Dropped\\"), 0);
}

// An export as the registry editor writes it: UTF-16 LE, with names and
// data beyond ASCII.
TEST_F(RegistryFileTest, AUtf16ExportIsReadIntoGbk) {
    const std::u16string reg =
        u"Windows Registry Editor Version 5.00\r\n"
        u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\软件]\r\n"
        u"\"名称\"=\"软件\"\r\n"
        u"\"Expand\"=hex(2):6f,8f,00,00\r\n";
    std::string error;
    ASSERT_TRUE(sim::LoadRegistryFile("\xFF\xFE" + Utf16ToBytes(reg, ByteOrder::kLittleEndian), &error)) << error;
    // Key name, value name and data were all converted, so the lookup has to use GBK bytes for the
    // path too.
    EXPECT_EQ(ReadRegistryText(4, "SOFTWARE\\\xc8\xed\xbc\xfe\\\xc3\xfb\xb3\xc6"), "\xc8\xed\xbc\xfe");
    // The bytes 6f 8f are U+8F6F, which is c8 ed in GBK; the two-byte terminator shrinks to one
    // zero, giving three bytes.
    EXPECT_EQ(ReadRegistryValue(4, "SOFTWARE\\\xc8\xed\xbc\xfe\\Expand"), Bytes("\xc8\xed\0", 3));

    // A surrogate without its partner reads as U+FFFD, which GBK cannot hold.
    const std::u16string lone =
        u"REGEDIT4\r\n[HKEY_CURRENT_USER\\x]\r\n\"v\"=\"a" + std::u16string(1, 0xD83D) + u"b\"\r\n";
    EXPECT_FALSE(sim::LoadRegistryFile("\xFF\xFE" + Utf16ToBytes(lone, ByteOrder::kLittleEndian), &error));
    // The last three bytes are U+FFFD in UTF-8: the message shows the replacement character and
    // not the lone surrogate.
    EXPECT_EQ(error, "registry file line 3: not representable in code page 936: \xEF\xBF\xBD");
}

TEST_F(RegistryFileTest, UnreadableFilesAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        int line;  // the line the refusal names (a value continued over lines: its last)
        const char* why;
    };
    const Case cases[] = {
        {"", 0, "empty registry file"},
        {"not a registry file\n", 1, "not a registry file"},
        {"REGEDIT4\n\"v\"=\"outside a key\"\n", 2, "a value outside a key"},
        {"REGEDIT4\n[HKEY_NOWHERE\\x]\n", 2, "unknown root key"},
        {"REGEDIT4\n[HKLM\\x]\n\"v\"=dword:zz\n", 3, "bad dword"},
        {"REGEDIT4\n[HKLM\\x]\n\"v\"=hex:1,2g\n", 3, "bad hex data"},
        {"REGEDIT4\n[HKLM\\x]\n\"v\"=\"unterminated\n", 3, "unterminated"},
        {"REGEDIT4\n[HKLM\\x]\n\"v\"=\"\xf0\x9f\x98\x80\"\n", 3, "code page 936"},  // no GBK form
        // Blank lines and comments are counted.
        {"REGEDIT4\n\n; note\n[HKLM\\x]\n\"ok\"=\"1\"\n\n\"v\"=dword:zz\n", 7, "bad dword"},
        {"REGEDIT4\r\n[HKLM\\x]\r\n\"v\"=hex:01,\\\r\n  02,zz\r\n", 4, "bad hex data"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::LoadRegistryFile(c.text, &error)) << c.text;
        const std::string line = "registry file line " + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(error.rfind(line, 0), 0u) << c.text << " gave: " << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.text << " gave: " << error;
    }
}

}  // namespace
}  // namespace zipsetup
