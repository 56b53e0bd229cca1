#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "engine/file_attributes.h"
#include "engine/member_names.h"
#include "engine/member_times.h"
#include "engine/write_file_bytes.h"
#include "engine/zip_component.h"
#include "platform/host/host_platform.h"
#include "tests/engine/host_fixture.h"
#include "tests/engine/zip_builder.h"

namespace zipsetup {
namespace {

using testing::BuildZip;
using testing::DirectoryMember;
using testing::HostTest;
using testing::TimestampBlock;
using testing::ZipMember;

// Shared by the tests through the callback's context pointer. It is emptied in SetUp, so a test
// that extracts more than once and checks the percentages must clear it between runs.
std::vector<int> progressSeen;
// The percentages, into the vector the context names.
const ExtractProgress RecordProgress{
    [](void* seen, int percent) { static_cast<std::vector<int>*>(seen)->push_back(percent); }, &progressSeen};

// Gives the tests an existing target folder and an empty progress record. The result of an
// extraction is 1 for success, 0 for failure and -1 when there is no archive at the path.
class ExtractionTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        progressSeen.clear();
        MakeDirectory("C:\\t");
    }
    // Writes the archive to C:\a.zip and extracts it into C:\t.
    int Extract(const std::vector<ZipMember>& members) {
        WriteFile(kArchive, BuildZip(members));
        return ExtractZip(kArchive, "C:\\t", RecordProgress);
    }
    static constexpr const char* kArchive = "C:\\a.zip";
};

// The quotient is taken first and the product cut, not rounded: 29/50 is stored slightly below
// 0.58, so times 100 it is just under 58 and becomes 57. Likewise 2 of 3 gives 66.
TEST_F(ExtractionTest, PercentagesAreComputedInDoublePrecision) {
    EXPECT_EQ(ExtractPercentage(29, 50), 57);  // integer arithmetic would give 58
    EXPECT_EQ(ExtractPercentage(0, 4), 0);
    EXPECT_EQ(ExtractPercentage(3, 4), 75);
    EXPECT_EQ(ExtractPercentage(2, 3), 66);
    EXPECT_EQ(ExtractPercentage(7, 7), 100);
    EXPECT_EQ(ExtractPercentage(0, 0), 0);  // nothing counted
}

TEST_F(ExtractionTest, StoredAndDeflatedMembersWithProgressForFourMembers) {
    ZipMember stored{"dir/stored.txt", "stored bytes"};
    ZipMember deflated{"dir/deflated.txt", std::string(100000, 'z') + "end", true};
    ZipMember gbk{"dir/\xce\xc4\xbc\xfe.txt", "gbk name"};  // 文件.txt
    // The folder's entry has to come first, because extracting a file does not make its folder.
    EXPECT_EQ(Extract({DirectoryMember("dir/"), stored, deflated, gbk}), 1);
    EXPECT_EQ(ReadFile("C:\\t\\dir\\stored.txt"), stored.data);
    EXPECT_EQ(ReadFile("C:\\t\\dir\\deflated.txt"), deflated.data);
    EXPECT_EQ(ReadFile("C:\\t\\dir\\\xce\xc4\xbc\xfe.txt"), gbk.data);
    // The simulated disk keeps names in UTF-8, so the GBK bytes CE C4 BC FE must show up there as
    // E6 96 87 E4 BB B6.
    EXPECT_TRUE(std::filesystem::exists(root_ + "/t/dir/\xe6\x96\x87\xe4\xbb\xb6.txt"));
    // A finished member reports its index, counted from zero, over the count: 0/4, 1/4, 2/4 and
    // 3/4. The 100 comes from the end of the walk.
    EXPECT_EQ(progressSeen, (std::vector<int>{0, 25, 50, 75, 100}));
}

