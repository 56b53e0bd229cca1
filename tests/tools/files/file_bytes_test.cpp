#include "tools/files/file_bytes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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
