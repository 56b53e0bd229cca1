// What publishers hand the packaging tool, decided by its parts: member
// names of other tools' archives, text file encodings, and the program and
// shortcut paths looked for among the installed files.
#include <gtest/gtest.h>
#include <zlib.h>

#include "common/utf8.h"
#include "tests/tools/pack/pack_test_support.h"
#include "tools/pack/inputs/input_checks.h"
#include "tools/pack/zip/member_checks.h"
#include "tools/pack/zip/member_name_decoding.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/inputs/text_encoding.h"

namespace zipsetup::pack {
namespace {

using testing::Gbk;

using testing::MessageOf;

// The high byte is the host and the low byte ten times the version: 0x14 is 20, so 2.0, and 0x1E
// is 30, so 3.0. The host decides how DecodeMemberName reads a name that has neither the UTF-8
// flag nor a valid Unicode path.
constexpr std::uint16_t kMadeOnWindows = 0x0014;  // host 0 (MS-DOS and Windows), version 2.0
constexpr std::uint16_t kMadeOnUnix = 0x031E;     // host 3, version 3.0

// Builds the Info-ZIP Unicode Path extra block: ID, size, version 1, the CRC-32 of the stored
// name, then the UTF-8 name. The CRC ties the block to the header's name, so passing another
// `storedName` or a nonzero `crcChange` gives a stale block, as left by a tool that renamed the
// member without updating it.
std::string UnicodePathBlock(const std::string& storedName, const std::string& utf8Name, int crcChange = 0) {
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), static_cast<uInt>(storedName.size())) + crcChange;
    // The ID 0x7075, low byte first.
    std::string block = "\x75\x70";
    // The size counts what follows it: one version byte, four CRC bytes and the name. A 17-byte
    // name gives 22.
    testing::PutU16(&block, static_cast<unsigned>(5 + utf8Name.size()));
    block += '\x01';
    testing::PutU32(&block, crc);
    return block + utf8Name;
}

// A row either expects a name or expects a refusal: exactly one of `expected` and `message` is
// set, and the loop below picks its branch by `expected`.
struct NameCase {
    const char* what;
    StoredMemberName stored;
    const char* expected;  // GBK bytes, or nullptr when refused
    const char* message;   // part of the refusal
};

