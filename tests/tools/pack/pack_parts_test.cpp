// The packaging tool's parts: text conversion, times, member name rules and
// the read-back check of an assembled package.
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdlib>
#include <ostream>
#include <random>

#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"
#include "tools/pack/support/pack_error.h"
#include "tools/pack/inputs/package_checks.h"
#include "tools/pack/solid/solid_archive.h"
#include "tools/pack/solid/solid_stream.h"
#include "tools/pack/inputs/text_input.h"
#include "tools/pack/zip/zip_compress.h"
#include "tools/pack/zip/zip_from_folder.h"
#include "tools/pack/zip/zip_names.h"
#include "tools/pack/zip/zip_rewrite.h"
#include "tools/pack/zip/zip_writer.h"

namespace zipsetup::pack {
namespace {

using testing::Gbk;

using testing::MessageOf;

TEST(TextInput, ConvertsUtf8ToGbk) {
    // Each of the two Chinese characters becomes two GBK bytes, C8 ED and BC FE, while ASCII stays
    // one byte each. The second argument does not affect the result; it labels the input in error
    // messages.
    EXPECT_EQ(Utf8TextToGbk("软件 v1.0", "--name"), "\xc8\xed\xbc\xfe v1.0");
    EXPECT_EQ(Utf8TextToGbk("", "--name"), "");
}

// The error has to lead the user back to the input, so it carries the option label, the character
// itself and its code point. U+1F600 lies above U+FFFF and must be printed as one code point, not
// as two surrogates.
TEST(TextInput, NamesTheCharacterGbkCannotHold) {
    const std::string message = MessageOf([] { Utf8TextToGbk("好😀", "--license-title \"x\""); });
    EXPECT_NE(message.find("--license-title"), std::string::npos) << message;
    EXPECT_NE(message.find("😀"), std::string::npos) << message;
    EXPECT_NE(message.find("U+1F600"), std::string::npos) << message;
    const std::string lines = MessageOf([] { Utf8TextToGbk("一\r\n二\r\n三 ☃ 四", "--license a.txt"); });
    EXPECT_NE(lines.find("line 3"), std::string::npos) << lines;
    EXPECT_NE(lines.find("U+2603"), std::string::npos) << lines;
}

TEST(TextInput, RefusesWhatIsNotUtf8) {
    // Four ways to be invalid: GBK bytes, where ED cannot follow the lead byte C8; an encoded
    // surrogate (U+D800); an overlong form of the slash; and a lead byte F5, which would go past
    // U+10FFFF.
    for (const char* bad : {"\xc8\xed\xbc\xfe", "\xed\xa0\x80", "\xc0\xaf", "abc\xf5\x80\x80\x80"}) {
        const std::string message = MessageOf([&] { Utf8TextToGbk(bad, "--run"); });
        EXPECT_NE(message.find("--run: the text is not valid UTF-8"), std::string::npos) << message;
    }
}

// A bare LF becomes CRLF, an existing CRLF is not doubled and a lone CR is left alone. A byte
// order mark is dropped at the very start of the text but kept further in, where it is content.
TEST(TextInput, NormalisesTextFiles) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\xEF\xBB\xBFtitle\n", "title\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\xEF\xBB\xBF\nx", "\r\nx"},
        {"lone\rcr", "lone\rcr"},
        {"", ""},
        {"mid\xEF\xBB\xBF", "mid\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormaliseTextFile(c.in), c.out) << c.in;
}

TEST(ArchiveTimes, DosDateTimeIsTheUtcWallClock) {
    // The date holds years since 1980, month and day in 7, 4 and 5 bits; the time holds hours,
    // minutes and half seconds in 5, 6 and 5 bits. So 2021 is stored as 41 and 10 seconds as 5.
    // The expected value has the date in the upper 16 bits and the time in the lower.
    const struct {
        std::int64_t seconds;
        std::uint32_t date, time;
    } cases[] = {
        {1620284890, (41u << 9) | (5u << 5) | 6u, (7u << 11) | (8u << 5) | 5u},      // 2021-05-06 07:08:10
        {1620284891, (41u << 9) | (5u << 5) | 6u, (7u << 11) | (8u << 5) | 5u},      // odd seconds round down
        {951782400, (20u << 9) | (2u << 5) | 29u, 0u},                               // 2000-02-29
        {315532800, (0u << 9) | (1u << 5) | 1u, 0u},                                 // 1980-01-01
        {0, (0u << 9) | (1u << 5) | 1u, 0u},                                         // before 1980: clamped
        {4354819198, (127u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u}, // 2107-12-31 23:59:58
        {9000000000, (127u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u}, // after: clamped
    };
    for (const auto& c : cases)
        EXPECT_EQ(DosDateTimeFromUnix(c.seconds), (c.date << 16) | c.time) << c.seconds;
}

TEST(ArchiveTimes, ExtendedTimestampHoldsTheModificationTime) {
    // The block is the id UT, the size 5 in little-endian order, a flag byte of 1 for the
    // modification time alone, and the time as four little-endian bytes. The length 9 is given
    // because the literal contains zero bytes, where a plain C string would end.
    EXPECT_EQ(ExtendedTimestampBlock(0x12345678), std::string("UT\x05\x00\x01\x78\x56\x34\x12", 9));
    // A time before 1970 is written as zero, not wrapped into a large unsigned value.
    EXPECT_EQ(ExtendedTimestampBlock(-5), std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9));
}

TEST(ExtraField, KeepsOnlyBlocksThatStayTrue) {
    // An extra field is a chain of blocks, each with a two-byte id, a two-byte little-endian size
    // and that many data bytes. The string lengths here are the data sizes plus four: 5 + 4, 8 +
    // 4, 6 + 4 and 2 + 4.
    const std::string ut("UT\x05\x00\x01\x01\x02\x03\x04", 9);
    const std::string zip64("\x01\x00\x08\x00\x01\x02\x03\x04\x05\x06\x07\x08", 12);
    const std::string unicodePath("\x75\x70\x06\x00\x01\x00\x00\x00\x00\x41", 10);
    const std::string other("\x0a\x00\x02\x00\xAA\xBB", 6);
    // The zip64 block repeats sizes and the Unicode path block repeats the name, so both go stale
    // when a member is rewritten. The blocks that remain, including one with another id, keep
    // their order.
    EXPECT_EQ(FilterExtraField(zip64 + ut + unicodePath + other), ut + other);
    // The last header claims 9 data bytes but one follows. The intact block before it must
    // survive.
    EXPECT_EQ(FilterExtraField(ut + std::string("\x0a\x00\x09\x00\x01", 5)), ut) << "a block past the end is dropped";
    EXPECT_EQ(FilterExtraField(""), "");
}

// Keeps the name exactly as given and adds no trailing slash, so that tests can build a folder
// known by its attribute alone, such as "x" or "D".
ZipMember Folder(const std::string& utf8Name) {
    ZipMember m;
    m.name = Gbk(utf8Name);
    m.isDirectory = true;
    return m;
}
ZipMember File(const std::string& utf8Name) {
    ZipMember m;
    m.name = Gbk(utf8Name);
    return m;
}

TEST(MemberNames, AcceptsWhatTheInstallerCanExtract) {
    // Each list is one whole archive, because the rules look at members together: a file needs its
    // folder listed before it, and names must not collide. The name of exactly kMaxMemberNameBytes
    // is the longest accepted; the next test refuses one byte more.
    const std::vector<std::vector<ZipMember>> archives = {
        {File("readme.txt")},
        {Folder("程序/"), File("程序/主程序.exe"), Folder("程序/数据/"), File("程序/数据/a.dat")},
        {Folder("a/b/c/"), File("a/b/c/x"), File("a/b/y"), File("a/z")},  // a folder entry creates its parents
        {Folder("Bin/"), File("bin/tool.exe")},                          // folders compare without case
        {File("乗俓.txt")},  // second bytes 0x5C ("\") belong to the characters
        {File(std::string(kMaxMemberNameBytes, 'n'))},
        {Folder("x"), File("x/y")},  // a folder is a folder by its attribute
    };
    // CheckArchiveMembers reports by throwing. MessageOf turns that into text and gives "(no
    // error)" when nothing was thrown, so a failure here prints the reason for the refusal.
    for (const auto& members : archives) EXPECT_EQ(MessageOf([&] { CheckArchiveMembers(members, "test"); }), "(no error)")
        << ::testing::PrintToString(members.back().name);
}

TEST(MemberNames, RefusesWhatWouldFailOrEscape) {
    // The expected text ties each case to its own rule, so that a name refused for a different
    // reason fails the test. Device names are matched without case, with an extension, and with a
    // blank before the extension. "d/" and "D" collide because case and the trailing slash do not
    // count. In the case with the Chinese folder its entry does exist, but after the file in it,
    // which is too late.
    const struct {
        std::vector<ZipMember> members;
        const char* expected;
    } cases[] = {
        {{}, "nothing to install"},
        {{File("")}, "empty name"},
        {{File("a/../../evil.exe")}, "\"..\""},
        {{File("../evil.exe")}, "\"..\""},
        {{Folder("./")}, "\".\""},
        {{File("/etc/passwd")}, "empty path part"},
        {{File("a//b")}, "empty path part"},
        {{File("a\\b.txt")}, "backslash"},
        {{File("C:/x.txt")}, "character :"},
        {{File("what?.txt")}, "character ?"},
        {{File("tab\there")}, "control character"},
        {{File("name.")}, "dot or a blank"},
        {{File("name ")}, "dot or a blank"},
        {{File("CON")}, "reserved device name"},
        {{Folder("dir/"), File("dir/nul.txt")}, "reserved device name"},
        {{File("Lpt1 .log")}, "reserved device name"},
        {{File(std::string(kMaxMemberNameBytes + 1, 'n'))}, "at most 259"},
        {{File("a.txt"), File("A.TXT")}, "same name"},
        {{Folder("d/"), Folder("D")}, "same name"},
        {{File("程序/主程序.exe"), Folder("程序/")}, "no folder entry for \"程序/\""},
        {{Folder("a/"), File("a/b/c.txt")}, "no folder entry for \"a/b/\""},
    };
    for (const auto& c : cases) {
        const std::string message = MessageOf([&] { CheckArchiveMembers(c.members, "--zip x.zip"); });
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // The label passed in must be in each message too, since it tells the user which input
        // holds the bad member.
        EXPECT_NE(message.find("--zip x.zip"), std::string::npos) << message;
    }
}

// A small package to start from: a test changes the fields it is about and leaves the others at
// values that assemble. The constructor gives each field a source label with its index, which lets
// a test check which field an error message blames.
struct Given {
    PackageContents contents;
    FieldSources sources;
    Given() {
        for (int i = 0; i < kPackageFieldCount; ++i) sources[i] = "field " + std::to_string(i);
        contents.fields[0] = "PK\x03\x04 archive";
        contents.fields[static_cast<int>(PackageField::SoftwareName)] = Gbk("软件");
    }
    // Returns a reference, so that assigning through it or clearing it changes the contents that
    // are assembled later.
    Bytes& operator[](PackageField f) { return contents.fields[static_cast<int>(f)]; }
};

TEST(PackageReadBack, AcceptsAPackageThatReadsBackExactly) {
    Given given;
    given[PackageField::Icon] = std::string("\x00\x00\x01\x00\x00<", 6);  // zero bytes are fine in byte arrays
    // Compare this with the next test, where the same field is refused for holding the start
    // marker of a later field. The marker's place in the field order decides whether reading back
    // could go wrong.
    given[PackageField::LicenseText] = Gbk("条款：<许可协议标题> 只是文字");  // an earlier field's start marker
    const Bytes package = AssembleCheckedPackage(given.contents, given.sources, BuiltInIntegritySalt());
    // The finished bytes are evaluated once more from outside, with the salt they were assembled
    // with; a different salt would not match the digest.
    EXPECT_EQ(EvaluateSetupPackage(ByteSpan(package), BuiltInIntegritySalt()).verdict, PackageVerdict::Accepted);
}

TEST(PackageReadBack, RefusesMarkersThatWouldChangeWhatIsRead) {
    const struct {
        PackageField field;
        std::string content;
        // What the message must quote, in UTF-8, although the package and the field content hold
        // GBK bytes.
        const char* marker;
    } cases[] = {
        {PackageField::LicenseText, "a</许可协议内容>b", "</许可协议内容>"},        // its own end marker
        {PackageField::LicenseText, "see <软件名称>", "<软件名称>"},               // a later field's start
        {PackageField::Archive, "PK..<许可协议标题>..", "<许可协议标题>"},         // inside the archive
        {PackageField::Archive, "PK..</安装程序文件>..", "</安装程序文件>"},
        {PackageField::SetupText, "x</安装数据>y", "</安装数据>"},                 // the outer end
        {PackageField::ErrorPageUrl, "http://x/<完整性校验>", "<完整性校验>"},      // the digest's start
        {PackageField::Cover, "BM<安装出错打开指定网页>", "<安装出错打开指定网页>"},
        // An uninstall field the publisher did not turn on, and one cut short.
        {PackageField::Archive, "PK..<卸载信息>on</卸载信息>..", "<卸载信息>"},
        {PackageField::Uninstall, "<发布者>a</卸载信息>b</发布者>", "</卸载信息>"},
        {PackageField::CoverUrl, "https://x/</封面网页>", "</封面网页>"},
    };
    for (const auto& c : cases) {
        // A fresh package for each case keeps the content of the case before it from causing the
        // refusal.
        Given given;
        given[c.field] = Gbk(c.content);
        const std::string message =
            MessageOf([&] { AssembleCheckedPackage(given.contents, given.sources, BuiltInIntegritySalt()); });
        EXPECT_NE(message.find("would not read back"), std::string::npos) << c.content << ": " << message;
        EXPECT_NE(message.find(std::string("\"") + c.marker + "\""), std::string::npos) << message;
        // The blame must fall on the field that contains the marker, not on the field the marker
        // belongs to. For a licence title marker inside the archive, the message names the
        // archive's source.
        EXPECT_NE(message.find("field " + std::to_string(static_cast<int>(c.field))), std::string::npos) << message;
    }
}

TEST(PackageReadBack, RefusesZeroBytesInTexts) {
    Given given;
    // The length 11 is 7 bytes of program name, the zero byte and 3 bytes after it. Without it the
    // string would end at the zero and the test would check nothing. The icon in the first
    // read-back test may hold zeros because it is a byte array, not a text.
    given[PackageField::RunAfterInstall] = std::string("app.exe\0--x", 11);
    const std::string message =
        MessageOf([&] { AssembleCheckedPackage(given.contents, given.sources, BuiltInIntegritySalt()); });
    EXPECT_NE(message.find("zero byte"), std::string::npos) << message;
}

TEST(PackageReadBack, RefusesAnEmptyArchive) {
    Given given;
    given[PackageField::Archive].clear();
    // With no archive bytes the assembling itself must throw, so that no package is handed back
    // that the installer would turn down.
    const std::string message =
        MessageOf([&] { AssembleCheckedPackage(given.contents, given.sources, BuiltInIntegritySalt()); });
    EXPECT_NE(message.find("refuse"), std::string::npos) << message;
}

TEST(PackageMarkers, AllThirtyAreKnown) {
    // One start and one end marker for each field, plus four that belong to no field. A new field
    // therefore has to bring both of its markers into the list.
    EXPECT_EQ(AllPackageMarkers().size(), 4u + 2u * kPackageFieldCount);
    EXPECT_TRUE(ContainsPackageMarker(ByteSpan(Gbk("..</软件图标>.."))));
    // Markers are matched byte for byte, so one blank before the closing bracket makes this
    // ordinary text.
    EXPECT_FALSE(ContainsPackageMarker(ByteSpan(Gbk("<软件图标 >"))));
}

// Undoes raw deflate in a single call. The size must be the exact uncompressed size: Z_FINISH
// reaches Z_STREAM_END when the output fits, and total_out then shows that the data was not
// shorter. The checks do not stop the function, so inflateEnd runs after a failed one as well.
std::string InflateRaw(const std::string& deflated, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    // Negative window bits select raw deflate without the zlib header and trailer, which is the
    // form a zip member holds.
    EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    // zlib declares its input pointer without const but does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size() + 0);
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.total_out, size);
    inflateEnd(&stream);
    return out;
}

TEST(MemberData, NeverHoldsAPackageMarkerAsItIs) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(3000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const std::string marker = texts::kMarkerArchiveEnd;
    const struct {
        const char* label;
        std::string data;
    } cases[] = {
        {"short", marker},
        {"incompressible around it", noise + marker + noise},  // zlib would copy it in a stored block
        {"compressible around it", std::string(5000, 'a') + marker + std::string(5000, 'b')},
        {"every byte value", [] {
             std::string all;
             for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
             return all + texts::kMarkerDigestStart;
         }()},
    };
    for (const auto& c : cases) {
        ZipMember member;
        CompressMemberData(ByteSpan(c.data), &member);
        // Storing would keep the marker's bytes visible, and the read-back check refuses an
        // archive that contains one. Even the short case, which deflate may not shrink, must
        // therefore be deflated.
        EXPECT_EQ(member.method, Z_DEFLATED) << c.label;
        EXPECT_FALSE(ContainsPackageMarker(ByteSpan(member.data))) << c.label;
        EXPECT_EQ(InflateRaw(member.data, c.data.size()), c.data) << c.label;
        // The checksum and the size describe the data before compression, whichever method was
        // used, since an extractor compares them with what it unpacked.
        EXPECT_EQ(member.crc, crc32(0, reinterpret_cast<const Bytef*>(c.data.data()), static_cast<uInt>(c.data.size())));
        EXPECT_EQ(member.uncompressedSize, c.data.size());
    }
}

// Every level gives data the installer's zlib inflates back; level 0 and
// data that does not shrink are stored, unless the data holds a marker.
TEST(MemberData, EveryLevelGivesPlainDeflate) {
    std::mt19937 random(7);
    std::string noise(20000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string text;
    while (text.size() < 50000) text += "member archive package " + std::to_string(text.size() % 977) + "\n";
    // A marker between text that shrinks and noise that does not, so it sits where a compressor
    // may change from coded blocks to stored ones.
    const std::string marked = text + texts::kMarkerDigestStart + noise;
    for (int level = kMinDeflateLevel; level <= kMaxDeflateLevel; ++level) {
        // The loop goes over pointers so that the expectation below can tell the three inputs
        // apart by address.
        for (const std::string* data : std::initializer_list<const std::string*>{&text, &noise, &marked}) {
            ZipMember member;
            CompressMemberData(ByteSpan(*data), &member, level);
            const bool stored = member.method == 0;
            // Text is stored at level 0 and deflated above it, noise is stored at each level, and
            // the marked data is deflated at each level, even at 0.
            EXPECT_EQ(stored, data != &marked && (level == 0 || data == &noise)) << level;
            EXPECT_EQ(stored ? member.data : InflateRaw(member.data, data->size()), *data) << level;
            EXPECT_FALSE(ContainsPackageMarker(ByteSpan(member.data))) << level;
            // Levels run up to 12, but the level recorded in the member stays on zlib's scale,
            // which ends at 9.
            EXPECT_LE(member.level, 9);
        }
    }
    ZipMember fastest, smallest, member;
    CompressMemberData(ByteSpan(text), &fastest, 1);
    CompressMemberData(ByteSpan(text), &smallest, 12);
    EXPECT_LT(smallest.data.size(), fastest.data.size());  // the level is honoured
    // 13 is one past the highest level and is refused, not lowered to 12.
    EXPECT_THROW(CompressMemberData(ByteSpan(text), &member, 13), InputError);
}

TEST(MemberData, StoresWhatDeflateCannotShrink) {
    ZipMember member;
    // With the fixed codes deflate needs 3 header bits, 3 times 8 bits for the letters and 7 bits
    // for the end: 34 bits, or 5 bytes against 3.
    CompressMemberData(ByteSpan(std::string("abc")), &member);
    EXPECT_EQ(member.method, 0);
    EXPECT_EQ(member.data, "abc");
    // The same member is used again on purpose: the method and data of the first call must be
    // replaced, not added to.
    CompressMemberData(ByteSpan(std::string(1000, 'a')), &member);
    EXPECT_EQ(member.method, Z_DEFLATED);
    EXPECT_EQ(InflateRaw(member.data, 1000), std::string(1000, 'a'));
}

TEST(SolidArchive, TheFormFollowsTheOutputUnlessGivenAndTheLevelSetsItsEffort) {
    using C = ArchiveCompression;
    // An empty option means it was not given, and then an installer gets the solid form and any
    // other output deflate. A given form wins over the output, as the last two cases show.
    struct Case {
        const char* given;
        bool installer;
        C expected;
    } cases[] = {{"", true, C::kSolid}, {"", false, C::kDeflate}, {"solid", false, C::kSolid},
                 {"deflate", true, C::kDeflate}};
    for (const Case& c : cases) EXPECT_EQ(ParseCompression(c.given, c.installer), c.expected) << c.given;
    EXPECT_NE(MessageOf([] { ParseCompression("lzma", true); }).find("--compression"), std::string::npos);

    // A level no longer picks the form: it is the effort of the form there is.
    struct Level {
        const char* given;
        C form;
        int expected;  // -1: refused
    } levels[] = {{"", C::kSolid, 9},      {"0", C::kSolid, 0},     {"9", C::kSolid, 9},
                  {"10", C::kSolid, -1},   {"", C::kDeflate, 10},   {"12", C::kDeflate, 12},
                  {"13", C::kDeflate, -1}, {"x", C::kSolid, -1},    {"-1", C::kDeflate, -1}};
    for (const Level& l : levels) {
        if (l.expected >= 0) {
            EXPECT_EQ(ParseLevel(l.given, l.form), l.expected) << l.given;
            continue;
        }
        const std::string message = MessageOf([&] { ParseLevel(l.given, l.form); });
        EXPECT_NE(message.find("--level"), std::string::npos) << message;
        // The range is explained in each refusal, also when the form is deflate or the text is not
        // a number.
        EXPECT_NE(message.find("solid levels are 0"), std::string::npos) << message;
    }
}

TEST(SolidArchive, FoldersFirstThenExecutablesByExtensionAndNameThenTheRest) {
    std::vector<ZipMember> members(7);
    // Worked through: the folders b/ and b/c/ keep their order, x.dll goes before a.exe because
    // the extension is compared before the name, and z.txt, a.txt and y.png stay in the order
    // given, unsorted.
    const char* names[] = {"b/", "b/z.txt", "b/c/", "a.txt", "b/c/x.dll", "y.png", "b/a.exe"};
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].name = names[i];
        members[i].isDirectory = members[i].name.back() == '/';
    }
    members[4].data = testing::SyntheticPe().Make();
    members[6].data = members[4].data;
    // Executables are recognised by their content. Two matching first letters are not enough, so
    // this member stays with the rest.
    members[1].data = "MZ not an image";
    OrderForSolid(&members);
    std::vector<std::string> order;
    for (const auto& m : members) order.push_back(m.name);
    EXPECT_EQ(order, (std::vector<std::string>{"b/", "b/c/", "b/c/x.dll", "b/a.exe", "b/z.txt", "a.txt", "y.png"}));
}

// The blocks of an XZ stream as its index and block headers give them.
struct SolidBlock {
    std::uint64_t size = 0;  // uncompressed
    bool x86 = false;        // the x86 branch filter before LZMA2
    std::uint32_t dictionary = 0;
    bool operator==(const SolidBlock& o) const { return size == o.size && x86 == o.x86 && dictionary == o.dictionary; }
};
// Lets a failed comparison print readable blocks. It must be in the namespace of SolidBlock, where
// googletest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const SolidBlock& b) {
    return out << "{" << b.size << (b.x86 ? " x86" : "") << " dict " << b.dictionary << "}";
}

