// The archive inside the package: made from a folder, or rewritten from a
// given ZIP, always in the form the installer extracts.
#include <zip.h>

#include "common/gbk_texts.h"
#include "package/integrity_digest.h"
#include "tests/tools/pack/pack_test_support.h"

namespace zipsetup::testing {
namespace {

// The seconds are even on purpose: a DOS time counts in steps of two seconds, so an odd value
// could not be held exactly.
constexpr std::int64_t kFixedTime = 1620284890;  // 2021-05-06 07:08:10 UTC
// The date is in the high half and the time in the low: year 2021 - 1980 = 41, month 5, day 6,
// then hour 7, minute 8 and 10 / 2 = 5 for the seconds.
constexpr unsigned long kDosFixedTime = (((41ul << 9) | (5ul << 5) | 6ul) << 16) | ((7ul << 11) | (8ul << 5) | 5ul);
// An extended timestamp block: the tag "UT", a length of 5, a flag byte saying that only the
// modification time follows, and that time with the low byte first, DA 95 93 60 for 0x609395DA =
// 1620284890. The length 9 is given because the text holds a zero byte.
const std::string kUtFixedTime("UT\x05\x00\x01\xDA\x95\x93\x60", 9);

class PackArchive : public ScratchTest {
protected:
    // Runs the packer on the given source and takes the archive back out of the finished package,
    // so the tests see what an installer would read. A caller that expects a refusal passes a
    // result to look at; without one, a failed run is itself a test failure. Either way a failure
    // returns an empty string.
    std::string BuildArchive(const std::vector<std::string>& source, ToolResult* result = nullptr) {
        std::vector<std::string> args = {"build", "--name", "n"};
        args.insert(args.end(), source.begin(), source.end());
        args.insert(args.end(), {"-o", Path("out.pkg").string()});
        const ToolResult run = Run(args);
        if (result) *result = run;
        if (run.exitCode != 0) {
            if (!result) ADD_FAILURE() << run.err;
            return std::string();
        }
        const std::string package = ReadFile(Path("out.pkg"));
        // An EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value.
        EXPECT_EQ(EvaluateSetupPackage(ByteSpan(package), BuiltInIntegritySalt()).verdict,
                  PackageVerdict::Accepted);
        return FieldOf(package, PackageField::Archive);
    }
};

TEST_F(PackArchive, FromAFolderFoldersComeFirstWithGbkNamesAttributesAndTimes) {
    const std::string compressible(20000, 'z');
    WriteFile(Path("app/b.txt"), compressible);
    WriteFile(Path("app/a目录/内/深.txt"), "deep");
    WriteFile(Path("app/a目录/空.dat"), "");
    WriteFile(Path("app/c/x"), "x");
    // Times are set only after the last file is written, because creating a file in a folder
    // changes the folder's own time. The folder "app" is left out: it has no entry in the archive.
    for (const char* p : {"app/b.txt", "app/a目录/内/深.txt", "app/a目录/空.dat", "app/c/x", "app/a目录/内", "app/a目录",
                          "app/c"})
        SetModificationTime(Path(p), kFixedTime);

    const std::string archive = BuildArchive({"--files", Path("app").string()});
    const std::vector<ArchiveEntry> entries = ReadArchive(archive, dir_);
    // Sorted by name with files and folders mixed, so b.txt stands before c/, but each folder
    // comes before what it holds. The names are in UTF-8 here and turned into GBK for the
    // comparison.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a目录/", ""}, {"a目录/内/", ""}, {"a目录/内/深.txt", "deep"}, {"a目录/空.dat", ""},
        {"b.txt", compressible}, {"c/", ""}, {"c/x", "x"},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& e = entries[i];
        const bool folder = expected[i].first.back() == '/';
        EXPECT_EQ(e.name, Gbk(expected[i].first)) << i;
        EXPECT_EQ(e.data, expected[i].second) << i;
        EXPECT_EQ(e.flag & 0x800, 0u) << "no UTF-8 flag: " << expected[i].first;
        // The DOS attribute bits: 0x10 marks a directory, 0x20 the archive bit of an ordinary
        // file.
        EXPECT_EQ(e.externalAttributes, folder ? 0x10u : 0x20u) << expected[i].first;
        EXPECT_EQ(e.dosDate, kDosFixedTime) << expected[i].first;
        EXPECT_EQ(e.localExtra, kUtFixedTime) << expected[i].first;
    }
    EXPECT_EQ(entries[4].method, 8) << "compressible data is deflated";
    EXPECT_EQ(entries[3].method, 0) << "an empty file is stored";
    // 20000 equal bytes must shrink so far that the whole archive, with its seven entries and
    // their headers, stays under 2000 bytes.
    EXPECT_LT(archive.size(), compressible.size() / 10);
    // The installer's header test: the first local header's signature and
    // a non-zero value at offset 24 (the name length in its high half).
    EXPECT_EQ(archive.substr(0, 4), "PK\x03\x04");
    // Bytes 26 and 27 hold the name length, low byte first. The first entry is a目录/, which takes 1
    // + 2 + 2 + 1 = 6 bytes in GBK. The casts keep a byte above 0x7F from turning negative.
    EXPECT_GE(static_cast<unsigned char>(archive[26]) | static_cast<unsigned char>(archive[27]) << 8, 1);
}

TEST_F(PackArchive, AFileHoldingPackageMarkersIsDeflatedSoThePackageReadsBack) {
    // Small and incompressible enough that it would otherwise be stored.
    const std::string tricky = std::string(texts::kMarkerArchiveEnd) + texts::kMarkerLicenseTitleStart + "x";
    WriteFile(Path("app/tricky.bin"), tricky);
    const std::string archive = BuildArchive({"--files", Path("app").string()});
    // Needed before the search below, which would also find nothing in an empty archive.
    ASSERT_FALSE(archive.empty());
    // A reader that looks for this marker would take one inside the data for the real end of the
    // archive; compression is what breaks up its bytes.
    EXPECT_EQ(archive.find(texts::kMarkerArchiveEnd), std::string::npos);
    const std::vector<ArchiveEntry> entries = ReadArchive(archive, dir_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].method, 8);
    EXPECT_EQ(entries[0].data, tricky);
}

