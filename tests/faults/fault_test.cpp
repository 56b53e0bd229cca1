// Faults on the host platform with real files: a whole installation runs
// through InstallerMain while the disk fills up, a destination is held open
// or read-only, the archive is damaged, or the installation directory is
// missing. Each case checks the installer's result and log, and that nothing
// was written outside the target directory. The last case interrupts the
// packaging tool and checks that no half-written package carries the final
// name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/installer_state.h"
#include "package/integrity_digest.h"
#include "package/setup_package.h"
#include "platform/host/host_platform.h"
#include "platform/platform.h"
#include "tests/engine/zip_builder.h"
#include "tests/support/installer_run.h"

namespace zipsetup::testing {
namespace {

namespace fs = std::filesystem;
using host::UserActionKind;

const char kErrorPage[] = "https://example.com/help";
// The temporary archive's name as the host sees it (UTF-8).
const char kArchiveHostName[] = "Foo\xe5\xae\x89\xe8\xa3\x85\xe5\x8c\x85\xe6\x96\x87\xe4\xbb\xb6.zip";

// Log entries as the simulated window reports them (UTF-8).
const std::vector<std::string> kTail = {
    "可能没有相应系统权限！",
    std::string("请尝试 [以管理员身份运行] 安装：") + kErrorPage,
    "点击 [取消] 退出本次安装。",
};
// `partialDeleted`: the archive was created and deleted again.
std::vector<std::string> WriteFailedLog(bool partialDeleted = false) {
    std::vector<std::string> log = {"正在准备安装。。。", "正在提取文件失败！"};
    if (partialDeleted) log.push_back("已删除未写完的安装包文件。");
    log.insert(log.end(), kTail.begin(), kTail.end());
    return log;
}
std::vector<std::string> ExtractFailedLog(int code) {
    std::vector<std::string> log = {"正在准备安装。。。", "正在提取文件。。。", "正在解压文件。。。",
                                    "正在解压文件失败！错误代码：" + std::to_string(code)};
    log.insert(log.end(), kTail.begin(), kTail.end());
    return log;
}

std::string TextFile(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const kWords[] = {"member ", "archive ", "install ", "folder ", "value\r\n", "data "};
    std::string text;
    while (text.size() < size) text += kWords[random() % 6];
    text.resize(size);
    return text;
}

// Foo/ with three files; b.txt is deflated and large enough to be cut in
// the middle.
struct Archive {
    std::string a = TextFile(1000, 1), b = TextFile(200000, 2), c = TextFile(3000, 3);
    std::vector<ZipMember> Members() const {
        ZipMember dir = DirectoryMember("Foo/");
        ZipMember ma{"Foo/a.txt", a};
        ZipMember mb{"Foo/b.txt", b, true};
        ZipMember mc{"Foo/c.txt", c, true};
        return {dir, ma, mb, mc};
    }
    Bytes Bytes_() const { return BuildZip(Members()); }
};

// Where the stored data of the member named `name` begins, and its size.
std::pair<std::size_t, std::size_t> MemberData(const Bytes& zip, const std::string& name) {
    const std::size_t at = zip.find(name);  // the local header comes first
    const std::size_t header = at - 30;
    auto u16 = [&](std::size_t p) { return static_cast<std::uint8_t>(zip[p]) | static_cast<std::uint8_t>(zip[p + 1]) << 8; };
    auto u32 = [&](std::size_t p) { return static_cast<std::size_t>(u16(p)) | static_cast<std::size_t>(u16(p + 2)) << 16; };
    return {at + u16(header + 26) + u16(header + 28), u32(header + 18)};
}

Bytes Package(const Bytes& archive) {
    PackageContents contents;
    contents.fields[static_cast<int>(PackageField::Archive)] = archive;
    contents.fields[static_cast<int>(PackageField::SoftwareName)] = "Foo";
    contents.fields[static_cast<int>(PackageField::ErrorPageUrl)] = kErrorPage;
    return AssembleSetupPackage(contents, BuiltInIntegritySalt());
}

// Every path under a folder with its size (links are not followed).
std::map<std::string, std::uintmax_t> Snapshot(const std::string& root) {
    std::map<std::string, std::uintmax_t> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::file_status status = it->symlink_status();
        // Lexically: a link stands for itself, not for what it points at.
        entries[it->path().lexically_relative(root).string()] =
            fs::is_regular_file(status) ? fs::file_size(it->path()) : 0;
    }
    return entries;
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class FaultTest : public ::testing::Test {
protected:
    // Runs the whole installation into `path` and returns the exit code.
    int Install(const Bytes& archive, const Text& path = "C:\\target") {
        run_.SetPackage(Package(archive));
        before_ = Snapshot(run_.Root());
        run_.Queue(UserActionKind::Click, ControlId::AcceptButton);
        run_.Queue(UserActionKind::SetPathText, ControlId::PathBox, path);
        run_.Queue(UserActionKind::Click, ControlId::AcceptButton);
        return run_.Run();
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> log;
        for (const auto& e : run_.Events())
            if (e.event == "log") log.push_back(*e.Text("text"));
        return log;
    }
    std::vector<std::string> OpenedPages() const {
        std::vector<std::string> urls;
        for (const auto& e : run_.Events())
            if (e.event == "open-url") urls.push_back(*e.Text("url"));
        return urls;
    }
    // Nothing outside C:\target changed: every path elsewhere was there
    // before with the same size, and nothing there was removed.
    void ExpectNothingOutsideTarget() const {
        const auto after = Snapshot(run_.Root());
        for (const auto& [path, size] : after) {
            if (path == "target" || path.rfind("target/", 0) == 0) continue;
            const auto found = before_.find(path);
            EXPECT_TRUE(found != before_.end()) << "written outside the target: " << path;
            if (found != before_.end()) EXPECT_EQ(found->second, size) << "changed outside the target: " << path;
        }
        for (const auto& [path, size] : before_) {
            if (path.rfind("target", 0) == 0) continue;
            EXPECT_TRUE(after.count(path)) << "removed outside the target: " << path;
        }
    }
    std::string Host(const std::string& relative) const { return run_.Root() + "/" + relative; }
    void MakeTarget() const { fs::create_directories(Host("target")); }

    InstallerRun run_;
    std::map<std::string, std::uintmax_t> before_;
};

TEST_F(FaultTest, DiskFullDuringTheArchiveWrite) {
    MakeTarget();
    const Bytes zip = Archive().Bytes_();
    host::SetWriteLimit(zip.size() / 2);
    EXPECT_EQ(Install(zip), 0);
    EXPECT_EQ(Log(), WriteFailedLog(true));
    EXPECT_EQ(OpenedPages(), std::vector<std::string>{kErrorPage});
    EXPECT_EQ(installerState.installSucceeded, 0);
    // The partly written archive is deleted; nothing was extracted.
    EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
    EXPECT_FALSE(fs::exists(Host("target/Foo")));
    ExpectNothingOutsideTarget();
}

TEST_F(FaultTest, DiskFullDuringTheArchiveWriteOnARealDevice) {
    // The archive's name leads to a device whose every write fails with ENOSPC.
    MakeTarget();
    fs::create_symlink("/dev/full", Host("target/") + kArchiveHostName);
    EXPECT_EQ(Install(Archive().Bytes_()), 0);
    EXPECT_EQ(Log(), WriteFailedLog(true));
    EXPECT_EQ(installerState.installSucceeded, 0);
    EXPECT_FALSE(fs::exists(Host("target/Foo")));
    ExpectNothingOutsideTarget();
}

TEST_F(FaultTest, DiskFullDuringExtraction) {
    MakeTarget();
    const Archive files;
    const Bytes zip = files.Bytes_();
    // Room for the archive and a.txt, not for b.txt.
    host::SetWriteLimit(zip.size() + files.a.size() + 5000);
    EXPECT_EQ(Install(zip), 0);
    EXPECT_EQ(Log(), ExtractFailedLog(0));
    EXPECT_EQ(OpenedPages(), std::vector<std::string>{kErrorPage});
    EXPECT_EQ(installerState.installSucceeded, 0);
    // What was extracted before the failure stays, the archive is deleted.
    EXPECT_EQ(ReadHostFile(Host("target/Foo/a.txt")), files.a);
    EXPECT_EQ(fs::file_size(Host("target/Foo/b.txt")), 5000u);
    EXPECT_FALSE(fs::exists(Host("target/Foo/c.txt")));
    EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
    ExpectNothingOutsideTarget();
}

TEST_F(FaultTest, DiskFullDuringExtractionOnARealDevice) {
    MakeTarget();
    fs::create_directories(Host("target/Foo"));
    fs::create_symlink("/dev/full", Host("target/Foo/b.txt"));
    const Archive files;
    EXPECT_EQ(Install(files.Bytes_()), 0);
    EXPECT_EQ(Log(), ExtractFailedLog(0));
    EXPECT_EQ(ReadHostFile(Host("target/Foo/a.txt")), files.a);
    EXPECT_FALSE(fs::exists(Host("target/Foo/c.txt")));
    EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
    ExpectNothingOutsideTarget();
}

TEST_F(FaultTest, DestinationFileHeldOpen) {
    MakeTarget();
    fs::create_directories(Host("target/Foo"));
    WriteHostFile(Host("target/Foo/b.txt"), "earlier version");
    host::SetFileHeldOpen("C:\\target\\Foo\\b.txt", true, "editor.exe");
    const Archive files;
    EXPECT_EQ(Install(files.Bytes_()), 0);
    // All or nothing: the user, asked, gives up, and no file is replaced.
    const std::vector<std::string> log = {"正在准备安装。。。", "正在提取文件。。。", "正在解压文件。。。",
                                          "以下文件正被其他程序使用，无法替换，未安装任何文件：",
                                          "C:\\target\\Foo\\b.txt", "正在使用这些文件的程序：editor.exe",
                                          "点击 [取消] 退出本次安装。"};
    EXPECT_EQ(Log(), log);
    EXPECT_FALSE(fs::exists(Host("target/Foo/a.txt")));
    EXPECT_EQ(ReadHostFile(Host("target/Foo/b.txt")), "earlier version");
    EXPECT_FALSE(fs::exists(Host("target/Foo/c.txt")));
    EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
    ExpectNothingOutsideTarget();
}

TEST_F(FaultTest, ReadOnlyDestinationFileIsOverwritten) {
    MakeTarget();
    fs::create_directories(Host("target/Foo"));
    WriteHostFile(Host("target/Foo/b.txt"), "earlier version");
    ::chmod(Host("target/Foo/b.txt").c_str(), 0444);
    ASSERT_TRUE(platform::SetFileAttributes("C:\\target\\Foo\\b.txt", 0x01 | 0x02));  // read-only, hidden
    const Archive files;
    EXPECT_EQ(Install(files.Bytes_()), 0);
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
              (std::vector<std::string>{"正在准备安装。。。", "正在提取文件。。。", "正在解压文件。。。", "正在解压完毕！"}));
    EXPECT_EQ(installerState.installSucceeded, 1);
    EXPECT_EQ(ReadHostFile(Host("target/Foo/b.txt")), files.b);
    EXPECT_EQ(host::FileAttributesOf("C:\\target\\Foo\\b.txt"), 0x80u);
    EXPECT_TRUE(OpenedPages().empty());
}

TEST_F(FaultTest, ReadOnlyFileUnderTheArchiveName) {
    MakeTarget();
    WriteHostFile(Host("target/") + kArchiveHostName, "not ours");
    ASSERT_TRUE(platform::SetFileAttributes("C:\\target\\Foo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip", 0x01));
    EXPECT_EQ(Install(Archive().Bytes_()), 0);
    EXPECT_EQ(Log(), WriteFailedLog());
    EXPECT_EQ(ReadHostFile(Host("target/") + kArchiveHostName), "not ours");
    EXPECT_FALSE(fs::exists(Host("target/Foo")));
    ExpectNothingOutsideTarget();
}

TEST_F(FaultTest, ArchiveTruncatedInTheMiddleOfAMember) {
    MakeTarget();
    const Bytes zip = Archive().Bytes_();
    const auto [at, size] = MemberData(zip, "Foo/b.txt");
    ASSERT_GT(size, 1000u);
    EXPECT_EQ(Install(zip.substr(0, at + size / 2)), 0);
    // Without its central directory the archive does not open: nothing is extracted.
    EXPECT_EQ(Log(), ExtractFailedLog(0));
    EXPECT_EQ(OpenedPages(), std::vector<std::string>{kErrorPage});
    EXPECT_FALSE(fs::exists(Host("target/Foo")));
    EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
    ExpectNothingOutsideTarget();
}

TEST_F(FaultTest, MemberDataThatDoesNotInflate) {
    MakeTarget();
    const Archive files;
    Bytes zip = files.Bytes_();
    const auto [at, size] = MemberData(zip, "Foo/b.txt");
    zip[at] = '\xff';  // a final block of the reserved type 3
    EXPECT_EQ(Install(zip), 0);
    EXPECT_EQ(Log(), ExtractFailedLog(0));
    EXPECT_EQ(ReadHostFile(Host("target/Foo/a.txt")), files.a);
    EXPECT_EQ(fs::file_size(Host("target/Foo/b.txt")), 0u);
    EXPECT_FALSE(fs::exists(Host("target/Foo/c.txt")));
    EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
    ExpectNothingOutsideTarget();
}

TEST_F(FaultTest, InstallationDirectoryDoesNotExist) {
    EXPECT_EQ(Install(Archive().Bytes_(), "D:\\missing\\dir"), 0);
    EXPECT_EQ(Log(), WriteFailedLog());
    EXPECT_EQ(installerState.installSucceeded, 0);
    EXPECT_FALSE(fs::exists(Host("missing")));
    ExpectNothingOutsideTarget();
}

#ifdef ZIPSETUP_PACK_TOOL
// The packaging tool killed at different moments: the final name holds
// either nothing or a whole package that passes the integrity check.
TEST(PackerFaultTest, InterruptedPackingLeavesNoHalfWrittenPackage) {
    char pattern[] = "/tmp/zipsetup-pack-fault-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    fs::create_directories(work / "files" / "app");
    std::mt19937 random(7);
    for (int i = 0; i < 24; ++i) {
        std::string bytes(1 << 20, '\0');
        for (auto& b : bytes) b = static_cast<char>(i % 2 ? random() : random() % 16 + 'a');
        WriteHostFile((work / "files" / "app" / ("f" + std::to_string(i))).string(), bytes);
    }
    const fs::path output = work / "out.pkg";
    int killedBeforeTheEnd = 0;
    for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
        for (const int delayMs : {20, 80, 200, 500, 1200}) {
            fs::remove(output);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::execl(ZIPSETUP_PACK_TOOL, ZIPSETUP_PACK_TOOL, "build", "--name", "Foo", "--files",
                        (work / "files").c_str(), "-o", output.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            ::kill(child, signal);
            int status = 0;
            ::waitpid(child, &status, 0);
            const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (!finished) ++killedBeforeTheEnd;
            if (fs::exists(output)) {
                const Bytes package = ReadHostFile(output.string());
                const PackageParts parts = SplitSetupPackage(package);
                EXPECT_EQ(ComputeIntegrityDigest(parts.installData), parts.storedDigest)
                    << "half-written package under the final name (signal " << signal << " after "
                    << delayMs << " ms)";
            } else {
                EXPECT_FALSE(finished) << "the tool reported success without an output";
            }
        }
    }
    // The interruptions did land while the tool was working.
    EXPECT_GT(killedBeforeTheEnd, 0);
    fs::remove_all(work);
}
#endif

}  // namespace
}  // namespace zipsetup::testing