// Reads the stream from its end: the fixed-size footer gives the size of the index, the index
// gives the place and uncompressed size of each block, and each block's own header gives its
// filters. It expects one stream with nothing after the footer.
std::vector<SolidBlock> BlocksOf(const Bytes& stream) {
    std::vector<SolidBlock> blocks;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
    lzma_stream_flags footer;
    EXPECT_EQ(lzma_stream_footer_decode(&footer, bytes + stream.size() - LZMA_STREAM_HEADER_SIZE), LZMA_OK);
    lzma_index* index = nullptr;
    std::uint64_t memlimit = UINT64_MAX;
    // The index ends where the footer begins, so its start is found by stepping back over both.
    // The decoder moves this position forward as it reads.
    std::size_t position = stream.size() - LZMA_STREAM_HEADER_SIZE - footer.backward_size;
    EXPECT_EQ(lzma_index_buffer_decode(&index, &memlimit, nullptr, bytes, &position, stream.size()), LZMA_OK);
    // A failed decode leaves no index. The empty list returned here then fails the caller's
    // comparison too.
    if (!index) return blocks;
    lzma_index_iter it;
    lzma_index_iter_init(&it, index);
    // The iterator returns true when there are no more blocks, hence the negation.
    while (!lzma_index_iter_next(&it, LZMA_INDEX_ITER_BLOCK)) {
        // One slot more than the longest filter chain, for the entry that ends the list.
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        lzma_block header{};
        // liblzma needs the version, the check type, the filter array and the header size set
        // before it decodes a block header. The header size comes from the block's first byte.
        header.version = 0;
        header.check = footer.check;
        header.filters = filters;
        const std::uint8_t* at = bytes + it.block.compressed_file_offset;
        header.header_size = lzma_block_header_size_decode(*at);
        EXPECT_EQ(lzma_block_header_decode(&header, nullptr, at), LZMA_OK);
        SolidBlock block;
        block.size = it.block.uncompressed_size;
        for (int i = 0; filters[i].id != LZMA_VLI_UNKNOWN; ++i) {
            if (filters[i].id == LZMA_FILTER_X86) block.x86 = true;
            if (filters[i].id == LZMA_FILTER_LZMA2)
                block.dictionary = static_cast<const lzma_options_lzma*>(filters[i].options)->dict_size;
            // No allocator was passed, so liblzma took the options from malloc and the caller has
            // to free them. A filter without options leaves a null pointer, which free accepts.
            free(filters[i].options);
        }
        blocks.push_back(block);
    }
    lzma_index_end(index, nullptr);
    return blocks;
}