// The defaults describe an ordinary deflated file, so a test spells out only the leading fields it
// cares about. A method of 0 stores the data as it is.
struct MemberSpec {
    std::string name;  // bytes as stored
    std::string data;
    bool utf8Flag = false;
    unsigned long external = 0x20;
    std::string extra;  // local and central alike
    int method = Z_DEFLATED;
};

// Writes a ZIP with exactly the names, flags and extra fields given, including ones the packer
// must refuse. An existing file is replaced, so a test can use one path again and again.
void MakeZip(const fs::path& file, const std::vector<MemberSpec>& members) {
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const MemberSpec& m : members) {
        zip_fileinfo info{};
        // minizip uses this value when it isn't zero; otherwise it would work out the time from
        // the separate date fields, which are left at zero here.
        info.dosDate = kDosFixedTime;
        info.external_fa = m.external;
        // The negative window size asks for raw deflate data without a zlib header, as ZIP needs.
        // The flag 0x800 only declares the name to be UTF-8; the bytes of the name are written
        // unchanged.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, m.name.c_str(), &info, m.extra.data(), static_cast<uInt>(m.extra.size()),
                                          m.extra.data(), static_cast<uInt>(m.extra.size()), nullptr, m.method,
                                          m.method ? 6 : 0, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                          m.utf8Flag ? 0x800 : 0, 0),
                  ZIP_OK);
        if (!m.data.empty()) zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size()));
        zipCloseFileInZip(zip);
    }
    // Writes the central directory, without which the file can't be read as a ZIP.
    zipClose(zip, nullptr);
}

