// Packages made by the tool at every kind of level install the very bytes
// they were made from: the simulator runs the installer's own extraction.
#include <map>
#include <random>

#include "common/gbk_texts.h"
#include "package/archive_form.h"
#include "tests/tools/pack/pack_test_support.h"
#include "tests/tools/pack/synthetic_pe.h"

namespace zipsetup::testing {
namespace {

class PackAndInstall : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        // The seed is fixed and the standard defines the sequence of mt19937, so a failure comes
        // back with the same bytes on the next run.
        std::mt19937 random(11);
        std::string noise(300000, '\0');
        for (char& c : noise) c = static_cast<char>(random());
        std::string text;
        while (text.size() < 400000) text += "install member " + std::to_string(random() % 5000) + " archive\r\n";
        // The names are relative to app/, which is later passed as --files, so 软件 becomes the top
        // folder of the installation. The first file puts 5000 bytes of noise between compressible
        // text, and the empty and one-byte files cover the smallest sizes.
        files_ = {
            {"软件/程序.exe", text.substr(0, 1000) + noise.substr(0, 5000) + text},  // deflated
            {"软件/资源/图片.bin", noise},                                        // stored: does not shrink
            {"软件/资源/空.txt", ""},
            {"软件/说明.txt", "说明 " + std::string(texts::kMarkerDigestStart) + " 后文"},  // holds a marker
            {"软件/一.txt", "x"},
        };
        for (const auto& [name, data] : files_) WriteFile(Path("app/" + name), data);
    }

    std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(PackAndInstall, EveryLevelInstallsTheSameBytes) {
    // The empty string stands for a build without --level, which tests the default.
    for (const char* level : {"", "0", "1", "12"}) {
        SCOPED_TRACE(std::string("level ") + (*level ? level : "default"));
        const std::string pkg = Path(std::string("setup") + level + ".pkg").string();
        std::vector<std::string> build = {"build", "--name", "软件", "--files", Path("app").string(), "-o", pkg};
        // Inserts before the last two arguments, so "-o" and its path stay together at the end.
        if (*level) build.insert(build.end() - 2, {"--level", level});
        const ToolResult packed = Run(build);
        ASSERT_EQ(packed.exitCode, 0) << packed.err;

        // A separate root for each level, so that files left by an earlier round cannot make a
        // later one pass.
        const fs::path root = Path(std::string("C") + level);
        fs::create_directories(root / "Apps");
        const ToolResult installed =
            RunProgram(ZIPSETUP_SIM_EXE, {"--root", root.string(), pkg, "accept", "path=C:\\Apps", "install"});
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
        for (const auto& [name, data] : files_) {
            const fs::path path = root / "Apps" / fs::u8path(name);
            ASSERT_TRUE(fs::is_regular_file(path)) << name;
            // A plain comparison instead of EXPECT_EQ, which would print hundreds of kilobytes on
            // a mismatch.
            EXPECT_TRUE(ReadFile(path) == data) << name;
        }
    }
}

// Every file and folder under a folder, with each file's bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    // Keys are paths relative to `folder`, so trees under different roots can be compared. Folders
    // get an entry too; otherwise a missing empty folder would go unnoticed.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        tree[fs::relative(entry.path(), folder).u8string()] =
            entry.is_directory() ? std::string("<folder>") : ReadFile(entry.path());
    return tree;
}

TEST_F(PackAndInstall, SolidAndDeflateTwinsInstallTheSameTree) {
    fs::create_directories(Path("app/软件/空文件夹"));
    SyntheticPe pe;
    pe.sections = 3;
    // The same three-section image is written twice, the second time with pe32Plus set, so that
    // both forms of executable pass through the two kinds of compression.
    WriteFile(Path("app/软件/库.dll"), pe.Make());
    pe.pe32Plus = true;
    WriteFile(Path("app/软件/工具.exe"), pe.Make());
    std::map<std::string, std::string> installed[2];
    const char* forms[2] = {"solid", "deflate"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(forms[i]);
        const std::string pkg = Path(std::string(forms[i]) + ".pkg").string();
        const ToolResult packed = Run({"build", "--name", "软件", "--files", Path("app").string(), "--compression",
                                       forms[i], "-o", pkg});
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        // Proves that the package has the form asked for. If --compression had no effect, both
        // rounds would test the same form and still agree.
        EXPECT_EQ(IsSolidArchive(ByteSpan(FieldOf(ReadFile(pkg), PackageField::Archive))), i == 0);
        const fs::path root = Path(std::string("C-") + forms[i]);
        fs::create_directories(root / "Apps");
        const ToolResult run =
            RunProgram(ZIPSETUP_SIM_EXE, {"--root", root.string(), pkg, "accept", "path=C:\\Apps", "install"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        installed[i] = Tree(root / "Apps");
    }
    // Comparing with the source matters as much as comparing the twins, which would also agree if
    // both lost the same file.
    EXPECT_EQ(installed[0], Tree(Path("app")));
    EXPECT_EQ(installed[0], installed[1]);
    EXPECT_EQ(installed[0].at(u8"软件/空文件夹"), "<folder>");
}

}  // namespace
}  // namespace zipsetup::testing