Bytes Pseudorandom(std::size_t size, unsigned seed) {
    // The seed alone fixes the content, seven letters from a to g, so two calls with the same size
    // and seed give equal bytes.
    std::mt19937 random(seed);
    Bytes bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 7 + 'a');  // compressible, never one run
    return bytes;
}

// The blocks the packer plans: runs split into equal pieces, one per core
// above the parallel size and none above the largest block; the x86 filter
// on its segment's blocks only; each dictionary the block's size rounded up
// to a power of two (at least 4 KiB, at most the largest); and every plan
// decodes to the archive it was made of.
TEST(SolidStream, BlocksFollowTheSegmentsTheCoresAndTheLargestBlock) {
    struct Case {
        const char* what;
        // A segment is given by its end offset in the archive, not by its length: {12000, true},
        // {30000, false} leaves 18000 bytes for the second.
        std::vector<SolidSegment> segments;
        // A maxBlockBytes of 0 sets no limit.
        std::uint64_t parallelAbove, maxBlockBytes;
        unsigned threads;
        std::vector<SolidBlock> expected;
    };
    // 30000 bytes with blocks of at most 7000 need five pieces of 6000, although there are two
    // threads. 10001 bytes in three pieces are cut at 3333 and 6667, giving 3333, 3334 and 3334. A
    // block of 18000 rounds up to a dictionary of 32768; one of 200000 would need 262144 and is
    // held at 65536.
    const Case cases[] = {
        {"one run below the parallel size", {{30000, false}}, 40000, 0, 3, {{30000, false, 32768}}},
        {"one run above it: one block per core", {{30000, false}}, 20000, 0, 3,
         {{10000, false, 16384}, {10000, false, 16384}, {10000, false, 16384}}},
        {"the largest block splits further than the cores", {{30000, false}}, 20000, 7000, 2,
         {{6000, false, 8192}, {6000, false, 8192}, {6000, false, 8192}, {6000, false, 8192}, {6000, false, 8192}}},
        {"uneven pieces", {{10001, false}}, 0, 0, 3, {{3333, false, 4096}, {3334, false, 4096}, {3334, false, 4096}}},
        {"an x86 segment then the rest", {{12000, true}, {30000, false}}, 40000, 0, 2,
         {{12000, true, 16384}, {18000, false, 32768}}},
        {"both segments split", {{12000, true}, {30000, false}}, 10000, 0, 2,
         {{6000, true, 8192}, {6000, true, 8192}, {9000, false, 16384}, {9000, false, 16384}}},
        {"an empty segment is no block", {{0, true}, {30000, false}}, 40000, 0, 2, {{30000, false, 32768}}},
        {"the dictionary stops at the largest", {{200000, false}}, 1u << 30, 0, 1, {{200000, false, 65536}}},
    };
    const Bytes archive = Pseudorandom(200000, 3);
    for (const Case& c : cases) {
        SolidSettings settings;
        settings.parallelAbove = c.parallelAbove;
        settings.maxBlockBytes = c.maxBlockBytes;
        settings.threads = c.threads;
        settings.dictionaryBytes = 65536;
        // The last segment must end where the data ends, so each case compresses just that much of
        // the shared archive.
        const std::uint64_t total = c.segments.back().end;
        const ByteSpan data(archive.data(), static_cast<std::size_t>(total));
        const Bytes stream = CompressSolid(data, c.segments, settings);
        EXPECT_EQ(BlocksOf(stream), c.expected) << c.what;
        EXPECT_EQ(DecompressSolid(ByteSpan(stream), c.what), Bytes(archive, 0, total)) << c.what;
        // The same archive given in pieces that cut across the blocks.
        const std::vector<ByteSpan> pieces = {ByteSpan(data.data, 777), ByteSpan(data.data + 777, data.size - 777)};
        EXPECT_EQ(DecompressSolid(ByteSpan(CompressSolid(pieces, c.segments, settings)), c.what), Bytes(archive, 0, total))
            << c.what;
    }
}

