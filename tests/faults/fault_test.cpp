// Faults on the host platform with real files: a whole installation runs
// through InstallerMain while the disk fills up, a destination is held open
// or read-only, the archive is damaged, or the installation directory is
// missing, in both forms of the archive field where the form matters, and
// the solid stream is damaged or asks for too much memory. Each case checks
// the installer's result and log, and that nothing was written outside the
// target directory. The last test interrupts the packaging tool at each
// moment of its run and checks that no half-written package carries the
// final name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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
#include "tests/support/failure_log.h"
#include "tests/support/installer_run.h"
#include "tools/pack/solid/solid_stream.h"

namespace zipsetup::testing {
namespace {

namespace fs = std::filesystem;
using host::UserActionKind;

const char kErrorPage[] = "https://example.com/help";
// The temporary archive's name as the host sees it (UTF-8).
const char kArchiveHostName[] = "Foo\xe5\xae\x89\xe8\xa3\x85\xe5\x8c\x85\xe6\x96\x87\xe4\xbb\xb6.zip";

std::string TextFile(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const kWords[] = {"member ", "archive ", "install ", "folder ", "value\r\n", "data "};
    std::string text;
    while (text.size() < size) text += kWords[random() % 6];
    text.resize(size);
    return text;
}

// The archive field's two forms: a ZIP archive with deflated members, or
// the solid form, an XZ stream whose decompression is the ZIP archive with
// its members stored (what the packer makes for an installer).
enum class Form { kDeflate, kSolid };
const char* Name(Form form) { return form == Form::kDeflate ? "deflate" : "solid"; }

// Foo/ with three files; b.txt is large enough to be cut in the middle.
struct Archive {
    std::string a = TextFile(1000, 1), b = TextFile(200000, 2), c = TextFile(3000, 3);
    // The ZIP archive the installer writes to the disk and extracts.
    Bytes Zip(Form form) const {
        const bool deflate = form == Form::kDeflate;
        return BuildZip({DirectoryMember("Foo/"), {"Foo/a.txt", a}, {"Foo/b.txt", b, deflate}, {"Foo/c.txt", c, deflate}});
    }
    // The archive field of the package.
    Bytes Field(Form form) const {
        const Bytes zip = Zip(form);
        if (form == Form::kDeflate) return zip;
        return pack::CompressSolid(ByteSpan(zip), {{zip.size(), false}});
    }
};

// Where the stored data of the member named `name` begins, and its size.
std::pair<std::size_t, std::size_t> MemberData(const Bytes& zip, const std::string& name) {
    const std::size_t at = zip.find(name);  // the local header comes first
    const std::size_t header = at - 30;
    auto u16 = [&](std::size_t p) { return static_cast<std::uint8_t>(zip[p]) | static_cast<std::uint8_t>(zip[p + 1]) << 8; };
    auto u32 = [&](std::size_t p) { return static_cast<std::size_t>(u16(p)) | static_cast<std::size_t>(u16(p + 2)) << 16; };
    return {at + u16(header + 26) + u16(header + 28), u32(header + 18)};
}

// The solid stream with its (one) block's LZMA2 dictionary set to what the
// property byte `dictionary` gives ((2 | p & 1) << (p / 2 + 11) bytes), the
// block header's CRC-32 made right again.
Bytes WithDictionary(Bytes stream, std::uint8_t dictionary) {
    std::size_t at = 12;  // the stream header
    const std::size_t headerSize = (static_cast<std::uint8_t>(stream[at]) + 1) * 4;
    const std::uint8_t flags = static_cast<std::uint8_t>(stream[at + 1]);
    std::size_t p = at + 2;
    auto skipNumber = [&] {
        while (static_cast<std::uint8_t>(stream[p++]) & 0x80) {
        }
    };
    if (flags & 0x40) skipNumber();  // compressed size
    if (flags & 0x80) skipNumber();  // uncompressed size
    for (int filter = 0; filter <= (flags & 3); ++filter) {
        const std::uint8_t id = static_cast<std::uint8_t>(stream[p]);
        skipNumber();
        const std::size_t propertiesSize = static_cast<std::uint8_t>(stream[p]);
        skipNumber();
        if (id == 0x21) stream[p] = static_cast<char>(dictionary);
        p += propertiesSize;
    }
    const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(&stream[at]), static_cast<uInt>(headerSize - 4));
    for (int i = 0; i < 4; ++i) stream[at + headerSize - 4 + i] = static_cast<char>(crc >> (8 * i));
    return stream;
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
public:
    // The host path of a path relative to drive C:.
    std::string Host(const std::string& relative) const { return run_.Root() + "/" + relative; }

protected:
    // Runs the whole installation of `archive` into `path` and returns the
    // exit code.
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
    // before with the same size (but the `made` ones), and nothing there was
    // removed.
    void ExpectNothingOutsideTarget(const std::vector<std::string>& made = {}) const {
        const auto after = Snapshot(run_.Root());
        for (const auto& [path, size] : after) {
            if (path == "target" || path.rfind("target/", 0) == 0) continue;
            if (std::find(made.begin(), made.end(), path) != made.end()) continue;
            const auto found = before_.find(path);
            EXPECT_TRUE(found != before_.end()) << "written outside the target: " << path;
            if (found != before_.end()) EXPECT_EQ(found->second, size) << "changed outside the target: " << path;
        }
        for (const auto& [path, size] : before_) {
            if (path.rfind("target", 0) == 0) continue;
            EXPECT_TRUE(after.count(path)) << "removed outside the target: " << path;
        }
    }
    void MakeTarget() const { fs::create_directories(Host("target")); }