TEST_F(PackArchive, AGivenZipWithUtf8NamesIsRewrittenInGbk) {
    // An Info-ZIP Unicode path block: version 1, the CRC-32 of the stored name, the UTF-8 name.
    const std::string storedName = "zl/readme.txt";
    // The tag "up", then the length 0x16 = 22: one byte of version, four of CRC and 17 of UTF-8
    // name. A change to the name below must change this length too.
    std::string unicodePath = std::string("\x75\x70\x16\x00\x01", 5);
    // The checksum ties the block to the stored name, so a reader can tell when the name has been
    // changed without it.
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), storedName.size());
    for (int i = 0; i < 4; ++i) unicodePath += static_cast<char>((crc >> (8 * i)) & 0xFF);
    unicodePath += "资料/说明.txt";
    MakeZip(Path("in.zip"), {
                                {"程序/", "", true, 0x10, kUtFixedTime, 0},
                                {"程序/主程序.exe", std::string(5000, 'p'), true, 0x20, kUtFixedTime},
                                {"资料/", "", true, 0x10},
                                {"zl/readme.txt", "read me", false, 0x20, unicodePath},  // Info-ZIP Unicode path
                                {"plain.txt", "plain", false, 0x20},
                            });
    const std::string archive = BuildArchive({"--zip", Path("in.zip").string()});
    const std::vector<ArchiveEntry> entries = ReadArchive(archive, dir_);
    ASSERT_EQ(entries.size(), 5u);
    // The order of the given ZIP is kept, not sorted: plain.txt stays last. The fourth name comes
    // from the Unicode path block, not from the stored zl/readme.txt.
    const std::vector<std::string> names = {"程序/", "程序/主程序.exe", "资料/", "资料/说明.txt", "plain.txt"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, Gbk(names[i]));
        EXPECT_EQ(entries[i].flag & 0x800, 0u);
        EXPECT_EQ(entries[i].dosDate, kDosFixedTime);
    }
    EXPECT_EQ(entries[1].data, std::string(5000, 'p'));
    EXPECT_EQ(entries[1].method, 8);
    EXPECT_EQ(entries[1].localExtra, kUtFixedTime) << "the timestamp block is kept";
    // Its checksum covers the old stored name, so it would no longer match the GBK name written
    // now.
    EXPECT_EQ(entries[3].localExtra, "") << "the stale Unicode path block is dropped";
    EXPECT_EQ(entries[3].data, "read me");
    EXPECT_EQ(entries[0].externalAttributes, 0x10u);
}

TEST_F(PackArchive, AGivenZipFolderMarkedOnlyBySlashBecomesAFolder) {
    // Both members have attributes of 0, so only the slash tells the folder from the file. The
    // folder gains 0x10, and the file keeps its 0.
    MakeZip(Path("in.zip"), {{"dir/", "", false, 0, "", 0}, {"dir/f.txt", "f", false, 0}});
    const std::vector<ArchiveEntry> entries = ReadArchive(BuildArchive({"--zip", Path("in.zip").string()}), dir_);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].externalAttributes, 0x10u);
    EXPECT_EQ(entries[1].externalAttributes, 0u);
}

TEST_F(PackArchive, AGivenZipStoredMemberHoldingAMarkerIsDeflated) {
    const std::string tricky = std::string("abc") + texts::kMarkerSoftwareNameStart + "def";
    // Method 0 puts the marker into the given ZIP in plain bytes, so copying the member unchanged
    // would carry it into the package.
    MakeZip(Path("in.zip"), {{"t.bin", tricky, false, 0x20, "", 0}});
    const std::string archive = BuildArchive({"--zip", Path("in.zip").string()});
    EXPECT_EQ(archive.find(texts::kMarkerSoftwareNameStart), std::string::npos);
    const std::vector<ArchiveEntry> entries = ReadArchive(archive, dir_);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, tricky);
}

// Each case must end with exit code 2, a message naming the cause and no package. Names that
// differ only in case count as the same, since they would be one file on Windows. The marker in an
// extra field can't be hidden as one in the data can, because extra fields are not compressed; its
// block has the length 0x0E = 14, the marker's size in GBK.
TEST_F(PackArchive, AGivenZipTheInstallerCouldNotExtractIsRefused) {
    const struct {
        const char* label;
        std::vector<MemberSpec> members;
        const char* expected;
    } cases[] = {
        {"two members of one name", {{"d/f.txt", "f"}, {"D/F.TXT", "g"}}, "the same name"},
        {"escapes the target", {{"../evil.exe", "x"}}, "\"..\""},
        {"UTF-8 name GBK cannot hold", {{"表情😀.txt", "x", true}}, "U+1F600"},
        {"no members", {}, "nothing to install"},
        {"a marker in an extra field",
         {{"a.txt", "a", false, 0x20, std::string("\x34\x12\x0E\x00", 4) + texts::kMarkerLicenseTextStart}},
         "<许可协议内容>"},
    };
    for (const auto& c : cases) {
        MakeZip(Path("in.zip"), c.members);
        ToolResult result;
        // Passing the result tells BuildArchive that a failure is expected, so it records none.
        EXPECT_EQ(BuildArchive({"--zip", Path("in.zip").string()}, &result), "") << c.label;
        EXPECT_EQ(result.exitCode, 2) << c.label;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.label << ": " << result.err;
        // The path is shared by the cases and not cleared between them, so a package left by one
        // would fail the later ones as well.
        EXPECT_FALSE(fs::exists(Path("out.pkg"))) << c.label;
    }
}

}  // namespace
}  // namespace zipsetup::testing
