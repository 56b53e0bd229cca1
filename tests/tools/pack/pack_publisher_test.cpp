// What a new publisher meets: packer inputs and the warnings and results
// they give, the cover's web page and the program's folder through the
// simulator, and inspect on a program that is no installer.
#include <nlohmann/json.hpp>

#include <array>

#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"
#include "tools/pack/exe/window_icon_sizes.h"

namespace zipsetup::testing {
namespace {

using Json = nlohmann::json;
using pack::MarkWindowIconSizes;

// These tests drive the packaging tool from its command line: each fixture test lays out a small
// program folder, runs the tool and then checks its exit code and stderr, the packed fields, or
// the events of a simulated installation. Build only composes an argument list; the inherited Run
// or RunProgram executes it, and Simulate turns the simulator's output into JSON values. Most
// tests walk a table of cases inside one scratch folder, so files from an earlier case stay there
// unless they are removed or overwritten. The icon test stands apart: it needs no fixture and
// calls MarkWindowIconSizes directly on bytes it makes up.
class PackPublisher : public ScratchTest {
protected:
    void SetUp() override {
        // Has to come first: Path() resolves against dir_, which the base class sets, and the base
        // class also empties that folder.
        ScratchTest::SetUp();
        WriteFile(Path("app/软件/bin/主程序.exe"), "MZ pretend program");
        WriteFile(Path("app/软件/说明.txt"), "readme\n");
    }
    // Puts the case's own options between the folder and the output, and returns the arguments
    // without running anything.
    std::vector<std::string> Build(const std::vector<std::string>& more, const std::string& output = "o.pkg") const {
        std::vector<std::string> args = {"build", "--name", "软件", "--folder", Path("app/软件").string()};
        // A leading "@" stands for the scratch folder, so "@setup.toml" becomes the full path of
        // setup.toml there. rfind with position 0 matches only at the start; an "@" further on is
        // left alone.
        for (const std::string& arg : more) args.push_back(arg.rfind("@", 0) == 0 ? Path(arg.substr(1)).string() : arg);
        args.insert(args.end(), {"-o", Path(output).string()});
        return args;
    }
    // The events zipsetup-sim prints for an installation of `package`.
    std::vector<Json> Simulate(const std::string& package, const std::vector<std::string>& events) const {
        // The folder "c" in the scratch folder plays the simulated C: drive, which is why a test
        // that installs to C:\Apps creates c/Apps.
        std::vector<std::string> args = {"--root", Path("c").string(), Path(package).string()};
        args.insert(args.end(), events.begin(), events.end());
        const ToolResult run = RunProgram(ZIPSETUP_SIM_EXE, args);
        std::vector<Json> lines;
        std::istringstream in(run.out);
        // Every output line has to be a complete JSON value; Json::parse throws on anything else,
        // an empty line included, and that fails the test.
        for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
        return lines;
    }
};

// Each case checks up to three things: the exit code, the messages on stderr and one field of the
// package. Warnings leave the exit code at 0 and the value is still packed as given; only the
// rejected level ends with 2.
TEST_F(PackPublisher, InputsGiveTheseWarningsAndFields) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        int exitCode;
        std::vector<const char*> said;  // parts of stderr
        PackageField field;
        const char* content;  // the field as packed (UTF-8); nullptr: not looked at
    };
    // The process list shows the clean-up: " 主程序.exe , b.exe,," is packed as "主程序.exe,b.exe", with
    // the blanks around the names and the empty parts gone. A name without .exe or with a folder
    // brings a warning but is packed unchanged.
    const Case cases[] = {
        {"a shortcut target that is not installed",
         {"--run", "软件\\bin\\主程序.exe", "--shortcut", "软件\\主程序.exe|软件|"},
         0,
         {"warning: --shortcut \"软件\\主程序.exe|软件|\": the target \"软件\\主程序.exe\" is not a file of the package",
          "leave the target out and the shortcut points at --run's program", "软件\\bin\\主程序.exe"},
         PackageField::ShortcutSpec, "软件\\主程序.exe|软件|"},
        {"an installed target in another case", {"--run", "软件\\bin\\主程序.exe", "--shortcut", "软件\\BIN\\主程序.EXE"},
         0, {}, PackageField::ShortcutSpec, "软件\\BIN\\主程序.EXE"},
        {"no run and a shortcut without a target", {"--shortcut", "|名|说明"}, 0,
         {"no target and no --run: the installer makes no shortcut"},
         PackageField::RunAfterInstall, ""},
        {"blanks around process names", {"--run", "软件\\bin\\主程序.exe", "--end-processes", " 主程序.exe , b.exe,,"},
         0, {}, PackageField::ProcessesToEnd, "主程序.exe,b.exe"},
        {"a process name without .exe and one with a folder",
         {"--run", "软件\\bin\\主程序.exe", "--end-processes", "主程序,bin\\b.exe"},
         0,
         {"--end-processes \"主程序\": the installer compares the running programs' file names, extension "
          "included: give \"主程序.exe\"",
          "--end-processes \"bin\\b.exe\": the installer compares the running programs' file names, without their "
          "folders: give \"b.exe\""},
         PackageField::ProcessesToEnd, "主程序,bin\\b.exe"},
        {"a deflate level", {"--run", "软件\\bin\\主程序.exe", "--level", "3"}, 0, {}, PackageField::Archive, nullptr},
        {"a solid level above 9", {"--run", "软件\\bin\\主程序.exe", "--compression", "solid", "--level", "10"}, 2,
         {"--level \"10\": this archive is solid; the solid levels are 0 (quick, for trial builds) to 9"},
         PackageField::Archive, nullptr},
        {"a cover URL", {"--run", "软件\\bin\\主程序.exe", "--cover-url", "https://publisher.example/封面"}, 0, {},
         PackageField::CoverUrl, "https://publisher.example/封面"},
    };
    for (const Case& c : cases) {
        // Without this, a run that wrote no package could pass on the one an earlier case left
        // behind.
        fs::remove(Path("o.pkg"));
        const ToolResult result = Run(Build(c.options));
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.err;
        for (const char* part : c.said) EXPECT_NE(result.err.find(part), std::string::npos) << c.what << ": " << result.err;
        // A successful case that lists no messages demands an empty stderr, so an unexpected new
        // warning fails here.
        if (c.said.empty() && c.exitCode == 0) EXPECT_EQ(result.err, "") << c.what;
        // The table is written in UTF-8 while the package holds GBK, hence the conversion. An
        // empty string is still compared and means the field must be empty; only nullptr skips the
        // check.
        if (c.exitCode == 0 && c.content) EXPECT_EQ(FieldOf(ReadFile(Path("o.pkg")), c.field), Gbk(c.content)) << c.what;
    }
}