// Sizes around the copy piece and the 65536-byte compressed reads, stored
// and deflated, each byte in its place (the content does not repeat, so a
// misplaced piece shows).
TEST_F(ExtractionTest, MembersOfEverySizeAroundTheCopyPieceComeOutWhole) {
    std::vector<ZipMember> members;
    std::uint32_t seed = 12345;
    const std::size_t piece = kExtractCopyBufferBytes;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65537}, piece - 1,
                                   piece, piece + 1, 2 * piece + 70001}) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
        members.push_back({"s" + std::to_string(size), data});
        members.push_back({"d" + std::to_string(size), data, true});
    }
    ASSERT_EQ(Extract(members), 1);
    for (const ZipMember& member : members) {
        EXPECT_EQ(ReadFile("C:\\t\\" + member.name), member.data) << member.name;
    }
}

// The header test wants a value of at least 1 at offset 24. With a size of zero, it is the name
// length at offset 26 that lifts the value above 0.
TEST_F(ExtractionTest, ADirectoryEntryOfSizeZeroFirstPassesTheHeaderTest) {
    EXPECT_EQ(Extract({DirectoryMember("only/"), DirectoryMember("only/deeper/more/")}), 1);
    // The folder in between has no entry of its own, so a directory entry must make the missing
    // levels above it too.
    EXPECT_TRUE(std::filesystem::is_directory(root_ + "/t/only/deeper/more"));
}

TEST_F(ExtractionTest, AFileBeforeItsFoldersDirectoryEntryFails) {
    EXPECT_EQ(Extract({{"late/file.txt", "x"}, DirectoryMember("late/")}), 0);
    // There is no 0 here: a member's percentage follows its extraction, and the first member
    // already failed. The closing 100 does not mean success.
    EXPECT_EQ(progressSeen, (std::vector<int>{100}));
    EXPECT_FALSE(Exists("C:\\t\\late"));
}

TEST_F(ExtractionTest, AFileWhoseFolderIsAlreadyThereIsExtracted) {
    MakeDirectory("C:\\t\\late");
    // The archive is the one that fails when the folder is missing. Its directory entry now meets
    // an existing folder, which must not count as an error.
    EXPECT_EQ(Extract({{"late/file.txt", "x"}, DirectoryMember("late/")}), 1);
    EXPECT_EQ(ReadFile("C:\\t\\late\\file.txt"), "x");
}

TEST_F(ExtractionTest, ACrcMismatchIsADamagedMember) {
    ZipMember bad{"bad.bin", "data whose crc is wrong"};
    bad.wrongCrc = true;
    EXPECT_EQ(Extract({bad, {"after.txt", "x"}}), kExtractDamaged);
    // The walk stops there: nothing after it is written.
    EXPECT_FALSE(Exists("C:\\t\\after.txt"));
}

TEST_F(ExtractionTest, ReadOnlyAndHiddenFilesAreOverwrittenAndLeftNormal) {
    WriteFile("C:\\t\\ro.txt", "old");
    WriteFile("C:\\t\\hidden.txt", "old");
    WriteFile("C:\\t\\system.txt", "old");
    // A plain write to a read-only file fails, as the WriteFileBytes test shows, so extraction has
    // to get past the attributes before it writes.
    ASSERT_TRUE(platform::SetFileAttributes("C:\\t\\ro.txt", kFileAttributeReadOnly));
    ASSERT_TRUE(platform::SetFileAttributes("C:\\t\\hidden.txt", kFileAttributeHidden));
    ASSERT_TRUE(platform::SetFileAttributes("C:\\t\\system.txt", kFileAttributeSystem));
    ZipMember markedReadOnly{"marked.txt", "new"};
    // Attributes stored in the archive are not applied: this file must come out normal as well.
    markedReadOnly.externalAttributes = kFileAttributeReadOnly | kFileAttributeHidden;
    EXPECT_EQ(Extract({{"ro.txt", "new"}, {"hidden.txt", "new"}, {"system.txt", "new"},
                       markedReadOnly}),
              1);
    for (const char* name : {"ro.txt", "hidden.txt", "system.txt", "marked.txt"}) {
        const Text path = Text("C:\\t\\") + name;
        EXPECT_EQ(ReadFile(path), "new") << name;
        EXPECT_EQ(host::FileAttributesOf(path), kFileAttributeNormal) << name;
    }
}

