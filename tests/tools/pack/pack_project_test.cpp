// The tool as a publisher uses it day to day: licence files in the
// encodings Windows editors save, a project file instead of a long command
// line, init writing one, and inspect listing what will be installed.
#include <nlohmann/json.hpp>

#include "common/utf8.h"
#include "package/integrity_digest.h"
#include "package/uninstall_settings.h"
#include "tests/tools/pack/pack_test_support.h"

namespace zipsetup::testing {
namespace {

using Json = nlohmann::json;

// Text files as Notepad saves them in "Unicode" and "Unicode big endian".
std::string Utf16Le(const std::u16string& text) { return "\xFF\xFE" + Utf16ToBytes(text, ByteOrder::kLittleEndian); }
// The mark is U+FEFF in the file's own byte order: FE FF here, FF FE in the little-endian twin.
std::string Utf16Be(const std::u16string& text) { return "\xFE\xFF" + Utf16ToBytes(text, ByteOrder::kBigEndian); }

// Gives each test a scratch folder with a stub program in it. The tests run the real tool there
// and read its packages back with the installer's own evaluation, so they check what an installer
// would see and not what the tool claims.
class PackProject : public ScratchTest {
protected:
    // A package with the uninstall setting carries the uninstaller program
    // found beside the stub.
    void SetUp() override {
        ScratchTest::SetUp();
        WriteFile(Path("stub.exe"), SyntheticPe().Make());
        WriteUninstallerProgramBeside(Path("stub.exe"));
    }