// The same options come from a TOML file here. Single quotes in TOML keep backslashes as they are,
// while double quotes treat them as the start of an escape, so a Windows path with single
// backslashes fails there and the message has to explain the way out.
TEST_F(PackPublisher, ProjectFileLevelsAndBackslashes) {
    struct Case {
        const char* what;
        const char* toml;
        int exitCode;
        const char* said;  // part of stderr, or ""
    };
    const Case cases[] = {
        {"a level as a number", "run = '软件\\bin\\主程序.exe'\nlevel = 9\ncompression = \"solid\"\n", 0, ""},
        {"a level as a string", "run = '软件\\bin\\主程序.exe'\nlevel = \"1\"\n", 0, ""},
        {"a level that is no whole number", "level = 1.5\n", 2, "setup.toml:1: level must be a whole number"},
        {"one backslash in double quotes", "run = \"软件\\bin\\主程序.exe\"\n", 2,
         "write \\\\ for each backslash (\"演示软件\\\\app.exe\") or use single quotes"},
    };
    for (const Case& c : cases) {
        // Overwrites the previous case's file, so the cases don't influence each other.
        WriteFile(Path("setup.toml"), c.toml);
        const ToolResult result = Run(Build({"--config", "@setup.toml"}));
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what << ": " << result.err;
        // An empty string is found at position 0 of any text, so for the successful cases this
        // line checks nothing and the exit code decides.
        EXPECT_NE(result.err.find(c.said), std::string::npos) << c.what << ": " << result.err;
    }
}