TEST(MemberNameDecoding, EachRuleInItsOrder) {
    // Its UTF-8 bytes are GBK too (as "璇存槑/绋嬪簭.exe").
    const std::string utf8 = "说明/程序.exe";
    // The same name in both encodings lets the rows tell a conversion (UTF-8 in, GBK out) from
    // bytes passed through unchanged.
    const std::string gbk = Gbk(utf8);
    // The rows follow the precedence: flag 0x800, then a Unicode path with a matching CRC, then
    // the host. The third row puts a "UT" block of one data byte before the Unicode path, so the
    // decoder has to step over blocks by their size; its length 5 is given because the literal
    // contains zero bytes. A stale path is ignored, not refused, and the host rule then applies.
    const NameCase cases[] = {
        {"UTF-8 flag", {utf8, 0x800, kMadeOnWindows, ""}, gbk.c_str(), nullptr},
        {"UTF-8 flag on bytes that are not UTF-8", {gbk, 0x800, kMadeOnWindows, ""}, nullptr, "flagged UTF-8"},
        {"Unicode path whose CRC matches the stored name",
         {"zw/x.txt", 0, kMadeOnWindows, std::string("UT\x01\x00\x00", 5) + UnicodePathBlock("zw/x.txt", utf8)}, gbk.c_str(),
         nullptr},
        {"stale Unicode path (CRC of another name): the stored GBK name",
         {gbk, 0, kMadeOnWindows, UnicodePathBlock("other", "别的.txt")}, gbk.c_str(), nullptr},
        {"stale Unicode path with an ASCII name", {"a.txt", 0, kMadeOnUnix, UnicodePathBlock("b.txt", "别的.txt", 1)},
         "a.txt", nullptr},
        {"made on Unix, valid UTF-8 (Info-ZIP zip on Linux)", {utf8, 0, kMadeOnUnix, ""}, gbk.c_str(), nullptr},
        {"made on Windows: the bytes stay GBK even when they also read as UTF-8",
         {utf8, 0, kMadeOnWindows, ""}, utf8.c_str(), nullptr},
        {"made on Unix, not UTF-8 but GBK (a GBK locale)", {gbk, 0, kMadeOnUnix, ""}, gbk.c_str(), nullptr},
        {"made on Unix, neither", {"\xff\xfe.txt", 0, kMadeOnUnix, ""}, nullptr, "neither UTF-8 nor GBK"},
        {"made on Windows, not GBK", {"a\xff.txt", 0, kMadeOnWindows, ""}, nullptr, "make the archive again"},
        {"UTF-8 name with a character GBK cannot hold", {"图😀.png", 0, kMadeOnUnix, ""}, nullptr, "U+1F600"},
    };
    for (const NameCase& c : cases) {
        if (c.expected) {
            EXPECT_EQ(DecodeMemberName(c.stored, "--zip a.zip: member 1"), c.expected) << c.what;
        } else {
            // A refusal must carry the caller's context as well as the reason, since the context
            // is what tells the publisher which archive and member to look at.
            const std::string message = MessageOf([&] { DecodeMemberName(c.stored, "--zip a.zip: member 1"); });
            EXPECT_NE(message.find("--zip a.zip: member 1"), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
}

// `utf8` as a UTF-16 file, byte-order mark first.
std::string Utf16(const std::string& utf8, bool bigEndian) {
    std::u16string units;
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_TRUE(Utf8ToUtf16(utf8, &units)) << utf8;
    // U+FEFF written in each byte order. The mark is added as bytes because `units` holds only the
    // text.
    return bigEndian ? "\xFE\xFF" + Utf16ToBytes(units, ByteOrder::kBigEndian)
                     : "\xFF\xFE" + Utf16ToBytes(units, ByteOrder::kLittleEndian);
}

// When `expectedName` is null only `message` is checked and `guessed` is not read; otherwise
// `message` stays null.
struct EncodingCase {
    const char* what;
    std::string bytes;
    TextEncoding encoding;
    const char* expectedName;  // nullptr: refused
    // True in the kAuto rows read as UTF-16 or GBK. UTF-8 is not counted as a guess, nor is an
    // encoding the caller named.
    bool guessed;
    const char* message;  // part of the refusal
    const char* decoded = nullptr;  // the text read; nullptr: the test's text
};

// Every encoding (guessed, or told utf-8 or gbk) against every kind of file
// and byte-order mark: what is read, or where it is refused.
TEST(TextEncodingDetection, ByteOrderMarkThenUtf8ThenGbk) {
    // Holds CRLF line ends and no byte-order mark, so comparing with it also shows that line ends
    // are kept and marks removed.
    const std::string text = "许可协议\r\n第一条：随便用。\r\n";
    const std::string bom = "\xEF\xBB\xBF";
    // Offsets in the refusals count from the start of the file, mark included: three mark bytes
    // and "ab" put the bad byte at 5. In "a\xE2\x82\xAC" GBK pairs E2 with 82, which leaves AC at
    // offset 3 without a second byte. Literals with zero bytes need their explicit lengths, and
    // "\xEF\xBB\xBF" "ab\xC0" is split because the hex escape would otherwise swallow the letters
    // "ab".
    const EncodingCase cases[] = {
        {"UTF-8", text, TextEncoding::kAuto, "UTF-8", false, nullptr},
        {"UTF-8 with a byte-order mark", bom + text, TextEncoding::kAuto, "UTF-8 with a byte-order mark",
         false, nullptr},
        {"UTF-16 LE", Utf16(text, false), TextEncoding::kAuto, "UTF-16 LE", true, nullptr},
        {"UTF-16 BE", Utf16(text, true), TextEncoding::kAuto, "UTF-16 BE", true, nullptr},
        {"GBK, guessed", Gbk(text), TextEncoding::kAuto, "GBK", true, nullptr},
        {"UTF-8 told UTF-8", text, TextEncoding::kUtf8, "UTF-8", false, nullptr},
        {"UTF-8 with a byte-order mark told UTF-8", bom + text, TextEncoding::kUtf8, "UTF-8 with a byte-order mark",
         false, nullptr},
        {"UTF-16 LE told UTF-8", Utf16(text, false), TextEncoding::kUtf8, nullptr, false,
         "not valid UTF-8: the byte 0xFF at offset 0"},
        {"UTF-16 BE told UTF-8", Utf16(text, true), TextEncoding::kUtf8, nullptr, false,
         "not valid UTF-8: the byte 0xFE at offset 0"},
        {"GBK bytes told UTF-8", "ab" + Gbk(text), TextEncoding::kUtf8, nullptr, false,
         "not valid UTF-8: the byte 0xD0 at offset 2"},
        {"GBK, as told", Gbk(text), TextEncoding::kGbk, "GBK", false, nullptr},
        {"pure ASCII told GBK", "abc", TextEncoding::kGbk, "GBK", false, nullptr, "abc"},
        // The mark is dropped, not read as the GBK characters "锘" and "縜".
        {"a UTF-8 byte-order mark told GBK", bom + "abc", TextEncoding::kGbk, "GBK", false, nullptr, "abc"},
        {"GBK after a UTF-8 byte-order mark told GBK", bom + Gbk(text), TextEncoding::kGbk, "GBK", false, nullptr},
        {"a UTF-8 byte-order mark told GBK, then a bad byte", bom + "ab\xFF", TextEncoding::kGbk, nullptr, false,
         "the byte 0xFF at offset 5 is not GBK"},
        {"UTF-16 LE told GBK", Utf16(text, false), TextEncoding::kGbk, nullptr, false,
         "read as GBK, but the byte 0xFF at offset 0 is not GBK"},
        {"UTF-16 BE told GBK", Utf16(text, true), TextEncoding::kGbk, nullptr, false,
         "read as GBK, but the byte 0xFE at offset 0 is not GBK"},
        {"UTF-8 bytes told GBK", "a\xE2\x82\xAC", TextEncoding::kGbk, nullptr, false, "0xAC at offset 3"},
        {"neither", "ok \xD6\xD0\xFF", TextEncoding::kAuto, nullptr, false,
         "neither UTF-8 (the byte 0xD6 at offset 3 does not begin a UTF-8 character) nor GBK (the byte 0xFF at "
         "offset 5 is not GBK)"},
        {"UTF-16 of odd length", std::string("\xFF\xFE\x41\x00\x42", 5), TextEncoding::kAuto, nullptr, false,
         "offset 4, is half a character"},
        {"UTF-16 with a lone surrogate", std::string("\xFF\xFE\x41\x00\x00\xD8\x41\x00", 8), TextEncoding::kAuto,
         nullptr, false, "surrogate at offset 4"},
        {"UTF-8 with a byte-order mark, then a bad byte", "\xEF\xBB\xBF" "ab\xC0", TextEncoding::kAuto, nullptr,
         false, "0xC0 at offset 5"},
    };
    for (const EncodingCase& c : cases) {
        if (c.expectedName) {
            const DecodedText decoded = DecodeTextFile(c.bytes, c.encoding, "--license l.txt");
            EXPECT_EQ(decoded.encodingName, c.expectedName) << c.what;
            EXPECT_EQ(decoded.guessed, c.guessed) << c.what;
            EXPECT_EQ(decoded.utf8, c.decoded ? std::string(c.decoded) : text) << c.what;
        } else {
            const std::string message = MessageOf([&] { DecodeTextFile(c.bytes, c.encoding, "--license l.txt"); });
            EXPECT_NE(message.find("--license l.txt"), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
    // Checks the helper by hand: U+1F600 less 0x10000 is 0xF600, whose upper ten bits give D83D
    // and lower ten DE00, each written low byte first.
    EXPECT_EQ(Utf16("😀", false), std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6));
    EXPECT_EQ(DecodeTextFile(Utf16("好😀", false), TextEncoding::kAuto, "x").utf8, "好😀") << "surrogate pairs";
}

TEST(TextEncodingDetection, TheOptionValues) {
    EXPECT_EQ(ParseTextEncoding("", "--text-encoding"), TextEncoding::kAuto);
    EXPECT_EQ(ParseTextEncoding("auto", "--text-encoding"), TextEncoding::kAuto);
    EXPECT_EQ(ParseTextEncoding("utf-8", "--text-encoding"), TextEncoding::kUtf8);
    EXPECT_EQ(ParseTextEncoding("gbk", "--text-encoding"), TextEncoding::kGbk);
    // The refusal has to list the accepted values, so a new encoding changes this text too.
    EXPECT_NE(MessageOf([] { ParseTextEncoding("latin1", "--text-encoding"); }).find("auto, utf-8 and gbk"),
              std::string::npos);
}

TEST(FolderNames, WhatWindowsRefuses) {
    // The rows that pass matter as much as the others: "CONSOLE" only begins like a device name.
    // Device names are matched in any case, and an extension or a blank before the dot does not
    // free them, as "Lpt1.txt" and "NUL .x" show.
    const std::pair<const char*, const char*> cases[] = {
        {"演示软件", ""},
        {"App 2.0", ""},
        {"CONSOLE", ""},
        {"", "empty"},
        {"a\\b", "\"\\\""},
        {"a/b", "\"/\""},
        {"a:b", "\":\""},
        {"a*", "\"*\""},
        {"a?", "\"?\""},
        {"say \"hi\"", "\"\"\""},
        {"a<b>", "\"<\""},
        {"a|b", "\"|\""},
        {"tab\there", "control character"},
        {"name.", "ends in a dot or a blank"},
        {"name ", "ends in a dot or a blank"},
        {"con", "reserved device name"},
        {"Lpt1.txt", "reserved device name"},
        {"NUL .x", "reserved device name"},
    };
    for (const auto& [name, problem] : cases) {
        const std::string found = FolderNameProblem(name);
        // Rows without a problem need an exact comparison, since find() of an empty text succeeds
        // in any string and would accept every answer.
        if (*problem == '\0')
            EXPECT_EQ(found, "") << name;
        else
            EXPECT_NE(found.find(problem), std::string::npos) << name << ": " << found;
    }
}

// Makes archive members from readable names, stored as GBK like the paths the tests pass in. Only
// the name and the directory flag are set.
std::vector<ZipMember> Members(const std::vector<std::string>& utf8Names) {
    std::vector<ZipMember> members;
    for (const std::string& name : utf8Names) {
        ZipMember member;
        member.name = Gbk(name);
        // A ZIP directory is marked by its trailing slash. back() requires a name that is not
        // empty.
        member.isDirectory = name.back() == '/';
        members.push_back(member);
    }
    return members;
}

TEST(ProgramPaths, LeavingTheInstallationDirectory) {
    // What counts is whether the path climbs above its start at some point: "a\..\b.exe" goes one
    // down and one up and stays inside, while a second ".." leaves. Both slashes separate, and "."
    // changes nothing.
    const std::pair<const char*, bool> cases[] = {
        {"a\\b.exe", false}, {"..\\b.exe", true},    {"a\\..\\b.exe", false}, {"a\\..\\..\\b.exe", true},
        {"../b.exe", true},  {".\\.\\b.exe", false}, {"a\\.\\..\\b", false},  {"", false},
    };
    for (const auto& [path, leaves] : cases) EXPECT_EQ(LeavesInstallationDirectory(Gbk(path)), leaves) << path;
    // 0x5C as the second byte of a two-byte character is no separator.
    EXPECT_FALSE(LeavesInstallationDirectory(std::string("..\x95\x5C..", 6)));
}

TEST(ProgramPaths, WarningsNameWhatIsThere) {
    const std::vector<ZipMember> members = Members({"软件/", "软件/主程序.exe", "软件/工具.exe", "软件/说明.txt"});
    // Arguments after the program and the shortcut's fields after "|" are not part of the path,
    // and its backslash matches the slash in the member name.
    EXPECT_TRUE(ProgramPathWarnings(Gbk("软件\\主程序.exe /a"), Gbk("软件\\主程序.exe|n|d"), members).empty());
    const std::vector<std::string> missing = ProgramPathWarnings(Gbk("主程序.exe"), "", members);
    // ASSERT, so that a wrong count ends the test before missing[0] is read.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_NE(missing[0].find("no installed file is the program \"主程序.exe\""), std::string::npos) << missing[0];
    // The candidates come in archive order, with the folder and the text file left out.
    EXPECT_NE(missing[0].find("软件\\主程序.exe, 软件\\工具.exe"), std::string::npos) << missing[0];
    const std::vector<std::string> none = ProgramPathWarnings(Gbk("a.exe"), "", Members({"说明.txt"}));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].find("the archive holds no .exe file"), std::string::npos) << none[0];
    // Both paths climb out, and they are judged separately: the run program's warning comes first
    // and the last one names the shortcut option.
    const std::vector<std::string> out = ProgramPathWarnings(Gbk("..\\x.exe"), Gbk("..\\..\\y.exe|快捷|"), members);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[0].find("leads out of the installation directory"), std::string::npos) << out[0];
    EXPECT_NE(out[2].find("--shortcut"), std::string::npos) << out[2];
}

}  // namespace
}  // namespace zipsetup::pack