TEST_F(ExtractionTest, FileTimesComeFromTheDosTimeAndTheTimestampBlock) {
    ZipMember dosOnly{"dos.txt", "d"};
    // The date sits in the upper 16 bits as years since 1980, month and day, the time in the lower
    // 16 as hours, minutes and seconds halved. 7 / 2 is 3, which reads back as 6 seconds.
    dosOnly.dosDateTime = (((2021 - 1980) << 9 | 3 << 5 | 4) << 16) | (5 << 11 | 6 << 5 | 7 / 2);
    ZipMember allThree{"ut.txt", "u"};
    // Flags 7 announce all three times, in the order modification, access, creation.
    allThree.localExtra = TimestampBlock(7, {1600000000, 1600000100, 1500000000});
    ZipMember modificationOnly{"utm.txt", "m"};
    // The unknown block of two data bytes must be stepped over to reach the timestamp. The length
    // 6 is given because the block contains a zero byte.
    modificationOnly.localExtra = std::string("\x99\x99\x02\x00zz", 6) + TimestampBlock(1, {1700000000});
    EXPECT_EQ(Extract({dosOnly, allThree, modificationOnly}), 1);

    struct stat info;
    // 2021-03-04 05:06:06 taken as UTC.
    ASSERT_EQ(::stat((root_ + "/t/dos.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1614834366);
    EXPECT_EQ(info.st_atime, 1614834366);
    // The stat structure is read here for modification and access only; the creation time is asked
    // of the simulated platform.
    EXPECT_EQ(host::FileCreationTime("C:\\t\\dos.txt"), UnixTimeToFileTime(1614834366));
    ASSERT_EQ(::stat((root_ + "/t/ut.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1600000000);
    EXPECT_EQ(info.st_atime, 1600000100);
    EXPECT_EQ(host::FileCreationTime("C:\\t\\ut.txt"), UnixTimeToFileTime(1500000000));
    // Access and creation stay the DOS time (2025-04-12 12:00:00).
    ASSERT_EQ(::stat((root_ + "/t/utm.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1700000000);
    EXPECT_EQ(info.st_atime, 1744459200);
}

TEST_F(ExtractionTest, TimestampBlocksAreReadOnlyAsFarAsTheyGo) {
    // The same moment as the DOS pair 5A8C, 6000 used below: 5A8C is year 45 after 1980, month 4,
    // day 12, and 6000 is 12:00:00.
    const std::uint64_t dos = UnixTimeToFileTime(1744459200);
    // Flags promise three times, one is there.
    MemberFileTimes t = MemberTimes(0x5A8C, 0x6000, TimestampBlock(7, {1000}));
    EXPECT_EQ(t.lastWrite, UnixTimeToFileTime(1000));
    // The times that the flags promise but the block does not hold fall back to the DOS time.
    EXPECT_EQ(t.lastAccess, dos);
    EXPECT_EQ(t.creation, dos);
    // A block whose length runs past the field is ignored.
    t = MemberTimes(0x5A8C, 0x6000, std::string("UT\x20\x00\x01\x01\x02", 7));
    // The block claims 0x20, or 32, data bytes while only 3 follow.
    EXPECT_EQ(t.lastWrite, dos);
    // An invalid DOS date leaves the times unset (0: not changed).
    t = MemberTimes(0, 0, ByteSpan());
    // Date 0 has month 0 and day 0, so there is no moment to convert.
    EXPECT_EQ(t.lastWrite, 0u);
}

TEST_F(ExtractionTest, PreChecksInOrder) {
    struct Case {
        const char* what;
        std::string archive;  // written to C:\a.zip unless empty
        Text archivePath;
        Text target;
        int result;
    };
    const std::string good = BuildZip({{"f.txt", "x"}});
    std::string emptyNameSmall = good;
    // In a local header, offsets 26 and 27 hold the name length, and 24 and 25 the upper half of
    // the uncompressed size. With both cleared, the value read at offset 24 is 0 and the header
    // test fails.
    emptyNameSmall[26] = emptyNameSmall[27] = 0;  // name length 0
    emptyNameSmall[24] = emptyNameSmall[25] = 0;
    // Only a path without an archive gives -1. A target that cannot be made, such as a folder
    // below the file a.zip, and damaged archives give 0.
    const Case cases[] = {
        {"empty path", good, "", "C:\\t", -1},
        {"nothing at the path", "", "C:\\missing.zip", "C:\\t", -1},
        {"a missing target is made level by level", good, kArchive, "C:\\new\\a\\b", 1},
        {"a target that cannot be made", good, kArchive, "C:\\a.zip\\sub", 0},
        {"shorter than 32 bytes", std::string("PK\x03\x04", 4), kArchive, "C:\\t", 0},
        {"no local header signature", "XX" + good.substr(2), kArchive, "C:\\t", 0},
        {"offset 24 below 1", emptyNameSmall, kArchive, "C:\\t", 0},
        {"no central directory", good.substr(0, 60), kArchive, "C:\\t", 0},
    };
    for (const Case& c : cases) {
        progressSeen.clear();
        // The archive of the row before must go, or a row that writes none would still find one.
        std::filesystem::remove(Host(kArchive));
        if (!c.archive.empty()) WriteFile(kArchive, c.archive);
        EXPECT_EQ(ExtractZip(c.archivePath, c.target, RecordProgress), c.result) << c.what;
        // The final event: 100 after a walk, 0 when nothing was counted.
        const std::vector<int> expected =
            c.result == 1 ? std::vector<int>{0, 100} : std::vector<int>{0};
        // The walk over one member reports 0 and then 100. A call that ends before the walk
        // reports a single 0.
        EXPECT_EQ(progressSeen, expected) << c.what;
    }
    EXPECT_EQ(ReadFile("C:\\new\\a\\b\\f.txt"), "x");
}

TEST_F(ExtractionTest, AFailedWriteFailsTheExtractionAndLeavesThePartialFile) {
    host::SetWriteLimit(1000);
    // The repeated letter packs to far less than the limit of 1000, so it is the unpacked output
    // of 50000 bytes that runs into it.
    WriteFile(kArchive, BuildZip({{"big.bin", std::string(50000, 'b'), true}}));
    EXPECT_EQ(ExtractZip(kArchive, "C:\\t", RecordProgress), 0);
    EXPECT_EQ(ReadFile("C:\\t\\big.bin").size(), 1000u);
}

TEST_F(ExtractionTest, AFileHeldOpenByAnotherProgramFailsTheExtraction) {
    WriteFile("C:\\t\\busy.exe", "old");
    host::SetFileHeldOpen("C:\\t\\busy.exe", true);
    EXPECT_EQ(Extract({{"first.txt", "1"}, {"busy.exe", "new"}, {"after.txt", "3"}}), 0);
    EXPECT_EQ(ReadFile("C:\\t\\first.txt"), "1");  // nothing is rolled back
    EXPECT_EQ(ReadFile("C:\\t\\busy.exe"), "old");
    EXPECT_FALSE(Exists("C:\\t\\after.txt"));
    // The 0 belongs to first.txt; busy.exe fails before its own percentage, 33, would be reported.
    EXPECT_EQ(progressSeen, (std::vector<int>{0, 100}));
}

TEST_F(ExtractionTest, MemberNamesThatCouldLeaveTheTargetAreRefused) {
    // Covers parent steps, absolute and drive paths, colons, device names, and parts ending in a
    // dot or space. A ".." part is refused even where the path would stay inside, as in a/.. here.
    // Device names match in either case and with an extension: aux.tar.gz counts as aux, and "CON
    // .txt" as CON.
    const Text refused[] = {
        "..", "../x", "..\\x", "a/../../x", "a\\..\\..\\x", "a/..",
        "/etc/x", "\\x", "//server/share/x", "\\\\server\\share\\x",
        "C:x", "C:\\x", "c:/x", "a/C:/x", "a/d:x",
        "file.txt:stream", "a:b",
        "CON", "con.txt", "a/NUL", "aux.tar.gz", "PRN", "COM1", "com9.log", "LPT1", "lpt5.txt",
        "CON .txt",
        "a./b", "a/b.", "trailing ", "dir /x", ".", "./x", "...",
        "\x80\\..\\..\\x",  // 0x80 is a character of its own: the backslash separates
        std::string(260, 'n'),
    };
    for (const Text& name : refused) EXPECT_FALSE(MemberNameIsSafe(name)) << name;

    // Near misses of the refused names. A device name must be the whole part before the dot, so
    // CONSOLE and xCON pass, and its digit runs from 1 to 9, so COM10 and LPT0 pass. The longest
    // name allowed is 259 bytes; 260 is refused above.
    const Text accepted[] = {
        "a.txt", "dir/", "dir/sub/file", "a//b", "..a", "a..b", "CONSOLE.txt", "COM10",
        "LPT0", "xCON", ".hidden", "\xce\xc4\xbc\xfe/\xb1\xed.txt",
        "\x81\\CON",  // 0x5C as the second byte of a character is no separator
        std::string(259, 'n'),
    };
    for (const Text& name : accepted) EXPECT_TRUE(MemberNameIsSafe(name)) << name;
}

TEST_F(ExtractionTest, RefusedNamesWriteNothingOutsideTheTarget) {
    // With this folder in place, inner/../../escaped.txt is a path that could really be followed
    // out of the target.
    MakeDirectory("C:\\t\\inner");
    // Taken before there is an archive, which is why a.zip is struck from the later listing before
    // the two are compared.
    const std::vector<std::string> before = TreeUnderRoot();
    const std::string names[] = {
        "../escaped.txt", "..\\escaped.txt", "inner/../../escaped.txt", "/escaped.txt",
        "\\escaped.txt", "C:/escaped.txt", "C:escaped.txt", "\\\\srv\\share\\escaped.txt",
        "x:stream", "NUL", "con.txt", "trail.", "space ", std::string(300, 'L'),
    };
    for (const std::string& name : names) {
        std::filesystem::remove(Host(kArchive));
        EXPECT_EQ(Extract({{name, "outside"}}), 0) << name;
        std::vector<std::string> after = TreeUnderRoot();
        after.erase(std::remove(after.begin(), after.end(), "C/a.zip"), after.end());
        EXPECT_EQ(after, before) << name;
        // The tree listing covers only what lies under the root, so a file that climbed out of it
        // is looked for separately.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root_).parent_path().parent_path() /
                                             "escaped.txt"));
    }
}

TEST_F(ExtractionTest, WalkStopsAtARefusedMemberAfterExtractingThoseBefore) {
    EXPECT_EQ(Extract({{"one.txt", "1"}, {"../two.txt", "2"}, {"three.txt", "3"}}), 0);
    EXPECT_EQ(ReadFile("C:\\t\\one.txt"), "1");
    EXPECT_FALSE(Exists("C:\\t\\three.txt"));
    // Only one.txt reports, with 0 of 3; the refused name adds nothing before the closing 100.
    EXPECT_EQ(progressSeen, (std::vector<int>{0, 100}));
}

TEST_F(ExtractionTest, UnixDirectoryBitMarksADirectory) {
    ZipMember unixDirectory{"udir", ""};
    // The upper 16 bits hold the Unix mode, 0x41ED, in which 0x4000 marks a directory. The name
    // has no trailing slash and the lower bits are 0, so nothing else marks it, and udir/f needs
    // the folder.
    unixDirectory.externalAttributes = 0x41ED0000;  // drwxr-xr-x
    EXPECT_EQ(Extract({unixDirectory, {"udir/f", "f"}}), 1);
    EXPECT_EQ(ReadFile("C:\\t\\udir\\f"), "f");
}

TEST_F(ExtractionTest, WriteFileBytesCreatesOrOverwritesButNeverMakesFolders) {
    EXPECT_EQ(WriteFileBytes("", std::string("x")), 0);
    EXPECT_EQ(WriteFileBytes("C:\\nofolder\\f.bin", std::string("x")), 0);
    EXPECT_FALSE(Exists("C:\\nofolder"));
    EXPECT_EQ(WriteFileBytes("C:\\t\\f.bin", std::string("long first content")), 1);
    // The shorter content must replace the longer one entirely, with no rest of the old bytes
    // behind it.
    EXPECT_EQ(WriteFileBytes("C:\\t\\f.bin", std::string("short")), 1);
    EXPECT_EQ(ReadFile("C:\\t\\f.bin"), "short");
    // Empty data is not an error: the file is still made, with length 0.
    EXPECT_EQ(WriteFileBytes("C:\\t\\empty.bin", ByteSpan()), 1);
    EXPECT_EQ(ReadFile("C:\\t\\empty.bin"), "");
    ASSERT_TRUE(platform::SetFileAttributes("C:\\t\\f.bin", kFileAttributeReadOnly));
    // Unlike extraction, this function leaves a read-only file alone and reports failure.
    EXPECT_EQ(WriteFileBytes("C:\\t\\f.bin", std::string("again")), 0);
    // Set last, because a limit of 3 bytes would cut the longer writes above.
    host::SetWriteLimit(3);
    EXPECT_EQ(WriteFileBytes("C:\\t\\part.bin", std::string("12345")), 0);
    EXPECT_EQ(ReadFile("C:\\t\\part.bin"), "123");  // the partial file stays
    // The folder, the name and a fixed ending are simply joined, so the folder must bring its own
    // backslash. An empty name leaves just the ending.
    EXPECT_EQ(TemporaryArchivePath("C:\\Apps\\", "Foo"), "C:\\Apps\\Foo\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip");
    EXPECT_EQ(TemporaryArchivePath("C:\\Apps\\", ""), "C:\\Apps\\\xb0\xb2\xd7\xb0\xb0\xfc\xce\xc4\xbc\xfe.zip");
}

}  // namespace
}  // namespace zipsetup

namespace zipsetup {
namespace {

TEST_F(ExtractionTest, AnyCorruptedByteEndsCleanlyInsideTheTarget) {
    const std::string alpha = "alpha", b(300, 'b');
    const std::string archive = BuildZip({DirectoryMember("d/"), {"d/a.txt", alpha}, {"d/b.txt", b, true}});
    const std::size_t alphaAt = archive.find(alpha);
    const std::size_t central = archive.find("PK\x01\x02");
    ASSERT_NE(alphaAt, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // Where the result is known: the first header's signature fails the
    // header test; the stored member's changed data fails its CRC-32; the
    // first central header's signature leaves no member to walk.
    std::map<std::size_t, int> known;
    for (std::size_t at = 0; at < 4; ++at) known[at] = kExtractFailed;
    for (std::size_t at = alphaAt; at < alphaAt + alpha.size(); ++at) known[at] = kExtractDamaged;
    for (std::size_t at = central; at < central + 4; ++at) known[at] = kExtractFailed;
    for (std::size_t at = 0; at < archive.size(); ++at) {
        std::filesystem::remove_all(Host("C:\\t"));
        MakeDirectory("C:\\t\\d");
        std::string damaged = archive;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
        WriteFile(kArchive, damaged);
        const int result = ExtractZip(kArchive, "C:\\t", RecordProgress);
        EXPECT_TRUE(result == kExtractSucceeded || result == kExtractFailed || result == kExtractDamaged)
            << result << " after damage at " << at;
        const auto expected = known.find(at);
        if (expected != known.end()) {
            EXPECT_EQ(result, expected->second) << "damage at " << at;
            if (expected->second == kExtractSucceeded) {
                EXPECT_EQ(ReadFile("C:\\t\\d\\a.txt"), damaged.substr(alphaAt, alpha.size())) << at;
                EXPECT_EQ(ReadFile("C:\\t\\d\\b.txt"), b) << at;
            }
        }
        for (const std::string& entry : TreeUnderRoot()) {
            // The user's folders and the Start menu's are there from the start.
            const bool inside = entry.rfind("C/t", 0) == 0 || entry.rfind("C/Users", 0) == 0 ||
                                entry.rfind("C/ProgramData", 0) == 0 || entry == "C" || entry == "C/a.zip";
            EXPECT_TRUE(inside) << entry << " after damage at " << at;
        }
    }
}

}  // namespace
}  // namespace zipsetup