TEST_F(PackPublisher, AZipMadeFileByFileGetsItsFolderEntries) {
    // Python's ZipFile.write of files only: no entry for "软件/" or "软件/bin/".
    const std::string script = "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                               "z.writestr('软件/bin/主程序.exe','MZ')\n"
                               "z.writestr('软件/说明.txt','x')\n"
                               "z.close()\n";
    WriteFile(Path("make.py"), script);
    ASSERT_EQ(RunProgram("/usr/bin/python3", {Path("make.py").string(), Path("files.zip").string()}).exitCode, 0);
    const ToolResult result =
        Run({"build", "--name", "软件", "--zip", Path("files.zip").string(), "--run", "软件\\bin\\主程序.exe", "-o",
             Path("o.pkg").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("added 2 folder entries the archive lacks"), std::string::npos) << result.err;
    std::vector<std::string> names;
    // The package's Archive field is itself a zip file, so its bytes can go straight to
    // ReadArchive, which needs the scratch folder for a temporary copy.
    for (const ArchiveEntry& entry : ReadArchive(FieldOf(ReadFile(Path("o.pkg")), PackageField::Archive), dir_))
        names.push_back(entry.name);
    // The order counts as well: each added folder entry stands before what it contains. The names
    // are expected in GBK, although Python stored them in the source zip as UTF-8.
    EXPECT_EQ(names, (std::vector<std::string>{Gbk("软件/"), Gbk("软件/bin/"), Gbk("软件/bin/主程序.exe"),
                                               Gbk("软件/说明.txt")}));
}

// Two clicks have to give two open-url events, which shows that the first click doesn't use the
// link up. Without a URL the clicks must give none.
TEST_F(PackPublisher, TheCoverClickOpensTheCoverUrlOrNothing) {
    for (const char* url : {"https://publisher.example/", ""}) {
        std::vector<std::string> options = {"--run", "软件\\bin\\主程序.exe"};
        // For the empty case the option is left out altogether, not passed with an empty value.
        if (*url) options.insert(options.end(), {"--cover-url", url});
        ASSERT_EQ(Run(Build(options)).exitCode, 0);
        std::vector<std::string> opened;
        for (const Json& line : Simulate("o.pkg", {"cover-click", "cover-click", "close"}))
            if (line["event"] == "open-url") opened.push_back(line["url"]);
        const std::vector<std::string> expected = *url ? std::vector<std::string>{url, url} : std::vector<std::string>{};
        EXPECT_EQ(opened, expected) << url;
    }
}

TEST_F(PackPublisher, TheProgramStartsInItsOwnFolderAndTheShortcutPointsAtIt) {
    // The program is named without its extension and with an argument. The expected command line
    // further down shows the result: .exe is added, the full path is quoted and "--first" follows
    // outside the quotes.
    ASSERT_EQ(Run(Build({"--run", "软件\\bin\\主程序 --first"})).exitCode, 0);
    fs::create_directories(Path("c/Apps"));
    const Json* run = nullptr;
    const Json* shortcut = nullptr;
    // run and shortcut point into this vector, so it has to stay alive and unchanged until the
    // last check. Should an event occur more than once, the last one is kept.
    const std::vector<Json> lines = Simulate("o.pkg", {"accept", "path=C:\\Apps", "install"});
    for (const Json& line : lines) {
        if (line["event"] == "run") run = &line;
        if (line["event"] == "shortcut") shortcut = &line;
    }
    // ASSERT and not EXPECT, because the next lines dereference the pointer.
    ASSERT_NE(run, nullptr);
    EXPECT_EQ((*run)["currentDirectory"], "C:\\Apps\\软件\\bin");
    EXPECT_EQ((*run)["commandLine"], "\"C:\\Apps\\软件\\bin\\主程序.exe\" --first");
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ((*shortcut)["target"], "C:\\Apps\\软件\\bin\\主程序.exe");
}

TEST_F(PackPublisher, InspectSaysPlainlyThatAProgramIsNoInstaller) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* said;
    };
    const Case cases[] = {
        {"plain.exe", SyntheticPe().Make(), "plain.exe: not an installer: no package section (.zspkg)"},
        {"notes.txt", "just text", "notes.txt: not an installer and not a setup package: no package section"},
    };
    for (const Case& c : cases) {
        WriteFile(Path(c.file), c.bytes);
        const ToolResult result = RunProgram(ZIPSETUP_PACK_EXE, {"inspect", Path(c.file).string()});
        EXPECT_EQ(result.exitCode, 2) << c.file;
        // The refusal belongs on stderr alone; nothing may appear on stdout.
        EXPECT_EQ(result.out, "") << c.file;
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
}