    // Reads a package and returns its fields, failing the test if the verdict is not Accepted. The
    // bytes are kept in package_ because fields such as iconBytes refer to them; a second call
    // replaces them, so finish with one result before asking for the next.
    PackageFields FieldsOf(const std::string& packageFile) {
        package_ = ReadFile(Path(packageFile));
        const PackageEvaluation evaluation = EvaluateSetupPackage(ByteSpan(package_), BuiltInIntegritySalt());
        EXPECT_EQ(evaluation.verdict, PackageVerdict::Accepted);
        return evaluation.fields;
    }
    std::string package_;
};

TEST_F(PackProject, LicenceFilesInEveryEncodingGiveTheTextOfTheirUtf8Twin) {
    WriteFile(Path("app/x/a.txt"), "a");
    const std::string utf8 = "软件许可协议\n第一条：随便用。\n";
    // Must stay the same text as the line above: the UTF-16 files are made from this one, and all
    // five are compared with the same result.
    const std::u16string utf16 = u"软件许可协议\n第一条：随便用。\n";
    const struct {
        const char* file;
        std::string bytes;
        // Only a guessed encoding is announced. UTF-8 is the expected case and passes in silence,
        // with or without a byte-order mark.
        const char* said;  // on stderr; empty: nothing said
    } twins[] = {
        {"utf8.txt", utf8, ""},
        {"utf8-bom.txt", "\xEF\xBB\xBF" + utf8, ""},
        {"gbk.txt", Gbk(utf8), "gbk.txt: read as GBK\n"},
        {"utf16le.txt", Utf16Le(utf16), "utf16le.txt: read as UTF-16 LE\n"},
        {"utf16be.txt", Utf16Be(utf16), "utf16be.txt: read as UTF-16 BE\n"},
    };
    for (const auto& twin : twins) {
        WriteFile(Path(twin.file), twin.bytes);
        // The same file serves as licence and as notice, so one run shows that both options read
        // text the same way.
        const ToolResult result = Run({"build", "--name", "x", "--files", Path("app").string(), "--license",
                                       Path(twin.file).string(), "--notice", Path(twin.file).string(), "-o", Path("o.pkg").string()});
        // All rounds write the same o.pkg. Stopping here on a failure keeps the checks below from
        // passing on the package of an earlier round.
        ASSERT_EQ(result.exitCode, 0) << twin.file << ": " << result.err;
        if (*twin.said == '\0')
            EXPECT_EQ(result.err, "") << twin.file;
        else
            EXPECT_NE(result.err.find(twin.said), std::string::npos) << result.err;
        const PackageFields f = FieldsOf("o.pkg");
        // The LF line ends of the source have become CR LF, and the byte-order mark is gone.
        EXPECT_EQ(f.licenseText, Gbk("软件许可协议\r\n第一条：随便用。\r\n")) << twin.file;
        EXPECT_EQ(f.setupText, f.licenseText) << twin.file;
    }
    // Told the encoding, the tool does not guess.
    const ToolResult told = Run({"build", "--name", "x", "--files", Path("app").string(), "--license", Path("gbk.txt").string(),
                                 "--text-encoding", "gbk", "-o", Path("o.pkg").string()});
    EXPECT_EQ(told.exitCode, 0) << told.err;
    // Compare the loop above, where the same file caused a "read as GBK" line: naming the encoding
    // makes the notice needless.
    EXPECT_EQ(told.err, "");
    const ToolResult wrong = Run({"build", "--name", "x", "--files", Path("app").string(), "--license", Path("gbk.txt").string(),
                                  "--text-encoding", "utf-8", "-o", Path("o.pkg").string()});
    // A stated encoding is binding. The tool does not fall back to GBK, although the file would
    // read correctly that way.
    EXPECT_EQ(wrong.exitCode, 2);
    // C8 is the first GBK byte of the text and the ED after it cannot continue a UTF-8 sequence,
    // so the error lies at offset 0.
    EXPECT_NE(wrong.err.find("gbk.txt: the text is not valid UTF-8: the byte 0xC8 at offset 0"),
              std::string::npos)
        << wrong.err;
    // A UTF-16 text holding a character GBK cannot hold stays an error.
    WriteFile(Path("emoji.txt"), Utf16Le(u"好\U0001F600"));
    const ToolResult emoji = Run({"build", "--name", "x", "--files", Path("app").string(), "--license", Path("emoji.txt").string(),
                                  "-o", Path("o.pkg").string()});
    EXPECT_EQ(emoji.exitCode, 2);
    // In UTF-16 this character is a surrogate pair; the message has to give the one code point and
    // not its two halves.
    EXPECT_NE(emoji.err.find("U+1F600"), std::string::npos) << emoji.err;
}

TEST_F(PackProject, AProjectFileGivesEveryOptionWithPathsRelativeToItself) {
    WriteFile(Path("project/files/软件/主程序.exe"), "MZ");
    // The licence is GBK and the notice UTF-8, which shows that the encoding is worked out for
    // each file on its own.
    WriteFile(Path("project/texts/licence.txt"), Gbk("许可"));
    WriteFile(Path("project/texts/notice.txt"), "须知");
    WriteFile(Path("project/art/app.ico"), TinyIconFile());
    WriteFile(Path("project/art/cover.bmp"), TinyBitmapFile());
    // Backslashes pass through two layers of quoting. Four in this source are two in the file,
    // which a double-quoted TOML string reads as one. The single-quoted notice-title is a literal
    // string, where a backslash stands for itself.
    WriteFile(Path("project/setup.toml"),
              "# the demo\n"
              "name = \"软件\"\n"
              "files = \"files\"\n"
              "license = \"texts/licence.txt\"\n"
              "license-title = \"许可协议\"\n"
              "notice = \"texts/notice.txt\"\n"
              "notice-title = 'C:\\安装'\n"
              "icon = \"art/app.ico\"\n"
              "cover = \"art/cover.bmp\"\n"
              "run = \"软件\\\\主程序.exe --first\"\n"
              "end-processes = [\"主程序.exe\", \"helper.exe\"]\n"
              "shortcut = [\"软件\\\\主程序.exe\", \"软件\", \"\"]\n"
              "error-url = \"https://example.com/\"\n"
              "output = \"out/setup.pkg\"\n");
    fs::create_directories(Path("project/out"));
    // Run from elsewhere: the paths are the file's, not the working folder's.
    const ToolResult result = Run({"build", "--config", Path("project/setup.toml").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("texts/licence.txt: read as GBK"), std::string::npos) << result.err;
    const PackageFields f = FieldsOf("project/out/setup.pkg");
    EXPECT_EQ(f.softwareName, Gbk("软件"));
    EXPECT_EQ(f.licenseText, Gbk("许可"));
    EXPECT_EQ(f.licenseTitle, Gbk("许可协议"));
    EXPECT_EQ(f.setupText, Gbk("须知"));
    EXPECT_EQ(f.setupTitle, Gbk("C:\\安装"));
    EXPECT_EQ(f.iconBytes.ToBytes(), TinyIconFile());
    EXPECT_EQ(f.coverBytes.ToBytes(), TinyBitmapFile());
    EXPECT_EQ(f.runAfterInstall, Gbk("软件\\主程序.exe --first"));
    // The array of the file becomes one text with commas between the names, the form the package
    // holds.
    EXPECT_EQ(f.processesToEnd, Gbk("主程序.exe,helper.exe"));
    // The three parts are joined with "|". The empty third part still leaves its bar, so the
    // number of parts stays the same.
    EXPECT_EQ(f.shortcutSpec, Gbk("软件\\主程序.exe|软件|"));
    EXPECT_EQ(f.errorPageUrl, "https://example.com/");

    // Options on the command line override the file's keys, paths as given there.
    WriteFile(Path("other.txt"), "别的");
    // Name, licence and output are overridden together. The licence lies outside the project
    // folder, so a path wrongly taken relative to the file would not be found.
    const ToolResult overridden = Run({"build", "--config", Path("project/setup.toml").string(), "--name", "别名",
                                       "--license", Path("other.txt").string(), "-o", Path("o.pkg").string()});
    ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
    const PackageFields g = FieldsOf("o.pkg");
    EXPECT_EQ(g.softwareName, Gbk("别名"));
    EXPECT_EQ(g.licenseText, Gbk("别的"));
    EXPECT_EQ(g.setupText, Gbk("须知")) << "the rest still from the file";
    // An option given empty on the command line clears the key.
    ASSERT_EQ(Run({"build", "--config", Path("project/setup.toml").string(), "--run", "", "-o",
                   Path("o.pkg").string()})
                  .exitCode,
              0);
    // The file's run key is still there, so an empty option has to be told apart from one that was
    // not given.
    EXPECT_EQ(FieldsOf("o.pkg").runAfterInstall, "");
}

// The switch uninstall: true or false in the file, --uninstall and
// --no-uninstall on the command line, which override it.
TEST_F(PackProject, UninstallIsASwitchOfTheFileAndTheCommandLine) {
    WriteFile(Path("app/软件/a.txt"), "a");
    const std::string base = "name = \"软件\"\nfiles = \"app\"\nversion = \"3.1.4\"\npublisher = \"公司\"\n"
                             "output = \"o.pkg\"\nstub = \"stub.exe\"\n";
    const struct {
        const char* label;
        // The line added to the project file, or nothing; options are the arguments added after
        // --config.
        std::string key;
        std::vector<std::string> options;
        bool enabled;
    } cases[] = {
        {"the key true", "uninstall = true\n", {}, true},
        {"the key false", "uninstall = false\n", {}, false},
        {"no key", "", {}, false},
        {"--uninstall", "", {"--uninstall"}, true},
        {"--no-uninstall over the key", "uninstall = true\n", {"--no-uninstall"}, false},
        {"--uninstall over the key false", "uninstall = false\n", {"--uninstall"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(Path("setup.toml"), base + c.key);
        // Each round rewrites the project file and passes the case's own options after it, so key
        // and option meet in one run.
        std::vector<std::string> args = {"build", "--config", Path("setup.toml").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const UninstallSettings settings = ReadUninstallSettings(FieldsOf("o.pkg").uninstall);
        EXPECT_EQ(settings.enabled, c.enabled);
        // With the switch off, the version and publisher given in the file do not reach the
        // package.
        EXPECT_EQ(settings.displayVersion, c.enabled ? "3.1.4" : "");
        EXPECT_EQ(settings.publisher, c.enabled ? Gbk("公司") : "");
    }
    // A quoted word is a string and not a TOML boolean. It is refused instead of being read as
    // true, since a wrong guess would silently change what gets installed.
    WriteFile(Path("setup.toml"), base + "uninstall = \"yes\"\n");
    const ToolResult quoted = Run({"build", "--config", Path("setup.toml").string()});
    EXPECT_EQ(quoted.exitCode, 2);
    // The message points to the line of the key, 7, after the six lines of base.
    EXPECT_NE(quoted.err.find("setup.toml:7: uninstall must be true or false (without quotes)"), std::string::npos)
        << quoted.err;
}

// A TOML file is UTF-8: the text encoding, from the command line or the
// file's own key, is that of the licence and notice files only.
TEST_F(PackProject, AProjectFileIsUtf8WhateverTheTextEncodingSays) {
    WriteFile(Path("app/软件/a.txt"), "a");
    // The licence is GBK in all accepted cases while the project file is UTF-8, so a tool that
    // used one encoding for both would garble either the name or the licence.
    WriteFile(Path("licence.txt"), Gbk("许可"));
    const std::string utf8 = "name = \"软件\"\nfiles = \"app\"\nlicense = \"licence.txt\"\noutput = \"o.pkg\"\n";
    // In the second case the encoding is a key of the project file itself. It is known only after
    // the file has been read, so it cannot say how to read that file.
    const struct {
        const char* label;
        std::string project;
        std::vector<std::string> options;
    } accepted[] = {
        {"--text-encoding gbk", utf8, {"--text-encoding", "gbk"}},
        {"the key text-encoding", utf8 + "text-encoding = \"gbk\"\n", {}},
        {"a byte-order mark", "\xEF\xBB\xBF" + utf8, {"--text-encoding", "gbk"}},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.label);
        WriteFile(Path("setup.toml"), c.project);
        std::vector<std::string> args = {"build", "--config", Path("setup.toml").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult result = Run(args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "") << "told GBK for the licence, nothing is guessed";
        const PackageFields f = FieldsOf("o.pkg");
        // Had the project file been read as GBK, this name would have come out as other
        // characters.
        EXPECT_EQ(f.softwareName, Gbk("软件"));
        EXPECT_EQ(f.licenseText, Gbk("许可"));
    }

    const std::u16string text = u"name = \"软件\"\nfiles = \"app\"\noutput = \"o.pkg\"\n";
    // Each file is refused with a message that names the encoding problem itself, not a syntax
    // error in some line of what the bytes happen to look like.
    const struct {
        const char* label;
        std::string project;
        const char* message;
    } refused[] = {
        {"UTF-16 LE", Utf16Le(text), "setup.toml: UTF-16 (by its byte-order mark); a project file is UTF-8"},
        {"UTF-16 BE", Utf16Be(text), "setup.toml: UTF-16 (by its byte-order mark); a project file is UTF-8"},
        {"GBK", Gbk("name = \"软件\"\nfiles = \"app\"\n"),
         "setup.toml: the text is not valid UTF-8: the byte 0xC8 at offset 8 does not begin a UTF-8 character; a "
         "project file is UTF-8, as every TOML file is (--text-encoding is for the licence and notice files): save "
         "it as UTF-8"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        // The accepted cases left an o.pkg behind. It has to go first, or its absence below would
        // say nothing about this run.
        fs::remove(Path("o.pkg"));
        WriteFile(Path("setup.toml"), c.project);
        // The option --text-encoding gbk is given even for the GBK file, where it would seem to
        // help. It still does not apply to the project file. The offset 8 in that message is the
        // length of the text before the name's first character.
        const ToolResult result = Run({"build", "--config", Path("setup.toml").string(), "--text-encoding", "gbk"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(Path("o.pkg")));
    }

    WriteFile(Path("setup.toml"), "files = \"app\"\n");
    const ToolResult noName = Run({"build", "--config", Path("setup.toml").string(), "-o", "x.pkg"});
    EXPECT_EQ(noName.exitCode, 2);
    // The message offers both places where the name can be given, as either would do.
    EXPECT_NE(noName.err.find("--name is required: give it on the command line or as name in"), std::string::npos)
        << noName.err;
}

TEST_F(PackProject, InitWritesAProjectFileThatBuilds) {
    WriteFile(Path("files/演示软件/数据/说明.txt"), "readme");
    // Two programs are present, so the test shows which one init proposes: demo-app.exe, the first
    // by name.
    WriteFile(Path("files/演示软件/demo-app.exe"), "MZ");
    WriteFile(Path("files/演示软件/zz-helper.exe"), "MZ");
    const std::string toml = Path("setup.toml").string();
    const ToolResult init = Run({"init", Path("files/演示软件").string(), "-o", toml});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    const std::string text = ReadFile(Path("setup.toml"));
    // The searches begin with a line break so that they match a key at the start of a line. A
    // commented key has "# " there and would not match.
    EXPECT_NE(text.find("\nname = \"演示软件\"\n"), std::string::npos) << text;
    // The folder is written relative to the project file, in line with how build reads it.
    EXPECT_NE(text.find("\nfolder = \"files/演示软件\"\n"), std::string::npos) << text;
    // The path begins with the software's own folder, because that folder itself is installed. The
    // backslash is doubled in the file, as a double-quoted TOML string needs.
    EXPECT_NE(text.find("\nrun = \"演示软件\\\\demo-app.exe\"\n"), std::string::npos) << "the first .exe: " << text;
    EXPECT_NE(text.find("\nend-processes = [\"demo-app.exe\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nshortcut = [\"演示软件\\\\demo-app.exe\", \"演示软件\", \"\"]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n# files = \"files\"\n"), std::string::npos) << "the alternatives commented: " << text;
    EXPECT_NE(text.find("\n# license = \"license.txt\"\n"), std::string::npos) << "the rest commented: " << text;
    EXPECT_NE(text.find("\n# the software's name"), std::string::npos) << "each key explained: " << text;
    EXPECT_NE(text.find("Apps & features with an uninstaller; the entry shows version and publisher\nuninstall = "
                        "true\n"),
              std::string::npos)
        << "the uninstall entry on, explained: " << text;
    EXPECT_NE(text.find("\nversion = \"1.0.0\"\n"), std::string::npos) << "with a version for it: " << text;

    // The project file turns uninstall on, so the build needs the fixture's stub, which has the
    // uninstaller program beside it.
    const ToolResult build =
        Run({"build", "--config", toml, "-o", Path("o.pkg").string(), "--stub", Path("stub.exe").string()});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(build.err, "") << "the guessed program is installed, inside the software's folder";
    const PackageFields f = FieldsOf("o.pkg");
    // From here on the generated file is judged by its package: the values init guessed must
    // survive being written, parsed and packed.
    EXPECT_EQ(f.softwareName, Gbk("演示软件"));
    EXPECT_EQ(f.runAfterInstall, Gbk("演示软件\\demo-app.exe"));
    EXPECT_EQ(f.processesToEnd, "demo-app.exe");
    EXPECT_EQ(f.shortcutSpec, Gbk("演示软件\\demo-app.exe|演示软件|"));
    const UninstallSettings uninstall = ReadUninstallSettings(f.uninstall);
    EXPECT_TRUE(uninstall.enabled);
    EXPECT_EQ(uninstall.displayVersion, "1.0.0");

    // The project file may hold the publisher's edits by now, so a second init refuses to
    // overwrite it unless forced.
    const ToolResult again = Run({"init", Path("files/演示软件").string(), "-o", toml});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("exists already (--force replaces it)"), std::string::npos) << again.err;
    // A project file in there would be installed along with the software. No file of that name
    // exists yet, so the refusal is due to the place alone.
    const ToolResult inside =
        Run({"init", Path("files/演示软件").string(), "-o", Path("files/演示软件/setup.toml").string()});
    EXPECT_EQ(inside.exitCode, 2);
    EXPECT_NE(inside.err.find("would lie inside the folder it installs"), std::string::npos) << inside.err;
    EXPECT_FALSE(fs::exists(Path("files/演示软件/setup.toml")));
}

// The program named like the folder is the software's main one, wherever
// it lies and whatever comes first; the installer's own files lying beside
// the folder (or at its top) fill their keys, relative to the project file.
TEST_F(PackProject, InitPrefersTheProgramNamedLikeTheFolderAndFillsTheConventionalFiles) {
    WriteFile(Path("work/星河记事本/扫雷小游戏.exe"), "MZ");
    WriteFile(Path("work/星河记事本/bin/星河记事本.EXE"), "MZ");
    WriteFile(Path("work/License.txt"), "许可");
    WriteFile(Path("work/notice.txt"), "说明");
    WriteFile(Path("work/星河记事本/app.ico"), "not read by init");
    WriteFile(Path("work/cover.png"), "not read by init");
    const ToolResult init = Run({"init", Path("work/星河记事本").string(), "-o", Path("work/setup.toml").string()});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    const std::string text = ReadFile(Path("work/setup.toml"));
    struct Case {
        const char* line;
        const char* why;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"\nrun = \"星河记事本\\\\bin\\\\星河记事本.EXE\"\n", "the program named like the folder"},
             {"\nend-processes = [\"星河记事本.EXE\"]\n", "and it is the one to end"},
             {"\nlicense = \"License.txt\"\n", "a licence beside the folder, any case"},
             {"\nnotice = \"notice.txt\"\n", "the notice beside it"},
             {"\nicon = \"星河记事本/app.ico\"\n", "an icon at the folder's top"},
             {"\ncover = \"cover.png\"\n", "the cover beside it"}})
        EXPECT_NE(text.find(c.line), std::string::npos) << c.why << ": " << text;
    EXPECT_NE(init.out.find("license \"License.txt\""), std::string::npos) << "init says what it filled: " << init.out;

    // Without one named like the folder, the first .exe; nothing beside it,
    // the keys stay commented.
    WriteFile(Path("bare/工具箱/b.exe"), "MZ");
    WriteFile(Path("bare/工具箱/a.exe"), "MZ");
    ASSERT_EQ(Run({"init", Path("bare/工具箱").string(), "-o", Path("bare/setup.toml").string()}).exitCode, 0);
    const std::string bare = ReadFile(Path("bare/setup.toml"));
    EXPECT_NE(bare.find("\nrun = \"工具箱\\\\a.exe\"\n"), std::string::npos) << bare;
    EXPECT_NE(bare.find("\n# license = \"license.txt\"\n"), std::string::npos) << bare;
    EXPECT_NE(bare.find("\n# cover = \"cover.png\"\n"), std::string::npos) << bare;
}

// What init writes for the software's own folder installs it as the folder
// <name> in the installation directory, starts the program there and links
// to it: the installer's own code, run by the simulator.
TEST_F(PackProject, InitOnTheSoftwaresFolderInstallsStartsAndLinksInsideIt) {
    WriteFile(Path("myapp/app.exe"), "MZ the program");
    WriteFile(Path("myapp/readme.txt"), "readme");
    WriteFile(Path("myapp/data/settings.ini"), "[a]");
    ASSERT_EQ(Run({"init", Path("myapp").string(), "-o", Path("setup.toml").string()}).exitCode, 0);
    const ToolResult build = Run({"build", "--config", Path("setup.toml").string(), "-o", Path("setup.pkg").string(),
                                  "--stub", Path("stub.exe").string()});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(build.err, "");

    const fs::path root = Path("C");
    fs::create_directories(root / "Apps");
    const ToolResult installed =
        RunProgram(ZIPSETUP_SIM_EXE, {"--root", root.string(), Path("setup.pkg").string(), "accept", "path=C:\\Apps",
                                      "install"});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / "Apps"))
        files.insert(entry.path().lexically_relative(root / "Apps").string() + (entry.is_directory() ? "/" : ""));
    EXPECT_EQ(files, (std::set<std::string>{"myapp/", "myapp/app.exe", "myapp/readme.txt", "myapp/data/",
                                            "myapp/data/settings.ini", "myapp/卸载.exe", "myapp/卸载.dat"}));
    EXPECT_EQ(ReadFile(root / "Apps/myapp/app.exe"), "MZ the program");
    bool started = false, linked = false, inStartMenu = false;
    std::istringstream lines(installed.out);
    for (std::string line; std::getline(lines, line);) {
        const Json event = Json::parse(line);
        if (event["event"] == "run") {
            EXPECT_EQ(event.value("applicationName", ""), "C:\\Apps\\myapp\\app.exe") << line;
            EXPECT_EQ(event["started"], 1) << line;
            started = true;
        } else if (event["event"] == "shortcut") {
            EXPECT_EQ(event["target"], "C:\\Apps\\myapp\\app.exe") << line;
            // The desktop's first, then the Start menu's (init turns it on).
            const std::string expected = linked ? "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\myapp.lnk"
                                                : "C:\\Users\\User\\Desktop\\myapp.lnk";
            EXPECT_EQ(event["path"], expected) << line;
            inStartMenu = linked;
            linked = true;
        }
    }
    EXPECT_TRUE(started) << installed.out;
    EXPECT_TRUE(linked) << installed.out;
    EXPECT_TRUE(inStartMenu) << installed.out;
}

TEST_F(PackProject, InitWithoutAFolderTakesTheOnlyFolderHere) {
    WriteFile(Path("project/app/tool.exe"), "MZ");
    WriteFile(Path("project/readme.txt"), "not installed");
    // With no folder argument, init looks at the working folder. The shell changes it for the
    // child process only, so the test's own working folder stays as it was. The quotes keep paths
    // with blanks whole.
    const std::string init = "cd '" + Path("project").string() + "' && '" ZIPSETUP_PACK_EXE "' init >/dev/null 2>&1";
    ASSERT_EQ(std::system(init.c_str()), 0);
    const std::string text = ReadFile(Path("project/setup.toml"));
    // The readme.txt beside the folder is not counted: one folder is one candidate, whatever files
    // lie next to it.
    EXPECT_NE(text.find("\nname = \"app\"\n"), std::string::npos) << "the folder's own name: " << text;
    EXPECT_NE(text.find("\nfolder = \"app\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nrun = \"app\\\\tool.exe\"\n"), std::string::npos) << text;

    WriteFile(Path("project/other/x.txt"), "x");
    // Without this the run could be refused because the file exists, and the last check of the
    // test would find the old one.
    fs::remove(Path("project/setup.toml"));
    // The error output goes to a file outside the project folder, so capturing it does not change
    // what init finds there.
    const std::string twoFolders =
        "cd '" + Path("project").string() + "' && '" ZIPSETUP_PACK_EXE "' init >/dev/null 2>'" +
        Path("err").string() + "'";
    const int status = std::system(twoFolders.c_str());
    // The result of system is a wait status, not an exit code. The code can be taken from it only
    // after a normal exit; otherwise -1 is used, which cannot equal the expected 2.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_NE(ReadFile(Path("err")).find("holds 2 folders, not one"), std::string::npos) << ReadFile(Path("err"));
    EXPECT_FALSE(fs::exists(Path("project/setup.toml")));
}

TEST_F(PackProject, InspectListsEveryMemberAsTheInstallerWritesIt) {
    // Three thousand equal bytes shrink to very little, while the two bytes of the program cannot
    // shrink. The listing thus has one deflated and one stored member to show.
    WriteFile(Path("app/软件/数据/说明.txt"), std::string(3000, 'x'));
    WriteFile(Path("app/软件/主程序.exe"), "MZ");
    // A fixed time makes the listed one predictable. Its seconds are even, so the two-second steps
    // of DOS times could not change it either.
    SetModificationTime(Path("app/软件/主程序.exe"), 1700000000);  // 2023-11-14T22:13:20Z
    ASSERT_EQ(Run({"build", "--name", "软件", "--files", Path("app").string(), "-o", Path("o.pkg").string()}).exitCode,
              0);
    const ToolResult json = Run({"inspect", "--json", Path("o.pkg").string()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const Json members = Json::parse(json.out)["members"];
    // Two folders and two files: the tool adds an entry for each folder, and each comes before
    // what it holds.
    ASSERT_EQ(members.size(), 4u) << members.dump();
    // Paths appear as on Windows, with backslashes, and in UTF-8 although the package stores the
    // names in GBK. A folder keeps its separator at the end.
    EXPECT_EQ(members[0]["path"], "软件\\");
    EXPECT_EQ(members[0]["folder"], true);
    // 0x10 is the Windows attribute of a directory and 0x20, expected for the program below, that
    // of an ordinary file with the archive bit.
    EXPECT_EQ(members[0]["attributes"], "0x00000010");
    EXPECT_EQ(members[2]["path"], "软件\\数据\\");
    EXPECT_EQ(members[3]["path"], "软件\\数据\\说明.txt");
    EXPECT_EQ(members[3]["size"], 3000);
    EXPECT_LT(members[3]["compressedSize"].get<int>(), 100) << "deflated";
    EXPECT_EQ(members[1]["path"], "软件\\主程序.exe");
    EXPECT_EQ(members[1]["folder"], false);
    EXPECT_EQ(members[1]["attributes"], "0x00000020");
    EXPECT_EQ(members[1]["time"], "2023-11-14T22:13:20Z");

    const ToolResult plain = Run({"inspect", Path("o.pkg").string()});
    // The name may still occur elsewhere in the plain output, so the search includes the line end
    // that follows it in a listing.
    EXPECT_EQ(plain.out.find("主程序.exe\n"), std::string::npos) << "the listing only with --list";
    const ToolResult listed = Run({"inspect", "--list", Path("o.pkg").string()});
    EXPECT_NE(listed.out.find("members: 4\n"), std::string::npos) << listed.out;
    // The columns are attributes, size, compressed size, time and path. Both sizes are 2 because
    // "MZ" is stored as it is.
    EXPECT_NE(listed.out.find("0x00000020            2            2 2023-11-14T22:13:20Z  软件\\主程序.exe\n"),
              std::string::npos)
        << listed.out;
}

}  // namespace
}  // namespace zipsetup::testing
