#include "common/gbk_characters.h"

#include <gtest/gtest.h>

namespace zipsetup {
namespace {

TEST(GbkCharactersTest, LeadBytesAreThoseWindowsJoinsWithTheNextByte) {
    const std::pair<unsigned char, bool> cases[] = {
        {0x00, false}, {'\\', false}, {0x7F, false}, {0x80, false}, {0x81, true},
        {0xB0, true},  {0xFE, true},  {0xFF, false},
    };
    for (const auto& [byte, lead] : cases) EXPECT_EQ(IsGbkLeadByte(byte), lead) << int(byte);
}

TEST(GbkCharactersTest, SplitsOnlyAtSeparatorsStandingOnTheirOwn) {
    struct Case {
        Text text;
        const char* separators;
        std::vector<Text> parts;
    };
    const Case cases[] = {
        {"", "\\", {""}},
        {"a\\b", "\\", {"a", "b"}},
        {"\\a\\\\b\\", "\\", {"", "a", "", "b", ""}},
        {"a/b\\c", "\\/", {"a", "b", "c"}},
        // 0x5C as the second byte of a two-byte character (\x81\x5C) does not split.
        {"x\x81\\y\\z", "\\", {"x\x81\\y", "z"}},
        // 0x80 stands alone, so the backslash after it splits.
        {"x\x80\\y", "\\", {"x\x80", "y"}},
        // A lead byte at the very end is one byte of its own.
        {"a\\\x81", "\\", {"a", "\x81"}},
        {"a\xff\\b", "\\", {"a\xff", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitGbk(c.text, c.separators), c.parts) << c.text;
}

}  // namespace
}  // namespace zipsetup