// By these cases, a 32 or 16 px image whose colour count is 0 gets the count 255, unless it is the
// last image of the file. Other sizes, and images that already state a count, keep theirs.
TEST(WindowIconSizes, ManyColouredImagesOfTheWindowsSizesAreMarkedWhereTheLastWouldBeShown) {
    // A directory of (width, colour count, bits) entries; the images' bytes
    // are not looked at when the entry gives its bits.
    auto icon = [](std::vector<std::array<int, 3>> entries) {
        // The header's first four bytes are the reserved word 0 and the type 1. The length is
        // given because the literal contains zero bytes and would otherwise end at the first one.
        std::string file("\0\0\1\0", 4);
        // The low byte of the entry count; the zero after it is the high byte, so a case can have
        // at most 255 entries.
        file += static_cast<char>(entries.size());
        file += '\0';
        for (const auto& e : entries) {
            // A directory entry has 16 bytes. Width, height, colour count and the low byte of the
            // bit depth are set; the image's size and offset stay 0.
            std::string entry(16, '\0');
            entry[0] = entry[1] = static_cast<char>(e[0]);
            entry[2] = static_cast<char>(e[1]);
            entry[6] = static_cast<char>(e[2]);
            file += entry;
        }
        return file;
    };
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> entries;
        const char* marked;
        std::vector<int> counts;  // each entry's colour count afterwards
    };
    // In the first case the 32 and 16 px entries go from 0 to 255 while the 48 px entry, being
    // last, stays 0. Without the 48 px image, the 16 px entry is last and is the one left alone.
    const Case cases[] = {
        {"true colour 32, 16, then 48", {{32, 0, 32}, {16, 0, 32}, {48, 0, 32}}, "32 px and 16 px", {255, 255, 0}},
        {"16 colours already", {{32, 16, 4}, {16, 16, 4}, {48, 0, 32}}, "", {16, 16, 0}},
        {"the 16 px image is the last", {{32, 0, 32}, {16, 0, 32}}, "32 px", {255, 0}},
        {"one image", {{16, 0, 32}}, "", {0}},
        {"a 256-colour 32 px image", {{32, 0, 8}, {48, 0, 32}}, "32 px", {255, 0}},
    };
    for (const Case& c : cases) {
        std::string marked;
        const std::string out = MarkWindowIconSizes(icon(c.entries), &marked);
        EXPECT_EQ(marked, c.marked) << c.what;
        std::vector<int> counts;
        // Entry i starts at 6 + 16 * i and its colour count is byte 2, so the second entry's is at
        // offset 24. The cast keeps 255 from reading as -1 where char is signed.
        for (std::size_t i = 0; i < c.entries.size(); ++i) counts.push_back(static_cast<unsigned char>(out[6 + 16 * i + 2]));
        EXPECT_EQ(counts, c.counts) << c.what;
    }
    std::string marked;
    // Input that is no icon has to come back unchanged.
    EXPECT_EQ(MarkWindowIconSizes("not an icon", &marked), "not an icon");
}

}  // namespace
}  // namespace zipsetup::testing
