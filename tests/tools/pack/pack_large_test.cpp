// Software above 4 GiB unpacked, packed solid and installed by the
// simulator: the archive the installer writes holds a member whose sizes,
// and a member after it whose offset, only ZIP64 records can give. The large
// file is sparse (zeros but for a few marks), so the test costs compression
// and copying time, not disk space for its input.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "package/archive_form.h"
#include "tests/tools/pack/pack_test_support.h"

namespace zipsetup::testing {
namespace {

constexpr std::uint64_t kLargeSize = (4ull << 30) + (1u << 20) + 17;

// Marks on both sides of the 4 GiB boundary, at the start and at the end.
const std::pair<std::uint64_t, const char*> kMarks[] = {
    {0, "first"},
    {0xFFFFFFFFull - 4, "before 4 GiB"},
    {0x100000000ull, "at 4 GiB"},
    {kLargeSize - 4, "last"},
};

void WriteSparseFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    for (const auto& [at, text] : kMarks)
        ASSERT_EQ(::pwrite(fd, text, std::strlen(text), static_cast<off_t>(at)), static_cast<ssize_t>(std::strlen(text)));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kLargeSize)), 0);
    ::close(fd);
}

// The first offset where the file differs from the sparse input, or -1.
std::int64_t FirstDifference(const fs::path& path) {
    std::string expected(1u << 20, '\0'), got(1u << 20, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    std::uint64_t at = 0;
    std::int64_t differs = -1;
    while (at < kLargeSize && differs < 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(expected.size(), kLargeSize - at));
        std::memset(&expected[0], 0, want);
        for (const auto& [markAt, text] : kMarks)
            for (std::size_t i = 0; text[i]; ++i)
                if (markAt + i >= at && markAt + i < at + want) expected[markAt + i - at] = text[i];
        if (::pread(fd, &got[0], want, static_cast<off_t>(at)) != static_cast<ssize_t>(want) ||
            std::memcmp(expected.data(), got.data(), want) != 0)
            differs = static_cast<std::int64_t>(at);
        at += want;
    }
    ::close(fd);
    return differs;
}

class PackLarge : public ScratchTest {};

TEST_F(PackLarge, SolidMemberAbove4GiBInstalls) {
    // The tail comes after the large member, its local header above 4 GiB.
    WriteSparseFile(Path(u8"app/软件/大.bin"));
    WriteFile(Path(u8"app/软件/尾.txt"), "after the large member\r\n");
    const std::string pkg = Path("large.pkg").string();
    const ToolResult packed =
        Run({"build", "--name", "软件", "--files", Path("app").string(), "--compression", "solid", "-o", pkg});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    ASSERT_TRUE(IsSolidArchive(ByteSpan(FieldOf(ReadFile(pkg), PackageField::Archive))));
    fs::remove_all(Path("app"));

    const fs::path root = Path("C");
    fs::create_directories(root / "Apps");
    const ToolResult run =
        RunProgram(ZIPSETUP_SIM_EXE, {"--root", root.string(), pkg, "accept", "path=C:\\Apps", "install"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const fs::path large = root / "Apps" / fs::u8path(u8"软件/大.bin");
    ASSERT_EQ(fs::file_size(large), kLargeSize);
    EXPECT_EQ(FirstDifference(large), -1);
    EXPECT_EQ(ReadFile(root / "Apps" / fs::u8path(u8"软件/尾.txt")), "after the large member\r\n");
}

}  // namespace
}  // namespace zipsetup::testing