    InstallerRun run_;
    std::map<std::string, std::uintmax_t> before_;
};

// How an installation ends.
enum class Outcome {
    kInstalled,
    kWriteFailed,    // the temporary archive could not be created
    kPartialDeleted, // the temporary archive could not be written whole, and was deleted
    kExtractFailed,  // the extraction ended with 0
    kStreamRefused,  // the solid stream does not decode: a damaged package, nothing extracted
    kFilesInUse,     // a file to replace is in use (b.txt, held by editor.exe): nothing extracted
    kLinkRefused,    // a link on the installation's paths: refused before the first change
};
// What a file of Foo/ holds afterwards.
enum class Kept { kAbsent, kWhole, kEarlierVersion };

struct FaultCase {
    const char* what;
    std::vector<Form> forms;
    // Sets the fault up in the fixture's machine; may change the archive
    // field the package carries.
    std::function<void(FaultTest&, const Archive&, Form, Bytes* field)> prepare;
    Outcome outcome;
    Kept a, b, c;  // Foo/a.txt, b.txt, c.txt
    Text path = "C:\\target";
    // Anything else to check afterwards.
    std::function<void(const FaultTest&)> after;
};

const std::vector<Form> kBothForms = {Form::kDeflate, Form::kSolid};

// One case in one form, on a machine of its own.
struct FaultRun {
    const FaultCase* fault;
    Form form;
};

class WholeInstallationFault : public FaultTest, public ::testing::WithParamInterface<FaultRun> {};

TEST_P(WholeInstallationFault, EndsAsExpectedInsideTheTarget) {
    const FaultCase& c = *GetParam().fault;
    const Form form = GetParam().form;
    const Archive files;
    Bytes field = files.Field(form);
    if (c.path == "C:\\target") MakeTarget();
    if (c.prepare) c.prepare(*this, files, form, &field);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Install(field, c.path), 0);
    host::SetWriteLimit(std::nullopt);
    const std::vector<std::string> log = Log();
    switch (c.outcome) {
        case Outcome::kInstalled:
            ASSERT_GE(log.size(), 4u);
            EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
                      (std::vector<std::string>{kLogPreparingUtf8, kLogArchiveWrittenUtf8, kLogExtractingUtf8,
                                                kLogExtractedUtf8}));
            EXPECT_EQ(installerState.installSucceeded, 1);
            EXPECT_TRUE(OpenedPages().empty());
            break;
        case Outcome::kWriteFailed:
        case Outcome::kPartialDeleted:
            EXPECT_EQ(log, WriteFailedLog(kErrorPage, c.outcome == Outcome::kPartialDeleted, c.path == "C:\\target"));
            EXPECT_EQ(OpenedPages(), std::vector<std::string>{kErrorPage});
            EXPECT_EQ(installerState.installSucceeded, 0);
            if (c.outcome == Outcome::kPartialDeleted) EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
            break;
        case Outcome::kExtractFailed:
            EXPECT_EQ(log, ExtractFailedLog(0, kErrorPage));
            EXPECT_EQ(OpenedPages(), std::vector<std::string>{kErrorPage});
            EXPECT_EQ(installerState.installSucceeded, 0);
            // The archive was written whole and is deleted after the failure.
            EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
            break;
        case Outcome::kStreamRefused:
            // No advice about rights: only another copy of the installer helps.
            EXPECT_EQ(log, (std::vector<std::string>{kLogPreparingUtf8, u8"安装程序中的安装包已经损坏，无法解压！",
                                                     u8"已删除未写完的安装包文件。", kLogRestoredUtf8,
                                                     u8"点击 [取消] 退出本次安装。"}));
            EXPECT_EQ(OpenedPages(), std::vector<std::string>{kErrorPage});
            EXPECT_EQ(installerState.installSucceeded, 0);
            EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
            break;
        case Outcome::kLinkRefused:
            // No advice about rights: none would make the link safe.
            EXPECT_EQ(log, (std::vector<std::string>{kLogPreparingUtf8,
                                                     std::string(u8"安装路径上的文件夹是一个链接（联接点或符号链接），为安全起见未做任何更改：") +
                                                         "C:\\target\\" + kArchiveHostName,
                                                     u8"点击 [取消] 退出本次安装。"}));
            EXPECT_EQ(installerState.installSucceeded, 0);
            EXPECT_TRUE(fs::is_symlink(Host("target/") + kArchiveHostName));
            break;
        case Outcome::kFilesInUse:
            // Asked whether to try again, the user gives up.
            EXPECT_EQ(log, (std::vector<std::string>{kLogPreparingUtf8, kLogArchiveWrittenUtf8, kLogExtractingUtf8,
                                                     u8"以下文件正被其他程序使用，无法替换，未安装任何文件：",
                                                     "C:\\target\\Foo\\b.txt", u8"正在使用这些文件的程序：editor.exe",
                                                     kLogRestoredUtf8, u8"点击 [取消] 退出本次安装。"}));
            EXPECT_EQ(installerState.installSucceeded, 0);
            EXPECT_FALSE(fs::exists(Host("target/") + kArchiveHostName));
            break;
    }
    const std::pair<const char*, Kept> kept[] = {{"a.txt", c.a}, {"b.txt", c.b}, {"c.txt", c.c}};
    for (const auto& [name, how] : kept) {
        const std::string path = Host("target/Foo/") + name;
        const std::string& whole = name[0] == 'a' ? files.a : name[0] == 'b' ? files.b : files.c;
        switch (how) {
            case Kept::kAbsent: EXPECT_FALSE(fs::exists(path)) << name; break;
            case Kept::kWhole: EXPECT_EQ(ReadHostFile(path), whole) << name; break;
            case Kept::kEarlierVersion: EXPECT_EQ(ReadHostFile(path), "earlier version") << name; break;
        }
    }
    if (c.a == Kept::kAbsent && c.b == Kept::kAbsent && c.c == Kept::kAbsent)
        EXPECT_FALSE(fs::exists(Host("target/Foo")));
    if (c.after) c.after(*this);
    // An installation that succeeds makes its desktop shortcut.
    ExpectNothingOutsideTarget(c.outcome == Outcome::kInstalled ? std::vector<std::string>{"Users/User/Desktop/Foo.lnk"}
                                                                : std::vector<std::string>{});
}

