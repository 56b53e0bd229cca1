// zipsetup-pack run as a publisher runs it: every field round trip, the
// installer form, embed, inspect and its exit codes, and every refusal of
// bad input with no file left under the output name.
#include <nlohmann/json.hpp>

#include <functional>

#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "package/md5.h"
#include "package/pe_sections.h"
#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"

namespace zipsetup::testing {
namespace {

using Json = nlohmann::json;

// Starts with a UTF-8 byte order mark and ends its lines with a bare LF. The package must hold it
// without the mark and with CR LF, so both conversions show in one text.
const char kLicenceUtf8[] = "\xEF\xBB\xBF软件许可协议\n第一条：随便用。\n";
// Already has CR LF and no line break at its end; both must come through untouched, which a
// conversion that doubled the CR or added a final line break would break.
const char kNoticeUtf8[] = "安装须知\r\n请先关闭程序。";

class PackTool : public ScratchTest {
public:
    // Path is protected in ScratchTest. The preparing functions in the refusal table are plain
    // lambdas outside the class that get a PackTool pointer, so they need this public way to a
    // scratch path.
    fs::path At(const std::string& name) const { return Path(name); }

protected:
    void SetUp() override {
        ScratchTest::SetUp();
        // app holds the software's own folder, named as --name says.
        WriteFile(Path("app/示例软件/主程序.exe"), "MZ pretend program");
        // With the program, these files make seven archive members: the folders 示例软件, 数据 and 图片,
        // and four files. Tests below count on seven, so a file added here changes their numbers.
        WriteFile(Path("app/示例软件/说明.txt"), "readme\n");
        WriteFile(Path("app/示例软件/数据/配置.ini"), "[a]\nb=1\n");
        // An empty file three folders down, so that a member without data and a folder that holds
        // nothing else are part of each full build.
        WriteFile(Path("app/示例软件/数据/图片/空.bin"), "");
        WriteFile(Path("licence.txt"), kLicenceUtf8);
        WriteFile(Path("notice.txt"), kNoticeUtf8);
        WriteFile(Path("icon.ico"), TinyIconFile());
        WriteFile(Path("cover.bmp"), TinyBitmapFile());
        // The default synthetic image is unsigned and has room for one more section. Cases that
        // need a stub the packer refuses write their own over it.
        WriteFile(Path("stub.exe"), SyntheticPe().Make());
    }

