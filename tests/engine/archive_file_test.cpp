#include "engine/archive_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/engine/host_fixture.h"

namespace zipsetup {
namespace {

using testing::HostTest;

class ArchiveFileTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // Bytes that do not repeat within the file, so a read from the wrong
        // place shows.
        content_.resize(300000);
        for (std::size_t i = 0; i < content_.size(); ++i) {
            content_[i] = static_cast<char>((i * 2654435761u) >> 13);
        }
        WriteFile("C:\\a.bin", content_);
    }
    std::string Read(ArchiveFile& file, std::int64_t offset, std::size_t count) {
        std::string out(count, '\0');
        out.resize(file.ReadAt(offset, &out[0], count));
        return out;
    }
    std::string Expected(std::int64_t offset, std::size_t count) const {
        if (offset >= static_cast<std::int64_t>(content_.size())) return "";
        return content_.substr(static_cast<std::size_t>(offset), count);
    }
    std::string content_;
};

// Reads in the order the ZIP reader makes them: the directory at the end,
// local headers all over, data pieces large and small, past the end; with
// the size asked in between, which moves the file position.
TEST_F(ArchiveFileTest, EveryReadGivesTheFilesBytesWhereverTheCacheStands) {
    ArchiveFile file(platform::OpenFileForReading("C:\\a.bin"));
    ASSERT_TRUE(file.Usable());
    const struct {
        std::int64_t offset;
        std::size_t count;
    } reads[] = {
        {299000, 46},   {0, 30},        {30, 12},       {299046, 46},  {42, 16384},    {16426, 16384}, {16426, 100},
        {65530, 30},    {299092, 46},   {65536, 70000}, {135536, 500}, {299138, 1000}, {0, 4},
        {299990, 30},   {300000, 10},   {400000, 10},   {200000, 16383}, {131000, 65536},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(Read(file, r.offset, r.count), Expected(r.offset, r.count)) << r.offset << "+" << r.count;
        if (r.offset == 42) EXPECT_EQ(file.Size(), 300000);  // the next read goes on from here
    }
    EXPECT_FALSE(file.Failed());
}

// Member data as the extraction reads it: its header through a window, then
// the data read through, starting inside that window and going on past it,
// the last piece small; the directory window is read again between members.
TEST_F(ArchiveFileTest, DataReadThroughGivesTheFilesBytesAroundTheWindows) {
    ArchiveFile file(platform::OpenFileForReading("C:\\a.bin"));
    EXPECT_EQ(file.Size(), 300000);
    std::string piece(70000, '\0');
    for (const std::int64_t header : {1000, 150000, 290000}) {
        EXPECT_EQ(Read(file, 299500, 46), Expected(299500, 46)) << header;  // the directory
        EXPECT_EQ(Read(file, header, 30), Expected(header, 30)) << header;
        std::int64_t at = header + 30;
        for (const std::size_t count : {65536u, 65536u, 5000u, 10u}) {
            piece.resize(file.ReadThrough(at, &piece[0], count));
            EXPECT_EQ(piece, Expected(at, count)) << header << " at " << at;
            at += static_cast<std::int64_t>(count);
            piece.resize(70000);
        }
    }
    EXPECT_FALSE(file.Failed());
}

TEST_F(ArchiveFileTest, NoFileReadsNothing) {
    ArchiveFile file(nullptr);
    EXPECT_FALSE(file.Usable());
    EXPECT_EQ(Read(file, 0, 10), "");
    EXPECT_EQ(file.Size(), -1);
}

}  // namespace
}  // namespace zipsetup
