#include "common/text.h"

#include <gtest/gtest.h>

#include <random>

namespace zipsetup {
namespace {

// "安" is B0 B2; "\" is 5C. The character 0x815C has 5C as its second byte.
const Text kAn = "\xb0\xb2";
const Text kTrailBackslash = "\x81\x5c";

TEST(TextTest, ClampedSubstrings) {
    EXPECT_EQ(Left("abc", 2), "ab");
    EXPECT_EQ(Left("abc", 9), "abc");
    EXPECT_EQ(Left("abc", 0), "");
    EXPECT_EQ(Left("abc", -1), "");
    EXPECT_EQ(Right("abc", 2), "bc");
    EXPECT_EQ(Right("abc", 9), "abc");
    EXPECT_EQ(Right("abc", -3), "");
    EXPECT_EQ(Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Mid("abcdef", 0, 2), "ab");
    EXPECT_EQ(Mid("abcdef", 5, 10), "ef");
    EXPECT_EQ(Mid("abcdef", 7, 1), "");
    EXPECT_EQ(Mid("abcdef", 2, 0), "");
}

TEST(TextTest, FindStepsOverTwoByteCharacters) {
    struct Case {
        Text text, pattern;
        std::int64_t start;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"abcabc", "bc", 1, 2},
        {"abcabc", "bc", 3, 5},
        {"abcabc", "bc", -4, 2},
        {"abc", "", 1, -1},
        {"abc", "c", 4, -1},
        {"abc", "abcd", 1, -1},
        // The 5C inside a two-byte character is not a backslash.
        {kTrailBackslash + "\\x", "\\", 1, 3},
        {kTrailBackslash, "\\", 1, -1},
        // A pattern made of a lead byte's pair is found only on a boundary:
        // B2 B0 inside "安安" straddles two characters.
        {kAn + kAn, "\xb2\xb0", 1, -1},
        {kAn + kAn, kAn, 3, 3},
        // Stepping starts at the given byte even inside a character, so the
        // scan is then out of step and finds nothing.
        {kAn + kAn, kAn, 2, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindText(c.text, c.pattern, c.start), c.expected) << c.text << " / " << c.pattern;
}

TEST(TextTest, FindIgnoringCaseFoldsOnlyAsciiLetters) {
    EXPECT_EQ(FindText("xxHELLO", "hello", 1, true), 3);
    EXPECT_EQ(FindText("xxHELLO", "hello", 1, false), -1);
    EXPECT_EQ(FindText("\xc1\xe1", "\xe1\xe1", 1, true), -1);
}

TEST(TextTest, ReverseFindTakesTheLastCharacterBoundaryMatch) {
    EXPECT_EQ(ReverseFindText("C:\\a\\b.exe", "\\"), 5);
    EXPECT_EQ(ReverseFindText("C:\\a" + kTrailBackslash, "\\"), 3);
    EXPECT_EQ(ReverseFindText("abc", "\\"), -1);
}

TEST(TextTest, FindBytesComparesEveryPosition) {
    const Bytes data = "\xb0\xb2\xb0\xb2";
    EXPECT_EQ(FindBytes(data, Bytes("\xb2\xb0"), 1), 2);  // no character stepping
    EXPECT_EQ(FindBytes(data, Bytes(""), 1), -1);
    EXPECT_EQ(FindBytes(data, Bytes("\xb0"), 0), 1);
    EXPECT_EQ(FindBytes(data, Bytes("\xb0"), 2), 3);
    EXPECT_EQ(FindBytes(data, Bytes("\xb0\xb2\xb0"), 3), -1);
    EXPECT_EQ(FindBytes(data, Bytes("\xb2"), 5), -1);
}

TEST(TextTest, FindFirstOfEachAgreesWithFindBytes) {
    const Bytes data = "xx<b><a>zz<a><c";
    const std::vector<std::vector<Bytes>> patternSets = {
        {"<a>", "<b>", "<c", "<d>", "<c>"},  // shared first byte: one pass
        {"<a>", "zz", "x", "q"},             // mixed first bytes
        {"<c", "<c"},
        {"<", "<a>"},                        // one byte: found wherever the first byte is
        {"<b>", "<a>", "<c"},                // a pattern at the very end
        {"<cx", "<z", "<a>z"},               // second bytes that occur, and one that does not
    };
    for (const auto& set : patternSets) {
        std::vector<ByteSpan> spans(set.begin(), set.end());
        const auto found = FindFirstOfEach(data, spans);
        for (std::size_t i = 0; i < set.size(); ++i) EXPECT_EQ(found[i], FindBytes(data, set[i], 1)) << set[i];
    }
    EXPECT_EQ(FindFirstOfEach(Bytes(), {Bytes("<a>")}), std::vector<std::int64_t>{-1});
    // Many small cases over a few bytes, so that near misses abound.
    std::mt19937 random(7);
    const char alphabet[] = "<ab/";
    auto draw = [&](std::size_t length, bool markerLike) {
        Bytes out = markerLike ? "<" : "";
        while (out.size() < length) out += alphabet[random() % 4];
        return out;
    };
    for (int round = 0; round < 500; ++round) {
        const Bytes sample = draw(random() % 40, false);
        std::vector<Bytes> set;
        for (int k = 0, n = 1 + random() % 5; k < n; ++k) set.push_back(draw(1 + random() % 4, true));
        const std::vector<ByteSpan> spans(set.begin(), set.end());
        const auto found = FindFirstOfEach(sample, spans);
        for (std::size_t i = 0; i < set.size(); ++i)
            ASSERT_EQ(found[i], FindBytes(sample, set[i], 1)) << set[i] << " in " << sample;
    }
}

TEST(TextTest, BytesFromIsClamped) {
    const Bytes data = "abcdef";
    EXPECT_EQ(BytesFrom(data, 2, 3).ToBytes(), "bcd");
    EXPECT_EQ(BytesFrom(data, -1, 2).ToBytes(), "ab");
    EXPECT_EQ(BytesFrom(data, 7, 2).ToBytes(), "");
    EXPECT_EQ(BytesFrom(data, 5, -2).ToBytes(), "");
    EXPECT_EQ(BytesFrom(data, 5, 99).ToBytes(), "ef");
}

TEST(TextTest, FindBetweenTakesTheFirstMarkersAndReportsThePosition) {
    struct Case {
        Bytes data;
        std::int64_t start;
        Bytes expected;
        std::int64_t expectedPosition;
    };
    const Case cases[] = {
        {"xx<a>value</a>", 1, "value", 6},
        {"<a></a>", 1, "", 4},               // adjacent markers: empty, found
        {"<a>value", 1, "", -1},             // no end marker
        {"value</a>", 1, "", -1},            // no start marker
        {"</a><a>v</a>", 1, "v", 8},         // end marker searched after the start only
        {"<a>1</a><a>2</a>", 1, "1", 4},     // first occurrence wins
        {"<a>1</a><a>2</a>", 2, "2", 12},    // start position honoured
        {"<a>x<a>y</a>", 1, "x<a>y", 4},
    };
    for (const auto& c : cases) {
        std::int64_t position = 0;
        EXPECT_EQ(FindBetween(c.data, Bytes("<a>"), Bytes("</a>"), c.start, &position).ToBytes(), c.expected)
            << c.data;
        EXPECT_EQ(position, c.expectedPosition) << c.data;
    }
}

TEST(TextTest, FindBetweenTextStepsOverCharacters) {
    // The end marker "\Foo" must not match across the 5C trail byte.
    const Text value = "C:" + kTrailBackslash + "Foo\\Foo\\u.exe";
    EXPECT_EQ(FindBetweenText("===" + value, "===", "\\Foo"), "C:" + kTrailBackslash + "Foo");
    EXPECT_EQ(FindBetweenText("===", "===", "\\Foo"), "");
    std::int64_t position = 0;
    EXPECT_EQ(FindBetweenText("a[B]", "[", "]", 1, false, &position), "B");
    EXPECT_EQ(position, 3);
    EXPECT_EQ(FindBetweenText("aXbYc", "x", "y", 1, true), "b");
    EXPECT_EQ(FindBetweenText("aXbYc", "x", "y", 1, false, &position), "");
    EXPECT_EQ(position, -1);
}

TEST(TextTest, BytesAndTextConversions) {
    EXPECT_EQ(BytesToText(Bytes("ab\0cd", 5)), "ab");
    EXPECT_EQ(BytesToText(Bytes("\0ab", 3)), "");
    EXPECT_EQ(BytesToText(Bytes("abc")), "abc");
    EXPECT_EQ(BytesToText(ByteSpan()), "");
    EXPECT_EQ(TextToBytes(kAn), kAn);
    EXPECT_EQ(TextToBytes("").size(), 0u);
}

TEST(TextTest, SplitKeepsInnerEmptyPiecesAndDropsATrailingOne) {
    using Pieces = std::vector<Text>;
    struct Case {
        Text text, separator;
        Pieces expected;
    };
    const Case cases[] = {
        {"", "|", {}},
        {"a", "|", {"a"}},
        {"a|b|c", "|", {"a", "b", "c"}},
        {"a|", "|", {"a"}},
        {"|a", "|", {"", "a"}},
        {"a||b", "|", {"a", "", "b"}},
        {"|", "|", {""}},
        {"a, b", ",", {"a", " b"}},
        // 0x7C as the second byte of a two-byte character does not split.
        {"x\x81|y|z", "|", {"x\x81|y", "z"}},
        {"a::b", "::", {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitText(c.text, c.separator), c.expected) << c.text;
}

}  // namespace
}  // namespace zipsetup
