// The extended form of long paths, as both platforms pass them.
#include "platform/long_paths.h"

#include <gtest/gtest.h>

namespace zipsetup::platform {
namespace {

TEST(LongPathsTest, LongAbsolutePathsTakeTheExtendedForm) {
    const Text deep(250, 'd');
    struct Case {
        Text path;
        Text expected;
    };
    const Case cases[] = {
        {"C:\\Apps\\short.txt", "C:\\Apps\\short.txt"},  // short: as it is
        {"C:\\Apps\\" + deep, "\\\\?\\C:\\Apps\\" + deep},
        {"c:/Apps//./x/../" + deep, "\\\\?\\c:\\Apps\\" + deep},  // resolved as the plain form would be
        {"\\\\server\\share\\" + deep, "\\\\?\\UNC\\server\\share\\" + deep},
        {"\\\\?\\C:\\Apps\\" + deep, "\\\\?\\C:\\Apps\\" + deep},  // extended already
        {"relative\\" + deep, "relative\\" + deep},
        {"C:\\Apps\\..\\..\\" + deep, "\\\\?\\C:\\" + deep},  // ".." stops at the root
    };
    for (const Case& c : cases) EXPECT_EQ(ExtendedLengthPath(c.path), c.expected) << c.path;
    EXPECT_EQ(WithoutExtendedPrefix("\\\\?\\UNC\\server\\share\\a"), "\\\\server\\share\\a");
    EXPECT_EQ(WithoutExtendedPrefix("\\\\?\\C:\\a"), "C:\\a");
}

// A two-byte character counts once, as Windows counts UTF-16 units, and its
// second byte 0x5C separates nothing.
TEST(LongPathsTest, GbkCharactersCountOnceAndKeepTheirSecondByte) {
    const Text character = "\xd7\x5c";  // a character whose second byte is a backslash
    Text name;
    for (int i = 0; i < 130; ++i) name += character;
    EXPECT_EQ(WindowsPathLength(name), 130u);
    EXPECT_EQ(ExtendedLengthPath("C:\\" + name), "C:\\" + name) << "133 characters: short";
    EXPECT_EQ(ExtendedLengthPath("C:\\" + name + "\\" + name), "\\\\?\\C:\\" + name + "\\" + name);
}

}  // namespace
}  // namespace zipsetup::platform
