#include "tools/files/file_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace zipsetup {
namespace {

namespace fs = std::filesystem;

TEST(FileBytesTest, ReadsWholeFilesAndNamesWhyNot) {
    std::string folder = (fs::temp_directory_path() / "zipsetup-file-bytes-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string content("ab\0cd", 5);
    std::ofstream(folder + "/five", std::ios::binary) << content;
    std::ofstream(folder + "/empty", std::ios::binary).close();
    struct Case {
        const char* name;
        std::uint64_t maxBytes;
        FileReadResult result;
        Bytes bytes;
    };
    const Case cases[] = {
        {"five", 100, FileReadResult::Read, content},
        {"five", 5, FileReadResult::Read, content},
        {"five", 4, FileReadResult::TooLarge, ""},
        {"empty", 0, FileReadResult::Read, ""},
        {"missing", 100, FileReadResult::Missing, ""},
        {"", 100, FileReadResult::Folder, ""},
    };
    FileView earlier;
    ASSERT_EQ(ViewFileBytes(folder + "/five", 100, &earlier), FileReadResult::Read);
    for (const Case& c : cases) {
        Bytes bytes = "left over";
        EXPECT_EQ(ReadFileBytes(folder + "/" + c.name, c.maxBytes, &bytes), c.result) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        // The view gives the same answers and bytes, and drops what it held.
        FileView view;
        ASSERT_EQ(ViewFileBytes(folder + "/five", 100, &view), FileReadResult::Read);
        EXPECT_EQ(ViewFileBytes(folder + "/" + c.name, c.maxBytes, &view), c.result) << c.name;
        EXPECT_EQ(view.bytes().ToBytes(), c.bytes) << c.name;
    }
    // What is not a regular file is never read: a device reads as empty and
    // a FIFO waits for a writer. (The FIFO is held open here so that a read
    // of it could not block this test.)
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    for (const std::string& special : {std::string("/dev/null"), fifo}) {
        Bytes bytes = "left over";
        EXPECT_EQ(ReadFileBytes(special, 100, &bytes), FileReadResult::NotAFile) << special;
        EXPECT_EQ(bytes, "") << special;
        FileView view;
        EXPECT_EQ(ViewFileBytes(special, 100, &view), FileReadResult::NotAFile) << special;
        EXPECT_TRUE(view.bytes().empty()) << special;
    }
    ::close(held);
    // Moved, the bytes stay where they were and belong to the new owner.
    const ByteSpan before = earlier.bytes();
    FileView moved(std::move(earlier));
    EXPECT_EQ(moved.bytes().data, before.data);
    EXPECT_EQ(moved.bytes().ToBytes(), content);
    EXPECT_TRUE(earlier.bytes().empty());
    fs::remove_all(folder);
}

}  // namespace
}  // namespace zipsetup