TEST(SolidStream, SegmentsOutOfOrderOrShortOfTheEndAreRefused) {
    const Bytes archive = Pseudorandom(1000, 4);
    // The ends must rise and the last one must equal the data size, 1000 here. An empty list
    // covers nothing and is refused as well.
    const std::vector<SolidSegment> wrong[] = {
        {{600, true}, {400, false}, {1000, false}},  // out of order
        {{600, false}},                              // short of the end
        {{1200, false}},                             // past the end
        {},
    };
    for (const auto& segments : wrong) EXPECT_THROW(CompressSolid(ByteSpan(archive), segments), OutputError);
}

// The packer's archive: the x86 filter over the folders and the 32-bit
// images at the front, ending where the last of them ends; x86-64 images and
// the rest go without it.
TEST(SolidStream, TheX86SegmentEndsAfterTheLast32BitImage) {
    // Its code is for another machine, so it must fall behind the 32-bit images and outside the
    // filtered segment.
    testing::SyntheticPe amd64;
    amd64.pe32Plus = true;
    std::vector<ZipMember> members(5);
    const char* names[] = {"app/", "app/one.exe", "app/two.dll", "app/wide.exe", "app/readme.txt"};
    const Bytes data[] = {"", testing::SyntheticPe().Make(), testing::SyntheticPe().Make(), amd64.Make(),
                          Pseudorandom(5000, 5)};
    for (std::size_t i = 0; i < members.size(); ++i) {
        members[i].name = names[i];
        members[i].isDirectory = i == 0;
        members[i].data = data[i];
        members[i].uncompressedSize = data[i].size();
    }
    OrderForSolid(&members);
    // This stops the test on failure, because index 2 is used below as the end of the segment. The
    // order is the folder, two.dll, one.exe, wide.exe, readme.txt.
    ASSERT_EQ(members[2].name, "app/one.exe");  // the last 32-bit image (after app/two.dll)
    const ZipLayout layout = LayOutZip(members);
    const Bytes stream = MakeSolidArchive(members);
    ASSERT_FALSE(stream.empty());
    const std::vector<SolidBlock> blocks = BlocksOf(stream);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[0].x86);
    // The first block covers the folder and both 32-bit images with their zip headers, so its size
    // is the offset at which the third member ends in the layout.
    EXPECT_EQ(blocks[0].size, layout.memberEnds[2]);
    EXPECT_FALSE(blocks[1].x86);
    EXPECT_EQ(blocks[0].size + blocks[1].size, layout.size);

    // Without a 32-bit image: one block, no filter.
    members.erase(members.begin() + 1, members.begin() + 3);
    const std::vector<SolidBlock> plain = BlocksOf(MakeSolidArchive(members));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].x86);
}

}  // namespace
}  // namespace zipsetup::pack
