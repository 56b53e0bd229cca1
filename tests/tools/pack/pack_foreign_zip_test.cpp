// Archives written by the ZIP tools publishers use, with Chinese names in
// nested folders, packed with --zip and installed by the simulator: the
// files land under their original names, the names inspect --json shows.
#include <nlohmann/json.hpp>

#include "tests/tools/pack/pack_test_support.h"

namespace zipsetup::testing {
namespace {

using Json = nlohmann::json;

// The software's files, relative to the folder archived; folders end in "/".
const std::vector<std::pair<std::string, std::string>> kSoftware = {
    {"演示软件/", ""},
    {"演示软件/主程序.exe", "MZ program"},
    {"演示软件/数据/", ""},
    {"演示软件/数据/说明 文档.txt", "说明"},
    {"演示软件/数据/图片/", ""},
    {"演示软件/数据/图片/封面（大）.png", "png"},
};

// One row of kTools, for which the test below runs once. GoogleTest appends the label to the
// test's name, so it must be unique and hold nothing but ASCII letters, digits and underscores.
struct ZipTool {
    const char* label;
    const char* command;  // run in the source folder; writes ../in.zip from 演示软件
};

// Info-ZIP zip stores the UTF-8 names without the UTF-8 flag, on host 3;
// 7-Zip, bsdtar and Python flag them as UTF-8.
const ZipTool kTools[] = {
    {"InfoZip", "LC_ALL=C.UTF-8 zip -q -r ../in.zip 演示软件"},
    {"SevenZip", "7zz a -tzip -bso0 -bsp0 ../in.zip 演示软件"},
    {"Bsdtar", "LC_ALL=C.UTF-8 bsdtar --format zip -cf ../in.zip 演示软件"},
    {"PythonZipfile",
     "python3 -c \"import os, zipfile\n"
     "with zipfile.ZipFile('../in.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
     "    for root, dirs, files in os.walk('演示软件'):\n"
     "        dirs.sort()\n"
     "        z.write(root)\n"
     "        for f in sorted(files): z.write(os.path.join(root, f))\""},
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing row would be printed as
// the raw bytes of the struct, two pointers that say nothing about the tool.
void PrintTo(const ZipTool& tool, std::ostream* os) { *os << tool.label; }

class ForeignZip : public ScratchTest, public ::testing::WithParamInterface<ZipTool> {
protected:
    // Runs the command through the shell in `folder` and returns its exit code, or -1 when it did
    // not exit normally. Output and errors go to "..shell" in the scratch folder, which the next
    // call overwrites, so read it before calling again. The paths are put in single quotes and
    // must not contain one.
    int Shell(const std::string& command, const fs::path& folder) const {
        const std::string line = "cd '" + folder.string() + "' && " + command + " >'" + (dir_ / "..shell").string() +
                                 "' 2>&1";
        const int status = std::system(line.c_str());
        // std::system returns a wait status, not an exit code: an exit code of 1 usually arrives
        // as 256.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_P(ForeignZip, InstallsUnderTheOriginalNamesThatInspectShows) {
    const ZipTool& tool = GetParam();
    for (const auto& [name, data] : kSoftware) {
        if (name.back() == '/')
            fs::create_directories(Path("src/" + name));
        else
            WriteFile(Path("src/" + name), data);
    }
    // The tools write ../in.zip, so running them in src puts the archive at Path("in.zip"), where
    // the build looks for it.
    ASSERT_EQ(Shell(tool.command, Path("src")), 0) << tool.label << ": " << ReadFile(dir_ / "..shell");

    const ToolResult build = Run({"build", "--name", "演示软件", "--zip", Path("in.zip").string(), "--run",
                                  "演示软件\\主程序.exe", "-o", Path("setup.pkg").string()});
    ASSERT_EQ(build.exitCode, 0) << build.err;
    EXPECT_EQ(build.err, "") << "the program is found, nothing to warn about";

    const ToolResult inspect = Run({"inspect", "--json", Path("setup.pkg").string()});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    // Sets, because the tools may store the members in different orders.
    std::set<std::string> shown;
    const Json json = Json::parse(inspect.out);
    for (const Json& member : json["members"]) shown.insert(member["path"].get<std::string>());
    std::set<std::string> expected;
    for (const auto& [name, data] : kSoftware) {
        std::string path = name;
        // Replacing single bytes is sound in UTF-8, where 0x2F never occurs inside a longer
        // character. "演示软件/数据/" becomes "演示软件\数据\", with the closing separator still marking a
        // folder.
        for (char& c : path)
            if (c == '/') c = '\\';
        expected.insert(path);
    }
    EXPECT_EQ(shown, expected);

    const fs::path root = Path("C");
    fs::create_directories(root / "Apps");
    const std::string sim = std::string("'" ZIPSETUP_SIM_EXE "' --root '") + root.string() + "' '" +
                            Path("setup.pkg").string() + "' accept 'path=C:\\Apps' install";
    // This run replaces the archiver's output in "..shell" with the simulator's, which the last
    // check searches.
    ASSERT_EQ(Shell(sim, dir_), 0) << ReadFile(dir_ / "..shell");
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(root / "Apps")) {
        std::string path = entry.path().lexically_relative(root / "Apps").u8string();
        // The iterator gives folders without a closing separator; adding one matches the form of
        // `expected`.
        if (entry.is_directory()) path += "/";
        for (char& c : path)
            if (c == '/') c = '\\';
        installed.insert(path);
    }
    EXPECT_EQ(installed, expected) << ReadFile(dir_ / "..shell");
    for (const auto& [name, data] : kSoftware)
        if (name.back() != '/') EXPECT_EQ(ReadFile(root / "Apps" / fs::u8path(name)), data) << name;
    // The output is JSON, which doubles each backslash, and the C++ literal doubles them again:
    // four here stand for one in the path.
    EXPECT_NE(ReadFile(dir_ / "..shell").find("\"applicationName\":\"C:\\\\Apps\\\\演示软件\\\\主程序.exe\""),
              std::string::npos)
        << "the installer started the program --run names: " << ReadFile(dir_ / "..shell");
}

INSTANTIATE_TEST_SUITE_P(Tools, ForeignZip, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zipsetup::testing
