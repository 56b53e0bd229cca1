// Shared by the packaging tool's tests: a scratch folder, running the tool,
// files, GBK and reading an archive back with minizip.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unzip.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/text.h"
#include "package/pe_resources.h"
#include "package/setup_package.h"
#include "package/uninstall_settings.h"
#include "package/uninstaller_program.h"
#include "platform/codepage.h"
#include "tools/pack/support/pack_error.h"
#include "tests/tools/pack/synthetic_pe.h"

namespace zipsetup::testing {

namespace fs = std::filesystem;

// A failed conversion is recorded against the running test and the function returns whatever gbk
// holds, so a comparison that follows may fail as well.
inline std::string Gbk(const std::string& utf8) {
    std::string gbk;
    EXPECT_TRUE(Utf8ToGbk(utf8, &gbk)) << utf8;
    return gbk;
}

// Missing parent folders are made and an existing file is replaced. The stream is a temporary,
// closed at the end of the statement, so a tool started next sees the whole file.
inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file; a test that
// must tell them apart checks fs::exists.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The uninstaller program the packer looks for beside a stub: a small
// image with the program's mark and the stub's manifest.
inline std::string UninstallerProgram() {
    Resource mark;
    mark.type = ResourceId::Number(kResourceTypeData);
    mark.name = ResourceId::Named(kUninstallerMarkResourceName);
    mark.language = 1033;
    mark.data = "1";
    Resource manifest;
    manifest.type = ResourceId::Number(kResourceTypeManifest);
    manifest.name = ResourceId::Number(1);
    manifest.language = 1033;
    manifest.data = "<requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/>";
    SyntheticPe pe;
    pe.sections = 2;
    std::string image, error;
    // The resources are put into a synthetic image, and the error text is shown if that fails.
    EXPECT_TRUE(ReplaceResources(pe.Make(), {mark, manifest}, &image, &error)) << error;
    return image;
}
// The name is fixed and the folder is the stub's own, because the packer looks for the program
// there.
inline void WriteUninstallerProgramBeside(const fs::path& stub) {
    WriteFile(stub.parent_path() / "zipsetup-uninstaller.exe", UninstallerProgram());
}

inline void SetModificationTime(const fs::path& path, std::int64_t seconds) {
    struct utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    // ASSERT_EQ leaves only this helper; the calling test runs on with the failure recorded.
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// The names in a folder, to see that nothing was left behind.
inline std::set<std::string> Listing(const fs::path& folder) {
    // One level deep, folders by their own name. The set makes two listings comparable, as a
    // directory is read in no fixed order.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

struct ToolResult {
    // Stays -1 when no exit code was obtained, which matches none of the codes the tests expect.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The message of the InputError an action throws, or "(no error)".
inline std::string MessageOf(const std::function<void()>& action) {
    try {
        // Exceptions of other types are not caught here and reach the calling test.
        action();
    } catch (const pack::InputError& e) {
        return e.what();
    }
    return "(no error)";
}

// A fresh folder per test, removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests have slashes in their names, which would make nested folders:
        // BadInputs/PackToolRefusal becomes BadInputs_PackToolRefusal.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id keeps test programs running at the same time apart; the test's name
        // separates the tests of one process.
        dir_ = fs::temp_directory_path() / ("zipsetup-pack-test-" + std::to_string(getpid())) / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        fs::remove(dir_.parent_path(), ignored);  // only when no other test of this process is left in it
    }
    fs::path Path(const std::string& relative) const { return dir_ / fs::u8path(relative); }

    // Runs the tool; an installer it says it wrote is read back by pefile
    // against the Windows loader's layout rules.
    ToolResult Run(const std::vector<std::string>& args) const {
        ToolResult result = RunProgram(ZIPSETUP_PACK_EXE, args);
        // Done only after exit 0, as a refused build has no output to check. A broken rule fails
        // the test, but the result is still returned.
        if (result.exitCode == 0) ExpectLoaderLayout(args);
        return result;
    }

    void ExpectLoaderLayout(const std::vector<std::string>& args) const {
        // Looks at each argument with its follower. Writing the bound as i + 1 keeps an empty
        // argument list from wrapping below zero.
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            const std::string& output = args[i + 1];
            if ((args[i] != "-o" && args[i] != "--output") || output.size() < 4 || !fs::is_regular_file(output))
                continue;
            std::string tail = output.substr(output.size() - 4);
            // The ending is compared in lower case, so Setup.EXE is checked too. The cast matters
            // because tolower is undefined for negative values, which bytes of UTF-8 names can be
            // as plain char.
            for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (tail != ".exe") continue;
            const char* source = std::getenv("ZIPSETUP_SOURCE_DIR");
            ASSERT_NE(source, nullptr) << "ZIPSETUP_SOURCE_DIR is not set";
            const ToolResult check = RunProgram("/usr/bin/python3",
                                                {std::string(source) + "/tests/support/pe_loader_rules.py", output});
            EXPECT_EQ(check.exitCode, 0) << output << " breaks a loader rule:\n" << check.out << check.err;
        }
    }

    ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args) const {
        std::string command = "'" + program + "'";
        for (const std::string& arg : args) {
            std::string quoted = "'";
            // Inside single quotes the shell takes all but the quote itself literally, so a quote
            // closes, escapes and reopens: a'b becomes 'a'\''b'. An empty argument becomes '' and
            // still arrives as an argument.
            for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            command += " " + quoted + "'";
        }
        // Both files lie in the scratch folder and are removed before returning, so a test that
        // compares listings does not see them.
        const fs::path out = dir_ / "..tool-out";
        const fs::path err = dir_ / "..tool-err";
        command += " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(command.c_str());
        ToolResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(out);
        result.err = ReadFile(err);
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    fs::path dir_;
};

struct ArchiveEntry {
    std::string name;  // bytes as stored
    unsigned long flag = 0;
    unsigned long externalAttributes = 0;
    unsigned long dosDate = 0;
    std::string localExtra;
    std::string data;  // uncompressed
    int method = 0;
};

// Every member of an archive in directory order, read with minizip.
inline std::vector<ArchiveEntry> ReadArchive(const std::string& zipBytes, const fs::path& scratch) {
    const fs::path file = scratch / "..archive.zip";
    WriteFile(file, zipBytes);
    std::vector<ArchiveEntry> entries;
    unzFile zip = unzOpen64(file.c_str());
    EXPECT_NE(zip, nullptr);
    if (zip == nullptr) return entries;
    // Stops at the end of the list and equally at an error, so callers check the number or names
    // of the entries.
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[1024];
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        ArchiveEntry entry;
        entry.name.assign(name, info.size_filename);
        entry.flag = info.flag;
        entry.externalAttributes = info.external_fa;
        entry.dosDate = info.dosDate;
        entry.method = static_cast<int>(info.compression_method);
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        // Without a buffer the call returns the size of the extra field, which is then read into a
        // string of that size. The member must be open for this.
        const int extraSize = unzGetLocalExtrafield(zip, nullptr, 0);
        entry.localExtra.resize(extraSize > 0 ? extraSize : 0);
        if (extraSize > 0) unzGetLocalExtrafield(zip, &entry.localExtra[0], extraSize);
        char buffer[16384];
        for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) entry.data.append(buffer, n);
        // minizip compares the CRC on closing, and only if the member was read to its end, as the
        // loop above does.
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC of " << entry.name;
        entries.push_back(entry);
    }
    unzClose(zip);
    fs::remove(file);
    return entries;
}