    // A build with every option, the output named last.
    std::vector<std::string> FullBuild(const std::string& output) const {
        // -o and its value must stay the last two arguments: callers add options by inserting at
        // end() - 2, and an insertion there would split another pair if something followed the
        // output. The ending of the output's name chooses the form: .exe gives an installer, the
        // other names used here a bare package.
        return {"build",           "--name",         "示例软件",
                "--files",         Path("app").string(),
                "--license",       Path("licence.txt").string(),
                "--license-title", "许可协议 v2",
                "--notice",        Path("notice.txt").string(),
                "--notice-title",  "安装说明",
                "--icon",          Path("icon.ico").string(),
                "--cover",         Path("cover.bmp").string(),
                "--run",           "示例软件\\主程序.exe /first",
                "--end-processes", "主程序.exe,helper.exe",
                "--shortcut",      "示例软件\\主程序.exe|示例软件|示例",
                "--error-url",     "https://example.com/帮助?x=1",
                "--stub",          Path("stub.exe").string(),
                "-o",              Path(output).string()};
    }
};

TEST_F(PackTool, RawPackageHoldsEveryFieldAsGiven) {
    const ToolResult result = Run(FullBuild("out.pkg"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string package = ReadFile(Path("out.pkg"));
    // Evaluated with the library's own reader and the built-in salt, which the tool uses when no
    // --salt-file is given. The fields below are read only after the verdict is accepted.
    const PackageEvaluation evaluation = EvaluateSetupPackage(ByteSpan(package), BuiltInIntegritySalt());
    ASSERT_EQ(evaluation.verdict, PackageVerdict::Accepted);
    const PackageFields& f = evaluation.fields;
    EXPECT_EQ(f.licenseTitle, Gbk("许可协议 v2"));
    // Checks the licence against its source text: the mark at the start is gone and both line ends
    // have become CR LF.
    EXPECT_EQ(f.licenseText, Gbk("软件许可协议\r\n第一条：随便用。\r\n")) << "BOM dropped, CR LF";
    EXPECT_EQ(f.setupTitle, Gbk("安装说明"));
    EXPECT_EQ(f.setupText, Gbk(kNoticeUtf8)) << "CR LF kept as it is";
    EXPECT_EQ(f.iconBytes.ToBytes(), ReadFile(Path("icon.ico")));
    EXPECT_EQ(f.coverBytes.ToBytes(), TinyBitmapFile());
    EXPECT_EQ(f.runAfterInstall, Gbk("示例软件\\主程序.exe /first"));
    EXPECT_EQ(f.processesToEnd, Gbk("主程序.exe,helper.exe"));
    EXPECT_EQ(f.shortcutSpec, Gbk("示例软件\\主程序.exe|示例软件|示例"));
    EXPECT_EQ(f.softwareName, Gbk("示例软件"));
    EXPECT_EQ(f.errorPageUrl, Gbk("https://example.com/帮助?x=1"));
    // All twelve fields are there, in package order; the uninstall field
    // only with --uninstall.
    const ByteSpan data = evaluation.parts.installData;
    // Starts at 0 and moves up to each marker found. A missing marker gives -1, so the one
    // comparison below catches both an absent field and one out of order.
    std::int64_t previous = 0;
    for (const auto& field : PackageFieldTable()) {
        const std::int64_t at = FindBytes(data, field.startMarker);
        // The optional field must be absent, as FullBuild does not pass --uninstall. It is skipped
        // before previous is updated, so its -1 does not disturb the order check.
        if (field.optional) {
            EXPECT_EQ(at, -1) << static_cast<int>(field.field);
            continue;
        }
        EXPECT_GT(at, previous);
        previous = at;
    }
    // minizip reads the archive directly here, which works because a bare package is not solid by
    // default; an installer's archive is, as the next test has to allow for.
    const std::vector<ArchiveEntry> entries = ReadArchive(f.archive.ToBytes(), dir_);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].name, Gbk("示例软件/"));
    EXPECT_EQ(entries[1].name, Gbk("示例软件/主程序.exe"));
    EXPECT_EQ(entries[1].data, "MZ pretend program");
}

TEST_F(PackTool, InstallerCarriesTheSamePackageInItsSection) {
    std::vector<std::string> solidPackage = FullBuild("out.pkg");
    // Without this the two packages would differ, as a bare package has another default. The
    // option goes in front of -o, which must stay last.
    solidPackage.insert(solidPackage.end() - 2, {"--compression", "solid"});  // an installer's default
    ASSERT_EQ(Run(solidPackage).exitCode, 0);
    const ToolResult result = Run(FullBuild("Setup.EXE"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string installer = ReadFile(Path("Setup.EXE"));
    // A byte for byte comparison, so two builds of the same input must give the same package, and
    // the section must return exactly the package's length without any padding.
    EXPECT_EQ(FindSectionInFile(ByteSpan(installer), kPackageSectionName).ToBytes(), ReadFile(Path("out.pkg")));
    // The first 0x40 bytes are the DOS header, which putting in the package must leave as the stub
    // has it.
    EXPECT_EQ(installer.substr(0, 0x40), ReadFile(Path("stub.exe")).substr(0, 0x40));
    // The installer must be marked executable for its owner although the stub, written by
    // WriteFile, need not be.
    EXPECT_NE(fs::status(Path("Setup.EXE")).permissions() & fs::perms::owner_exec, fs::perms::none);
    // The whole folder is compared, not just the output, so a temporary file left behind by either
    // build fails the test.
    EXPECT_EQ(Listing(dir_), (std::set<std::string>{"app", "licence.txt", "notice.txt", "icon.ico", "cover.bmp",
                                                     "stub.exe", "out.pkg", "Setup.EXE"}));
}

TEST_F(PackTool, InspectJsonShowsEveryFieldAndTheVerdict) {
    ASSERT_EQ(Run(FullBuild("setup.exe")).exitCode, 0);
    for (const char* file : {"setup.exe"}) {
        // --field-digests is needed for the md5 entries checked below; the second half of the test
        // leaves it out to see them gone.
        const ToolResult result = Run({"inspect", "--json", "--field-digests", Path(file).string()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Json json = Json::parse(result.out);
        std::set<std::string> keys;
        for (const auto& item : json.items()) keys.insert(item.key());
        // Every field by its key (the uninstaller's only when the package
        // carries one), then the reports.
        std::set<std::string> expected = {"versionDetails", "valid", "digest", "storedDigest", "archive",
                                          "members", "unsignedPeFiles", "signed", "certificateTable"};
        for (const PackageFieldMarkers& field : PackageFieldTable())
            if (field.field != PackageField::Uninstaller) expected.insert(field.inspectKey);
        // Guards the comparison that follows: 9 report keys and at least 15 field keys, so a field
        // table that lost entries, and with them their expected keys, does not pass unnoticed.
        EXPECT_GE(expected.size(), 9u + 15u);
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(json["valid"], true);
        // The uninstall entry is there even when the feature is off, as an object with enabled
        // false and empty texts, so a reader of the JSON need not test for the key.
        EXPECT_EQ(json["uninstall"], (Json{{"enabled", false}, {"displayVersion", ""}, {"publisher", ""}}));
        // An installer's archive is solid by default; the files are those of the folder.
        EXPECT_EQ(json["archive"]["form"], "solid");
        EXPECT_EQ(json["archive"]["storedSize"], json["packageBytes"]["size"]);
        EXPECT_GT(json["archive"]["writtenSize"], json["archive"]["filesSize"]);
        EXPECT_EQ(json["signed"], false);
        EXPECT_TRUE(json["certificateTable"].is_null());
        EXPECT_EQ(json["licenseText"], "软件许可协议\r\n第一条：随便用。\r\n");
        EXPECT_EQ(json["softwareName"], "示例软件");
        EXPECT_EQ(json["shortcutSpec"], "示例软件\\主程序.exe|示例软件|示例");
        EXPECT_EQ(json["iconBytes"]["size"], TinyIconFile().size());
        EXPECT_EQ(json["iconBytes"]["md5"], Md5Text(ByteSpan(ReadFile(Path("icon.ico")))));
        // In an accepted package the digest computed from the content equals the one stored in it;
        // the test of a changed package below checks the opposite.
        EXPECT_EQ(json["digest"], json["storedDigest"]);
        EXPECT_EQ(json["digest"].get<std::string>().size(), 54u);
        // The package is taken out of the installer's section first, as packageBytes describes the
        // archive field alone and neither the package around it nor the executable.
        const std::string package =
            FindSectionInFile(ByteSpan(ReadFile(Path(file))), kPackageSectionName).ToBytes();
        EXPECT_EQ(json["packageBytes"]["md5"], Md5Text(ByteSpan(FieldOf(package, PackageField::Archive))));
    }
    const ToolResult text = Run({"inspect", Path("setup.exe").string()});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("verdict: accepted"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("softwareName: 示例软件"), std::string::npos) << text.out;
    // The line breaks on both sides make this match a whole line, not a part of a longer one.
    EXPECT_NE(text.out.find("\nuninstall: off\n"), std::string::npos) << text.out;

    // The MD5 of each byte field only when asked for, in both forms.
    const std::string iconMd5 = Md5Text(ByteSpan(ReadFile(Path("icon.ico"))));
    const std::string iconSize = std::to_string(TinyIconFile().size());
    const Json plainJson = Json::parse(Run({"inspect", "--json", Path("setup.exe").string()}).out);
    // One key per byte field means that only its size is there; an md5 entry would make it two.
    for (const char* key : {"iconBytes", "coverBytes", "packageBytes"})
        EXPECT_EQ(plainJson[key].size(), 1u) << key << ": " << plainJson[key];
    EXPECT_EQ(plainJson["iconBytes"]["size"], TinyIconFile().size());
    EXPECT_NE(text.out.find("iconBytes: " + iconSize + " bytes\n"), std::string::npos) << text.out;
    // Looks for the letters md5 in the whole text form, so no digest of a field may appear under
    // any label unless it was asked for.
    EXPECT_EQ(text.out.find("md5"), std::string::npos) << text.out;
    const ToolResult digests = Run({"inspect", "--field-digests", Path("setup.exe").string()});
    EXPECT_EQ(digests.exitCode, 0);
    EXPECT_NE(digests.out.find("iconBytes: " + iconSize + " bytes, md5 " + iconMd5 + "\n"), std::string::npos)
        << digests.out;
}

TEST_F(PackTool, InspectShowsDefaultsForEmptyTexts) {
    // The titles, the texts, --run and --cover are all left out. The name p.bin does not end in
    // .exe, so a bare package is written and no --stub is needed.
    ASSERT_EQ(Run({"build", "--name", "n", "--files", Path("app").string(), "-o", Path("p.bin").string()}).exitCode, 0);
    const ToolResult result = Run({"inspect", "--json", Path("p.bin").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json json = Json::parse(result.out);
    // Inspect reports a default wording for the four missing texts, while the program to run stays
    // an empty text and the cover a field of size 0. A change to a default wording has to be made
    // here too.
    EXPECT_EQ(json["licenseTitle"], "许可协议");
    EXPECT_EQ(json["licenseText"], "软件使用许可协议：无");
    EXPECT_EQ(json["setupTitle"], "安装");
    EXPECT_EQ(json["setupText"], "欢迎软件安装使用本软件");
    EXPECT_EQ(json["runAfterInstall"], "");
    EXPECT_EQ(json["coverBytes"]["size"], 0);
}

std::string ChangeOneByteOfInstallData(std::string package) {
    // Points at the first byte after the software name's start marker. The package must hold that
    // marker, which one built by the tool does.
    const std::size_t at = package.find(texts::kMarkerSoftwareNameStart) + std::strlen(texts::kMarkerSoftwareNameStart);
    package[at] ^= 0x01;
    // Flipping the lowest bit of one content byte leaves the length and the markers as they were,
    // so the package still splits into its fields and the digest alone shows the change.
    return package;
}

TEST_F(PackTool, InspectRefusesAChangedPackageWithTheInstallersMessage) {
    ASSERT_EQ(Run(FullBuild("good.pkg")).exitCode, 0);
    WriteFile(Path("bad.pkg"), ChangeOneByteOfInstallData(ReadFile(Path("good.pkg"))));
    // embed takes the package without judging it, which is how a changed package gets into an
    // installer here. The Chinese output name lets the refusal below show that a file's name comes
    // back intact.
    ASSERT_EQ(Run({"embed", "--package", Path("bad.pkg").string(), "--stub", Path("stub.exe").string(), "-o",
                   Path("坏的安装程序.exe").string()})
                  .exitCode,
              0);
    for (const char* file : {"bad.pkg", "坏的安装程序.exe"}) {
        const ToolResult result = Run({"inspect", "--json", Path(file).string()});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        // Inspect writes its JSON even when it exits with 1, so a caller can parse the reason for
        // the refusal.
        const Json json = Json::parse(result.out);
        EXPECT_EQ(json["valid"], false);
        EXPECT_NE(json["digest"], json["storedDigest"]);
        const std::string digest = json["digest"];
        // The message is three lines joined by CR LF: the file's name without its folder, the
        // digest, and the installer's text. The digest shown is the computed one, not the one
        // stored in the package.
        EXPECT_EQ(json["refusal"], std::string(file) + "\r\n" + digest + "\r\n安装程序不完整！无法安装，请重新下载！");
    }
}

TEST_F(PackTool, InspectRefusesAnEmptyArchiveFieldWithTheSecondMessage) {
    PackageContents contents;
    contents.fields[static_cast<int>(PackageField::SoftwareName)] = "x";
    // Put together with the library, as the tool refuses to build with nothing to install. Only
    // the software's name is filled in, and the built-in salt gives the package a matching digest.
    WriteFile(Path("noarchive.pkg"), AssembleSetupPackage(contents, BuiltInIntegritySalt()));
    const ToolResult result = Run({"inspect", "--json", Path("noarchive.pkg").string()});
    EXPECT_EQ(result.exitCode, 1);
    const Json json = Json::parse(result.out);
    EXPECT_EQ(json["valid"], false);
    // The digests agree, so the refusal comes from the empty archive and not from the integrity
    // check.
    EXPECT_EQ(json["digest"], json["storedDigest"]);
    // Same layout as the first message, but the digest's line is empty, hence the two CR LF in a
    // row.
    EXPECT_EQ(json["refusal"], "noarchive.pkg\r\n\r\n安装程序已经损坏！无法安装，请重新下载！");
}

TEST_F(PackTool, InspectExitCodes) {
    ASSERT_EQ(Run(FullBuild("good.pkg")).exitCode, 0);
    // Begins with the MZ of an executable but has no valid headers after it, so the tool has to
    // give up on the headers and not fall back to reading it as a package.
    WriteFile(Path("fake.exe"), "MZ but nothing else of an executable");
    const struct {
        std::vector<std::string> args;
        // 0 is an accepted package or the help, 1 a package that was found and refused, and 2 a
        // wrong command line or a file in which there is no package to judge.
        int exitCode;
    } cases[] = {
        {{"inspect", Path("good.pkg").string()}, 0},
        {{"inspect", Path("stub.exe").string()}, 2},      // no package section: no installer
        {{"inspect", Path("licence.txt").string()}, 2},   // not a package at all
        {{"inspect", Path("missing.pkg").string()}, 2},
        {{"inspect", Path("fake.exe").string()}, 2},
        {{"inspect"}, 2},
        {{"inspect", "--no-such-option", Path("good.pkg").string()}, 2},
        {{"frobnicate"}, 2},
        {{}, 2},
        {{"--help"}, 0},
    };
    for (const auto& c : cases) {
        const ToolResult result = Run(c.args);
        // The arguments are printed with a failure because the cases have no labels of their own.
        EXPECT_EQ(result.exitCode, c.exitCode) << ::testing::PrintToString(c.args) << "\n" << result.err;
    }
}

TEST_F(PackTool, EmbedPutsTheBytesInUnchanged) {
    // The explicit length of 22 keeps the zero byte and the 7 characters after it; without it the
    // text would end at the zero. The zero byte shows that embed does not treat the package as a C
    // string.
    const std::string anything = std::string("not a package \0 at all", 22) + texts::kMarkerDigestEnd;
    WriteFile(Path("anything.bin"), anything);
    const ToolResult result =
        Run({"embed", "--package", Path("anything.bin").string(), "--stub", Path("stub.exe").string(), "-o",
             Path("x.exe").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(FindSectionInFile(ByteSpan(ReadFile(Path("x.exe"))), kPackageSectionName).ToBytes(), anything);
    // The file does have a package section, so inspect judges what is in it and refuses with 1,
    // where a file with no package at all gives 2.
    EXPECT_EQ(Run({"inspect", Path("x.exe").string()}).exitCode, 1);
}

TEST_F(PackTool, ASaltFileMakesPackagesForAStubBuiltWithIt) {
    // A salt must be exactly 79 bytes; the refusal cases below try 78 and 80.
    const std::string salt(79, 'S');
    WriteFile(Path("salt"), salt);
    std::vector<std::string> args = FullBuild("salted.pkg");
    args.insert(args.end() - 2, {"--salt-file", Path("salt").string()});
    ASSERT_EQ(Run(args).exitCode, 0);
    EXPECT_EQ(EvaluateSetupPackage(ByteSpan(ReadFile(Path("salted.pkg"))), ByteSpan(salt)).verdict,
              PackageVerdict::Accepted);
    // The same package is refused under the built-in salt and accepted with the right file, so the
    // salt must enter into the digest and be given to inspect as well as to build.
    EXPECT_EQ(Run({"inspect", Path("salted.pkg").string()}).exitCode, 1);
    EXPECT_EQ(Run({"inspect", "--salt-file", Path("salt").string(), Path("salted.pkg").string()}).exitCode, 0);
}

// One bad input per case: the tool says what is wrong, exits non-zero and
// leaves nothing under the output name, nor any temporary file.
struct Refusal {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // letters, digits and underscores, as GoogleTest requires.
    const char* label;
    // Null when the full build's own files will do. It runs after SetUp, so it can overwrite one
    // of them, such as licence.txt or stub.exe.
    std::function<void(PackTool*)> prepare;             // makes the bad input
    // Null when the arguments stay as they are. It knows no scratch folder, so it writes a path
    // there as @name, and the test replaces that with the full path.
    std::function<void(std::vector<std::string>*)> edit;  // changes the full build's arguments
    // Relative to the scratch folder. Cases about the stub need a name ending in .exe, because a
    // bare package has no stub in it.
    const char* output;
    // 2 for bad input; the one case with 1 is an output folder that does not exist.
    int exitCode;
    const char* expected;  // part of the message
};

// Test names and messages show the case by its label.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

// Changes the value after the option and does nothing if the option is not there. To give an
// option that FullBuild lacks, insert it before -o instead.
void Replace(std::vector<std::string>* args, const std::string& option, const std::string& value) {
    for (std::size_t i = 0; i + 1 < args->size(); ++i)
        if ((*args)[i] == option) (*args)[i + 1] = value;
}
// Takes out the option together with its value, so the arguments stay in pairs. The bound i + 1
// keeps the erased range inside the list when the option stands near the end.
void Remove(std::vector<std::string>* args, const std::string& option) {
    for (std::size_t i = 0; i + 1 < args->size(); ++i)
        if ((*args)[i] == option) args->erase(args->begin() + i, args->begin() + i + 2);
}

// Inherits the scratch folder and the full build from PackTool; the table entry comes from
// GoogleTest through GetParam.
class PackToolRefusal : public PackTool, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PackToolRefusal, SaysWhyAndLeavesNoOutput) {
    const Refusal& c = GetParam();
    // The bad input has to exist before the listing below is taken, or a file made here would
    // count as left behind by the tool.
    if (c.prepare) c.prepare(this);
    std::vector<std::string> args = FullBuild(c.output);
    for (std::string& arg : args)
        if (arg.rfind("@", 0) == 0) arg = Path(arg.substr(1)).string();
    if (c.edit) c.edit(&args);
    // Runs after edit, which is where arguments such as @empty come in: that one becomes the
    // folder empty inside this test's scratch folder.
    for (std::string& arg : args)
        if (arg.rfind("@", 0) == 0) arg = Path(arg.substr(1)).string();
    // Taken just before the tool runs. Comparing the whole listing afterwards also catches a
    // temporary file under a name the test does not know.
    const std::set<std::string> before = Listing(dir_);
    const ToolResult result = Run(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(Path(c.output)));
    EXPECT_EQ(Listing(dir_), before);
}

// The table is built before any test runs, so its entries hold functions and not finished paths or
// files. Each case departs from the full build in what its label says, and its text must be a part
// of the tool's message that no other refusal would give.
const Refusal kRefusals[] = {
    {"EmojiInName", nullptr, [](auto* a) { Replace(a, "--name", "软件😀"); }, "o.pkg", 2, "U+1F600"},
    {"EmojiInLicenceFile", [](PackTool* t) { WriteFile(t->At("licence.txt"), "第一行\n好 😀\n"); }, nullptr, "o.pkg", 2,
     "line 2"},
    {"NeitherUtf8NorGbkNotice", [](PackTool* t) { WriteFile(t->At("notice.txt"), "\xb0\xb2\xd7\xb0\xff"); }, nullptr,
     "o.pkg", 2, "neither UTF-8 (the byte 0xB0 at offset 0 does not begin a UTF-8 character) nor GBK (the byte 0xFF at offset 4"},
    {"EmojiInAFileName", [](PackTool* t) { WriteFile(t->At("app/图😀.png"), "x"); }, nullptr, "o.pkg", 2, "图😀.png"},
    {"EndMarkerInLicence", [](PackTool* t) { WriteFile(t->At("licence.txt"), "条款</许可协议内容>后文"); }, nullptr,
     "o.pkg", 2, "</许可协议内容>"},
    {"LaterStartMarkerInNotice", [](PackTool* t) { WriteFile(t->At("notice.txt"), "见 <安装后运行> 一节"); }, nullptr,
     "setup.exe", 2, "<安装后运行>"},
    {"ZeroByteInLicence", [](PackTool* t) { WriteFile(t->At("licence.txt"), std::string("a\0b", 3)); }, nullptr,
     "o.pkg", 2, "zero byte"},
    {"EmptyFolder", [](PackTool* t) { fs::create_directories(t->At("empty")); },
     [](auto* a) { Replace(a, "--files", "@empty"); }, "o.pkg", 2, "nothing to install"},
    {"MissingFolder", nullptr, [](auto* a) { Replace(a, "--files", "@nowhere"); }, "o.pkg", 2, "no such folder"},
    {"LicenceIsADevice", nullptr, [](auto* a) { Replace(a, "--license", "/dev/null"); }, "o.pkg", 2,
     "--license /dev/null: is not a regular file (a FIFO, a device or a socket)"},
    {"MissingLicence", nullptr, [](auto* a) { Replace(a, "--license", "@nowhere.txt"); }, "o.pkg", 2, "no such file"},
    {"MissingIcon", nullptr, [](auto* a) { Replace(a, "--icon", "@nowhere.ico"); }, "setup.exe", 2, "no such file"},
    {"IllegalFileName", [](PackTool* t) { WriteFile(t->At("app/a|b.txt"), "x"); }, nullptr, "o.pkg", 2,
     "character |"},
    {"SaltTooShort", [](PackTool* t) { WriteFile(t->At("salt"), std::string(78, 's')); },
     [](auto* a) { a->insert(a->end() - 2, {"--salt-file", "@salt"}); }, "o.pkg", 2, "exactly 79"},
    {"SaltWithLineBreak", [](PackTool* t) { WriteFile(t->At("salt"), std::string(79, 's') + "\n"); },
     [](auto* a) { a->insert(a->end() - 2, {"--salt-file", "@salt"}); }, "o.pkg", 2, "holds 80 bytes"},
    {"SignedStub",
     [](PackTool* t) {
         // The image differs from the default stub in being signed, so the refusal must come from
         // that; the output must be an installer for the stub to matter.
         SyntheticPe pe;
         pe.signedImage = true;
         WriteFile(t->At("stub.exe"), pe.Make());
     },
     nullptr, "setup.exe", 2, "signed"},
    {"StubWithoutRoom",
     [](PackTool* t) {
         SyntheticPe pe;
         // With five sections the synthetic image's header area is full, and the package needs a
         // section header of its own.
         pe.sections = 5;
         WriteFile(t->At("stub.exe"), pe.Make());
     },
     nullptr, "setup.exe", 2, "no room for another section header"},
    {"StubWithOverlay", [](PackTool* t) { WriteFile(t->At("stub.exe"), SyntheticPe().Make() + "overlay"); }, nullptr,
     "setup.exe", 2, "overlay"},
    {"NonPeStub", [](PackTool* t) { WriteFile(t->At("stub.exe"), "#!/bin/sh\necho not a program\n"); }, nullptr,
     "setup.exe", 2, "not a PE executable"},
    {"MissingStub", nullptr, [](auto* a) { Replace(a, "--stub", "@nostub.exe"); }, "setup.exe", 2, "no such file"},
    {"FilesAndZip", nullptr, [](auto* a) { a->insert(a->end() - 2, {"--zip", "@x.zip"}); }, "o.pkg", 2,
     "exactly one of --folder DIR (the software's own folder), --files DIR and --zip FILE"},
    {"FilesAndFolder", nullptr, [](auto* a) { a->insert(a->end() - 2, {"--folder", "@app/示例软件"}); }, "o.pkg", 2,
     "exactly one of --folder DIR (the software's own folder), --files DIR and --zip FILE"},
    {"NeitherFilesNorZip", nullptr, [](auto* a) { Remove(a, "--files"); }, "o.pkg", 2,
     "exactly one of --folder DIR (the software's own folder), --files DIR and --zip FILE"},
    {"MissingSoftwareFolder", nullptr,
     [](auto* a) {
         // --files has to go first: with both options given, the tool would answer that exactly
         // one is wanted and never look for the missing folder.
         Remove(a, "--files");
         a->insert(a->end() - 2, {"--folder", "@nowhere"});
     },
     "o.pkg", 2, "nowhere: no such folder"},
    {"NoName", nullptr, [](auto* a) { Remove(a, "--name"); }, "o.pkg", 2, "--name"},
    {"NotAZip", [](PackTool* t) { WriteFile(t->At("x.zip"), "PK but not really"); },
     [](auto* a) {
         // --zip replaces --files for the same reason, so that the broken archive itself is what
         // the tool refuses.
         Remove(a, "--files");
         a->insert(a->end() - 2, {"--zip", "@x.zip"});
     },
     "o.pkg", 2, "not a ZIP archive"},
    {"OutputFolderMissing", nullptr, nullptr, "no/such/folder/setup.exe", 1, "does not exist"},
    // Mistakes the installer would meet silently.
    {"IconIsAPng", [](PackTool* t) { WriteFile(t->At("icon.ico"), "\x89PNG\r\n\x1a\n and the rest"); }, nullptr,
     "o.pkg", 2, "icon.ico: a PNG picture, not an icon; the installer's window icon must be ICO or CUR"},
    {"IconIsABitmap", [](PackTool* t) { WriteFile(t->At("icon.ico"), TinyBitmapFile()); }, nullptr, "o.pkg", 2,
     "a BMP picture, not an icon"},
    {"IconImagesShareBytes", [](PackTool* t) { WriteFile(t->At("icon.ico"), IconFileWithEntries(3, true)); },
     nullptr, "setup.exe", 2,
     "icon.ico: an icon file the installer's executable cannot take as its icon: images 1 and 2 share bytes"},
    // 2,000 entries over one image: 2,000 copies of it in the executable.
    {"IconWithTooManyImages", [](PackTool* t) { WriteFile(t->At("icon.ico"), IconFileWithEntries(2000, true)); },
     nullptr, "setup.exe", 2,
     "icon.ico: an icon file the installer's executable cannot take as its icon: it lists 2000 images; the "
     "installer's icon takes at most 256"},
    {"IconCutShort", [](PackTool* t) { WriteFile(t->At("icon.ico"), TinyIconFile().substr(0, 40)); }, nullptr,
     "o.pkg", 2, "an icon file the installer cannot decode"},
    {"CoverIsNoPicture", [](PackTool* t) { WriteFile(t->At("cover.bmp"), "just some text"); }, nullptr, "o.pkg", 2,
     "cover.bmp: not a picture the installer can show; it shows BMP, PNG, JPEG, GIF, PCX, ICO and CUR files"},
    {"CoverIsABrokenPng", [](PackTool* t) { WriteFile(t->At("cover.bmp"), "\x89PNG\r\n\x1a\n and the rest"); },
     nullptr, "o.pkg", 2, "a PNG picture the installer cannot decode"},
    {"EmptyName", nullptr, [](auto* a) { Replace(a, "--name", ""); }, "o.pkg", 2,
     "--name \"\": the software's name is also the name of its folder on Windows, and it is empty"},
    {"NameWithABackslash", nullptr, [](auto* a) { Replace(a, "--name", "a\\b"); }, "o.pkg", 2,
     "holds \"\\\", which Windows does not allow in a folder name"},
    {"NameEndingInADot", nullptr, [](auto* a) { Replace(a, "--name", "软件."); }, "o.pkg", 2,
     "ends in a dot or a blank"},
    {"NameIsADevice", nullptr, [](auto* a) { Replace(a, "--name", "Aux"); }, "o.pkg", 2, "reserved device name"},
    {"NameWithAControlCharacter", nullptr, [](auto* a) { Replace(a, "--name", "a\tb"); }, "o.pkg", 2,
     "control character"},
    {"UnknownTextEncoding", nullptr, [](auto* a) { a->insert(a->end() - 2, {"--text-encoding", "latin1"}); },
     "o.pkg", 2, "one of auto, utf-8 and gbk"},
    {"ProjectFileUnknownKey",
     [](PackTool* t) { WriteFile(t->At("setup.toml"), "# a project\nname = \"x\"\nlisence = \"l.txt\"\n"); },
     [](auto* a) { a->insert(a->end() - 2, {"--config", "@setup.toml"}); }, "o.pkg", 2,
     "setup.toml:3: unknown key \"lisence\"; the keys are name, folder, files"},
    {"ProjectFileWrongType", [](PackTool* t) { WriteFile(t->At("setup.toml"), "\nname = 3\n"); },
     [](auto* a) { a->insert(a->end() - 2, {"--config", "@setup.toml"}); }, "o.pkg", 2,
     "setup.toml:2: name must be a string (in quotes)"},
    {"ProjectFileListWhereNoneIsTaken", [](PackTool* t) { WriteFile(t->At("setup.toml"), "run = [\"a\"]\n"); },
     [](auto* a) { a->insert(a->end() - 2, {"--config", "@setup.toml"}); }, "o.pkg", 2,
     "setup.toml:1: run must be a string (in quotes)"},
    {"ProjectFileSyntax", [](PackTool* t) { WriteFile(t->At("setup.toml"), "name = \"x\"\nfiles = app\n"); },
     [](auto* a) { a->insert(a->end() - 2, {"--config", "@setup.toml"}); }, "o.pkg", 2, "setup.toml:2: "},
    {"ProjectFileTable", [](PackTool* t) { WriteFile(t->At("setup.toml"), "name = \"x\"\n[extra]\na = 1\n"); },
     [](auto* a) { a->insert(a->end() - 2, {"--config", "@setup.toml"}); }, "o.pkg", 2,
     "setup.toml:2: unknown key \"extra\""},
    {"ProjectFileMissing", nullptr, [](auto* a) { a->insert(a->end() - 2, {"--config", "@nowhere.toml"}); },
     "o.pkg", 2, "no such file"},
    {"LevelAboveTwelve", nullptr, [](auto* a) { a->insert(a->end() - 2, {"--level", "13"}); }, "o.pkg", 2,
     "--level"},
};

// The label takes the place of the running number in the test's name, so one case can be run as
// BadInputs/PackToolRefusal.SaysWhyAndLeavesNoOutput/EmojiInName.
INSTANTIATE_TEST_SUITE_P(BadInputs, PackToolRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.label); });

// Inputs that may be mistakes but need not be: the build goes on and says
// what it saw on stderr.
struct Warned {
    // Used as the test's name, so the same limits hold as for a refusal's label.
    const char* label;
    // Null for the plain full build, which must pass without a warning.
    std::function<void(std::vector<std::string>*)> edit;
    std::vector<const char*> expected;  // parts of stderr; none: stderr stays empty
};

void PrintTo(const Warned& c, std::ostream* os) { *os << c.label; }

class PackToolWarning : public PackTool, public ::testing::WithParamInterface<Warned> {};

TEST_P(PackToolWarning, BuildsAndSaysWhatItSaw) {
    const Warned& c = GetParam();
    // Each case builds a bare package, for which the program and shortcut are looked up just the
    // same.
    std::vector<std::string> args = FullBuild("o.pkg");
    if (c.edit) c.edit(&args);
    for (std::string& arg : args)
        if (arg.rfind("@", 0) == 0) arg = Path(arg.substr(1)).string();
    const ToolResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(Path("o.pkg")));
    // A case with no expected parts demands silence. Without this line it would pass whatever was
    // printed, as the loop below would have nothing to check.
    if (c.expected.empty()) EXPECT_EQ(result.err, "");
    for (const char* part : c.expected) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
}

// The first three cases must stay silent: the program as named, without its .exe, and with the
// ending in capitals, since Windows finds it in all three. The others list parts of the warning,
// each looked for on its own, so their order does not matter.
const Warned kWarnings[] = {
    {"ProgramFound", nullptr, {}},
    {"ProgramFoundWithoutItsExtension", [](auto* a) { Replace(a, "--run", "示例软件\\主程序 /x"); }, {}},
    {"ProgramFoundInAnotherCase", [](auto* a) { Replace(a, "--run", "示例软件\\主程序.EXE"); }, {}},
    {"ProgramNotInstalled",
     [](auto* a) { Replace(a, "--run", "bin\\主程序.exe --go"); },
     {"zipsetup-pack: warning: --run \"bin\\主程序.exe --go\": no installed file is the program \"bin\\主程序.exe\"",
      "the programs installed are: 示例软件\\主程序.exe"}},
    {"ProgramOutsideTheInstallationDirectory",
     [](auto* a) { Replace(a, "--run", "..\\主程序.exe"); },
     {"--run \"..\\主程序.exe\": \"..\" leads out of the installation directory", "no installed file"}},
    {"FilesStraightIntoTheInstallationDirectory",
     [](auto* a) {
         // Pointing --files one folder deeper puts 主程序.exe and 说明.txt at the top, the 2 files of
         // the message; 配置.ini is still inside 数据 and not counted. --run has to drop the folder as
         // well, as the program has moved up.
         Replace(a, "--files", "@app/示例软件");
         Replace(a, "--run", "主程序.exe");
     },
     {"app/示例软件: 2 files would install straight into the installation directory, outside any folder (主程序.exe, "
      "说明.txt); the software's own folder is the folder \"示例软件\" inside it",
      "app/示例软件 (key folder): its contents then install into <installation directory>\\示例软件\\"}},
    {"ShortcutOutsideTheInstallationDirectory",
     [](auto* a) { Replace(a, "--shortcut", "数据\\..\\..\\x.exe|名|说明"); },
     {"warning: --shortcut \"数据\\..\\..\\x.exe|名|说明\": the target \"数据\\..\\..\\x.exe\" leads out"}},
};

// Gives names such as Mistakes/PackToolWarning.BuildsAndSaysWhatItSaw/ProgramFound.
INSTANTIATE_TEST_SUITE_P(Mistakes, PackToolWarning, ::testing::ValuesIn(kWarnings),
                         [](const ::testing::TestParamInfo<Warned>& info) { return std::string(info.param.label); });

// --folder names the software's own folder: it installs as the folder
// <name>, as the folder that holds it does through --files.
TEST_F(PackTool, TheSoftwaresOwnFolderInstallsUnderItsName) {
    std::vector<std::string> args = FullBuild("folder.pkg");
    // Exactly one source may be given, so --files goes before --folder is put in.
    Remove(&args, "--files");
    args.insert(args.end() - 2, {"--folder", Path("app/示例软件").string()});
    const ToolResult folder = Run(args);
    ASSERT_EQ(folder.exitCode, 0) << folder.err;
    EXPECT_EQ(folder.err, "") << "nothing outside the software's folder, and the program is found";
    ASSERT_EQ(Run(FullBuild("files.pkg")).exitCode, 0);
    const std::string archive = FieldOf(ReadFile(Path("folder.pkg")), PackageField::Archive);
    // Compared as a truth value so that a failure does not print two binary archives. Equal bytes
    // mean equal names, order, dates and data.
    EXPECT_TRUE(archive == FieldOf(ReadFile(Path("files.pkg")), PackageField::Archive)) << "the same members";
    const std::vector<ArchiveEntry> entries = ReadArchive(archive, dir_);
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0].name, Gbk("示例软件/"));
    // 0x10 is the DOS directory attribute; comparing the whole value means that no other attribute
    // bits may be set.
    EXPECT_EQ(entries[0].externalAttributes, 0x10u);
    for (const ArchiveEntry& entry : entries) EXPECT_EQ(entry.name.rfind(Gbk("示例软件/"), 0), 0u) << entry.name;

    // The folder's name is the software's, whatever the folder is called.
    args = FullBuild("renamed.pkg");
    Remove(&args, "--files");
    // 数据 is given as the software's folder under the name 别名, so its own name must not appear in
    // the archive. The program named by --run is not in it, which is only a warning, so the build
    // still exits with 0.
    args.insert(args.end() - 2, {"--folder", Path("app/示例软件/数据").string()});
    Replace(&args, "--name", "别名");
    ASSERT_EQ(Run(args).exitCode, 0);
    std::vector<std::string> names;
    for (const ArchiveEntry& entry : ReadArchive(FieldOf(ReadFile(Path("renamed.pkg")), PackageField::Archive), dir_))
        names.push_back(entry.name);
    // The list is compared in order: the software's folder comes first, and 图片 comes before the
    // file inside it.
    EXPECT_EQ(names, (std::vector<std::string>{Gbk("别名/"), Gbk("别名/图片/"), Gbk("别名/图片/空.bin"),
                                               Gbk("别名/配置.ini")}));
}

TEST_F(PackTool, AFailedBuildLeavesAnEarlierOutputAsItWas) {
    WriteFile(Path("setup.exe"), "the previous installer");
    // An emoji has no GBK form, so the build fails on its input although the arguments are good.
    WriteFile(Path("licence.txt"), "😀");
    const ToolResult result = Run(FullBuild("setup.exe"));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(ReadFile(Path("setup.exe")), "the previous installer");
    // Fails a second time with the old output still in place, then the licence is mended and the
    // same command succeeds.
    ASSERT_EQ(Run(FullBuild("setup.exe")).exitCode, 2);
    WriteFile(Path("licence.txt"), "ok");
    ASSERT_EQ(Run(FullBuild("setup.exe")).exitCode, 0);
    EXPECT_NE(ReadFile(Path("setup.exe")), "the previous installer") << "a good build replaces it";
}

TEST_F(PackTool, AnInstallerNeedsAStub) {
    // A copy of the tool in a folder with no stub beside it and no build
    // tree around it.
    const fs::path alone = Path("alone/bin/zipsetup-pack");
    fs::create_directories(alone.parent_path());
    // The copy has to be the tool alone: beside the original, or in its build tree, a stub could
    // be found and the build would go through.
    fs::copy_file(ZIPSETUP_PACK_EXE, alone);
    std::vector<std::string> args = FullBuild("setup.exe");
    Remove(&args, "--stub");
    // RunProgram and not Run, which would start the original tool instead of the copy.
    const ToolResult result = RunProgram(alone.string(), args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("there is no zipsetup-stub.exe beside the tool or in its build tree"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("pass --stub"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(Path("setup.exe")));
}

}  // namespace
}  // namespace zipsetup::testing