// The file system's faults hit the archive's write (for the solid form, the
// decoder's writes) or the extraction; the archive's damage differs by form.
const FaultCase kFaults[] = {
    {"disk full during the archive write", kBothForms,
     [](FaultTest&, const Archive& files, Form form, Bytes*) { host::SetWriteLimit(files.Zip(form).size() / 2); },
     Outcome::kPartialDeleted, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
    {"a link to a device under the archive's name refuses the run, nothing written through", kBothForms,
     [](FaultTest& t, const Archive&, Form, Bytes*) {
         fs::create_symlink("/dev/full", t.Host("target/") + kArchiveHostName);
     },
     Outcome::kLinkRefused, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
    {"disk full during the extraction", kBothForms,
     // Room for the archive, a.txt and the first 5000 bytes of b.txt.
     [](FaultTest&, const Archive& files, Form form, Bytes*) {
         host::SetWriteLimit(files.Zip(form).size() + files.a.size() + 5000);
     },
     // Undone: a.txt and the part of b.txt go again.
     Outcome::kExtractFailed, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
    {"a link to a device where a member goes is replaced, not written through", kBothForms,
     [](FaultTest& t, const Archive&, Form, Bytes*) {
         fs::create_directories(t.Host("target/Foo"));
         fs::create_symlink("/dev/full", t.Host("target/Foo/b.txt"));
     },
     Outcome::kInstalled, Kept::kWhole, Kept::kWhole, Kept::kWhole},
    {"a destination file held open", kBothForms,
     [](FaultTest& t, const Archive&, Form, Bytes*) {
         fs::create_directories(t.Host("target/Foo"));
         WriteHostFile(t.Host("target/Foo/b.txt"), "earlier version");
         host::SetFileHeldOpen("C:\\target\\Foo\\b.txt", true, "editor.exe");
     },
     Outcome::kFilesInUse, Kept::kAbsent, Kept::kEarlierVersion, Kept::kAbsent},
    {"a read-only hidden destination file is overwritten", kBothForms,
     [](FaultTest& t, const Archive&, Form, Bytes*) {
         fs::create_directories(t.Host("target/Foo"));
         WriteHostFile(t.Host("target/Foo/b.txt"), "earlier version");
         ::chmod(t.Host("target/Foo/b.txt").c_str(), 0444);
         ASSERT_TRUE(platform::SetFileAttributes("C:\\target\\Foo\\b.txt", 0x01 | 0x02));
     },
     Outcome::kInstalled, Kept::kWhole, Kept::kWhole, Kept::kWhole, "C:\\target",
     [](const FaultTest&) { EXPECT_EQ(host::FileAttributesOf("C:\\target\\Foo\\b.txt"), 0x80u); }},
    {"a read-only leftover under the archive's name is replaced", kBothForms,
     [](FaultTest& t, const Archive&, Form, Bytes*) {
         WriteHostFile(t.Host("target/") + kArchiveHostName, "not ours");
         ASSERT_TRUE(platform::SetFileAttributes("C:\\target\\Foo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip", 0x01));
     },
     Outcome::kInstalled, Kept::kWhole, Kept::kWhole, Kept::kWhole, "C:\\target",
     [](const FaultTest& t) { EXPECT_FALSE(fs::exists(t.Host("target/") + kArchiveHostName)); }},
    // A missing folder is made; one on a drive that is not there cannot be.
    {"the installation directory cannot be made", kBothForms, nullptr, Outcome::kWriteFailed, Kept::kAbsent,
     Kept::kAbsent, Kept::kAbsent, "D:\\missing\\dir",
     [](const FaultTest& t) { EXPECT_FALSE(fs::exists(t.Host("missing"))); }},
    {"the archive cut in the middle of a member", {Form::kDeflate},
     // Without its central directory the archive does not open.
     [](FaultTest&, const Archive&, Form, Bytes* field) {
         const auto [at, size] = MemberData(*field, "Foo/b.txt");
         ASSERT_GT(size, 1000u);
         field->resize(at + size / 2);
     },
     Outcome::kExtractFailed, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
    {"member data that does not inflate", {Form::kDeflate},
     [](FaultTest&, const Archive&, Form, Bytes* field) {
         (*field)[MemberData(*field, "Foo/b.txt").first] = '\xff';  // a final block of the reserved type 3
     },
     Outcome::kExtractFailed, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
    {"the solid stream cut in the middle", {Form::kSolid},
     [](FaultTest&, const Archive&, Form, Bytes* field) { field->resize(field->size() / 2); },
     Outcome::kStreamRefused, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
    {"a byte of the solid stream's data changed", {Form::kSolid},
     [](FaultTest&, const Archive&, Form, Bytes* field) { (*field)[field->size() / 2] ^= 0x55; },
     Outcome::kStreamRefused, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
    {"bytes after the solid stream", {Form::kSolid},
     [](FaultTest&, const Archive&, Form, Bytes* field) { *field += "trailing"; },
     Outcome::kStreamRefused, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
    // The decoder's memory limit: the packer's largest dictionary (64 MiB)
    // decodes, one of 256 MiB is refused before anything is allocated.
    {"a solid stream with the packer's largest dictionary", {Form::kSolid},
     [](FaultTest&, const Archive&, Form, Bytes* field) { *field = WithDictionary(*field, 28); },
     Outcome::kInstalled, Kept::kWhole, Kept::kWhole, Kept::kWhole},
    {"a solid stream asking for a dictionary above the limit", {Form::kSolid},
     [](FaultTest&, const Archive&, Form, Bytes* field) { *field = WithDictionary(*field, 32); },
     Outcome::kStreamRefused, Kept::kAbsent, Kept::kAbsent, Kept::kAbsent},
};

std::vector<FaultRun> EveryRun() {
    std::vector<FaultRun> runs;
    for (const FaultCase& fault : kFaults)
        for (const Form form : fault.forms) runs.push_back({&fault, form});
    return runs;
}

// "disk full during the archive write", deflate: DiskFullDuringTheArchiveWrite_deflate.
std::string RunName(const ::testing::TestParamInfo<FaultRun>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.fault->what; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (!std::isalnum(ch)) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(ch)) : *p;
        upper = false;
    }
    return name + "_" + Name(info.param.form);
}

INSTANTIATE_TEST_SUITE_P(Faults, WholeInstallationFault, ::testing::ValuesIn(EveryRun()), RunName);

#if defined(ZIPSETUP_PACK_TOOL) && defined(__x86_64__)
// The packaging tool interrupted at each moment of its run that matters:
// the tool is traced and stopped at a system call, sent the signal there,
// and let go. A signal due before a call is sent with the call skipped, so
// the tool dies exactly before it.
enum class Moment {
    kStart,               // before it did anything
    kOpeningAnInput,      // before it opens the first file of the software
    kTemporaryCreated,    // just after it created the temporary output
    kBeforeTheRename,     // with the output written, before it takes the final name
    kAfterTheRename,      // just after
};
const char* Name(Moment moment) {
    switch (moment) {
        case Moment::kStart: return "at the start";
        case Moment::kOpeningAnInput: return "before opening an input";
        case Moment::kTemporaryCreated: return "after creating the temporary output";
        case Moment::kBeforeTheRename: return "before the rename";
        case Moment::kAfterTheRename: return "after the rename";
    }
    return "";
}

std::string ChildString(pid_t tid, unsigned long long address) {
    std::string text;
    while (text.size() < 4096) {
        errno = 0;
        const long word = ::ptrace(PTRACE_PEEKDATA, tid, address + text.size(), nullptr);
        if (errno != 0) break;
        for (int i = 0; i < 8; ++i) {
            const char c = static_cast<char>(word >> (8 * i));
            if (c == '\0') return text;
            text += c;
        }
    }
    return text;
}

struct Interrupted {
    bool reached = false;  // the moment came and the signal was sent
    int status = 0;        // the tool's wait status
};

// Runs `argv` traced (every thread) and sends `signal` at `moment` (0:
// none, the run goes to its end).
// `inputs`: the folder whose files are the software.
Interrupted RunAndInterrupt(const std::vector<std::string>& argv, Moment moment, int signal, const std::string& inputs) {
    Interrupted result;
    const pid_t child = ::fork();
    if (child < 0) return result;
    if (child == 0) {
        // The leak checker of a sanitizer build cannot work under a tracer.
        const char* options = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(), 1);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);  // stopped after the exec
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL);
    if (moment == Moment::kStart) {
        ::kill(child, signal);
        result.reached = true;
    }
    std::map<pid_t, bool> inCall;  // per thread: between a call's entry and its exit
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    for (;;) {
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (tid < 0) break;  // every thread has ended
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == child) result.status = status;
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int stop = WSTOPSIG(status);
        int deliver = 0;
        if (stop == (SIGTRAP | 0x80)) {
            const bool entering = !inCall[tid];
            inCall[tid] = entering;
            user_regs_struct regs{};
            if (!result.reached && ::ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0) {
                const long long call = static_cast<long long>(regs.orig_rax);
                const bool succeeded = static_cast<long long>(regs.rax) >= 0;
                bool now = false;
                if (call == SYS_openat || call == SYS_open) {
                    const std::string path = ChildString(tid, call == SYS_openat ? regs.rsi : regs.rdi);
                    now = (moment == Moment::kOpeningAnInput && entering && path.rfind(inputs, 0) == 0) ||
                          (moment == Moment::kTemporaryCreated && !entering && succeeded &&
                           path.find(".tmp-") != std::string::npos);
                } else if (call == SYS_rename || call == SYS_renameat || call == SYS_renameat2) {
                    const std::string from = ChildString(tid, call == SYS_rename ? regs.rdi : regs.rsi);
                    now = from.find(".tmp-") != std::string::npos &&
                          ((moment == Moment::kBeforeTheRename && entering) ||
                           (moment == Moment::kAfterTheRename && !entering && succeeded));
                }
                if (now) {
                    if (entering) {  // the call is skipped
                        regs.orig_rax = static_cast<unsigned long long>(-1);
                        ::ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
                    }
                    ::kill(child, signal);
                    result.reached = true;
                }
            }
        } else if (status >> 16 != 0 || stop == SIGSTOP) {
            // A new thread's event or its first stop: nothing to deliver.
        } else {
            deliver = stop;  // a signal for the tool, ours among them
        }
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    return result;
}

// The final name holds either nothing or a whole package that passes the
// integrity check, at whichever moment the tool is interrupted.
TEST(PackerFaultTest, InterruptedPackingLeavesNoHalfWrittenPackage) {
    char pattern[] = "/tmp/zipsetup-pack-fault-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    fs::create_directories(work / "files" / "app");
    std::mt19937 random(7);
    for (int i = 0; i < 8; ++i) {
        std::string bytes(256 << 10, '\0');
        for (auto& b : bytes) b = static_cast<char>(i % 2 ? random() : random() % 16 + 'a');
        WriteHostFile((work / "files" / "app" / ("f" + std::to_string(i))).string(), bytes);
    }
    const fs::path output = work / "out.pkg";
    const std::vector<std::string> argv = {ZIPSETUP_PACK_TOOL, "build", "--name", "Foo", "--files",
                                           (work / "files").string(), "-o", output.string()};
    const std::string inputs = (work / "files" / "app").string() + "/";
    for (const Moment moment : {Moment::kStart, Moment::kOpeningAnInput, Moment::kTemporaryCreated,
                                Moment::kBeforeTheRename, Moment::kAfterTheRename}) {
        for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string("signal ") + ::strsignal(signal) + " " + Name(moment));
            fs::remove(output);
            const Interrupted run = RunAndInterrupt(argv, moment, signal, inputs);
            ASSERT_TRUE(run.reached) << "the tool never came to that moment";
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal) << "status " << run.status;
            if (moment == Moment::kAfterTheRename) {
                ASSERT_TRUE(fs::exists(output));
                const Bytes package = ReadHostFile(output.string());
                const PackageParts parts = SplitSetupPackage(package);
                EXPECT_FALSE(parts.installData.empty());
                EXPECT_EQ(ComputeIntegrityDigest(parts.installData), parts.storedDigest);
            } else {
                EXPECT_FALSE(fs::exists(output)) << "something under the final name";
            }
        }
    }
    // Uninterrupted, the traced run makes the whole package.
    fs::remove(output);
    const Interrupted whole = RunAndInterrupt(argv, Moment::kStart, 0, inputs);
    EXPECT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << "status " << whole.status;
    const Bytes package = ReadHostFile(output.string());
    const PackageParts parts = SplitSetupPackage(package);
    EXPECT_FALSE(parts.installData.empty());
    EXPECT_EQ(ComputeIntegrityDigest(parts.installData), parts.storedDigest);
    fs::remove_all(work);
}
#endif

}  // namespace
}  // namespace zipsetup::testing