// Low byte first, as icon and bitmap files store numbers: 0x1234 is written as 34 12.
inline void PutU16(std::string* s, unsigned v) {
    *s += static_cast<char>(v & 0xFF);
    *s += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutU32(std::string* s, unsigned long v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, (v >> 16) & 0xFFFF);
}

// A 16x16 32-bit icon file with one image, which the installer decodes.
inline std::string TinyIconFile() {
    std::string dib;
    PutU32(&dib, 40);
    PutU32(&dib, 16);
    PutU32(&dib, 32);  // XOR and AND rows
    PutU16(&dib, 1);
    PutU16(&dib, 32);
    // The 24 bytes left of the 40-byte header, after 16 written above.
    for (int i = 0; i < 6; ++i) PutU32(&dib, 0);
    // Stored as CC 66 33 FF, which is blue, green, red and alpha: one opaque colour throughout.
    for (int i = 0; i < 16 * 16; ++i) PutU32(&dib, 0xFF3366CCul);
    // A mask row is 16 bits, padded to 4 bytes. The image is then 40 + 1024 + 64 = 1128 bytes.
    dib += std::string(16 * 4, '\0');  // AND mask: all shown
    std::string icon;
    PutU16(&icon, 0);
    PutU16(&icon, 1);
    PutU16(&icon, 1);
    // Width 16, height 16 and two zero bytes; the explicit length keeps those zeros.
    icon += std::string("\x10\x10\x00\x00", 4);
    PutU16(&icon, 1);
    PutU16(&icon, 32);
    PutU32(&icon, dib.size());
    // The image follows the 6-byte file header and one 16-byte directory entry.
    PutU32(&icon, 22);
    return icon + dib;
}

// An icon file of `entries` directory entries over the image of
// TinyIconFile(): all pointing at one copy of it when `shared`, else each
// at a copy of its own.
inline std::string IconFileWithEntries(unsigned entries, bool shared) {
    const std::string tiny = TinyIconFile();
    const std::string entry = tiny.substr(6, 16);
    const std::string image = tiny.substr(22);
    const unsigned long imagesStart = 6 + 16ul * entries;
    std::string icon;
    PutU16(&icon, 0);
    PutU16(&icon, 1);
    PutU16(&icon, entries);
    for (unsigned i = 0; i < entries; ++i) {
        icon += entry.substr(0, 12);
        // Only the last 4 bytes of an entry, the offset, differ. With 3 entries the images start
        // at 6 + 48 = 54: shared entries all say 54, the others 54, 1182 and 2310.
        PutU32(&icon, imagesStart + (shared ? 0 : i * image.size()));
    }
    for (unsigned i = 0; i < (shared ? 1 : entries); ++i) icon += image;
    return icon;
}

// A 2x2 24-bit bitmap file.
inline std::string TinyBitmapFile() {
    // Two 3-byte pixels padded to 8 bytes a row, bottom row first, in the order blue, green, red:
    // red and green below, blue and white above.
    const std::string rows = std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) +
                             std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);
    std::string bmp = "BM";
    PutU32(&bmp, 54 + rows.size());
    PutU32(&bmp, 0);
    // The pixels start after a 14-byte file header and a 40-byte info header, so the file is 54 +
    // 16 = 70 bytes.
    PutU32(&bmp, 54);
    PutU32(&bmp, 40);
    PutU32(&bmp, 2);
    PutU32(&bmp, 2);
    PutU16(&bmp, 1);
    PutU16(&bmp, 24);
    PutU32(&bmp, 0);
    PutU32(&bmp, rows.size());
    for (int i = 0; i < 4; ++i) PutU32(&bmp, 0);
    return bmp + rows;
}

// The raw content of one field of a package.
inline std::string FieldOf(const std::string& package, PackageField field) {
    // No salt is passed and no verdict asked for; a test that needs the package accepted must
    // check that separately.
    return FindPackageField(SplitSetupPackage(ByteSpan(package)).installData, field).ToBytes();
}

}  // namespace zipsetup::testing
