/*
 * Holds the UTF-8 and UTF-16 conversions to tables of boundary values, plus one sweep over the
 * whole code point range. The main table sends the same bytes to the validator, the character
 * decoder and the conversion to UTF-16, so the three must agree on what is well-formed. Broken
 * input is handled differently by direction: Utf8ToUtf16 refuses the text and leaves its output
 * alone, while Utf16ToUtf8 goes on and writes U+FFFD for an unpaired surrogate.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace zipsetup {
namespace {

// Expected from FirstInvalidUtf8 and FirstUnpairedSurrogate when nothing is wrong, which leaves 0
// free to mean a fault at the very start.
constexpr std::size_t kNone = std::string::npos;
const std::string kFffd = "\xEF\xBF\xBD";

// The text read character by character, each invalid subpart as U+FFFD.
std::string Replaced(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // The valid flag is not looked at: an invalid subpart has to arrive with U+FFFD as its
        // code point for the expected strings to match.
        const Utf8Character c = DecodeUtf8(text, i);
        AppendUtf8(c.codePoint, &out);
        // The length decides where reading resumes, so it must be at least 1 or the loop would not
        // end. For E4 B8 41 it has to be 2: the cut sequence becomes one U+FFFD and the letter A
        // is still read.
        i += c.length;
    }
    return out;
}

// One row of the main table. The position is the byte offset where the bad sequence starts, not
// where it breaks off: "a" E4 B8 gives 1, although the bytes run out only at offset 3.
struct Utf8Case {
    const char* what;
    std::string bytes;
    std::size_t firstInvalid;  // kNone: well-formed
    std::string replaced;      // as read with each maximal invalid subpart one U+FFFD
};

TEST(Utf8Test, WellFormedAndInvalidSequences) {
    const Utf8Case cases[] = {
        {"empty", "", kNone, ""},
        {"U+0000", std::string(1, '\0'), kNone, std::string(1, '\0')},
        {"U+007F, the last single byte", "\x7F", kNone, "\x7F"},
        {"U+0080, the first of two bytes", "\xC2\x80", kNone, "\xC2\x80"},
        {"U+07FF, the last of two bytes", "\xDF\xBF", kNone, "\xDF\xBF"},
        {"U+0800, the first of three bytes", "\xE0\xA0\x80", kNone, "\xE0\xA0\x80"},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF", kNone, "\xED\x9F\xBF"},
        {"U+E000, above the surrogates", "\xEE\x80\x80", kNone, "\xEE\x80\x80"},
        {"U+FFFD itself", kFffd, kNone, kFffd},
        {"U+FFFF, the last of three bytes", "\xEF\xBF\xBF", kNone, "\xEF\xBF\xBF"},
        {"U+10000, the first of four bytes", "\xF0\x90\x80\x80", kNone, "\xF0\x90\x80\x80"},
        {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", kNone, "\xF4\x8F\xBF\xBF"},
        {"one of each length", "a\xC3\xA9\xE5\xAE\x89\xF0\x9F\x98\x80", kNone, "a\xC3\xA9\xE5\xAE\x89\xF0\x9F\x98\x80"},

        // Overlong forms: C0 and C1 start nothing; after E0 and F0 the
        // second byte is out of range, so each byte is a subpart of its own.
        {"overlong '/' in two bytes", "\xC0\xAF", 0, kFffd + kFffd},
        {"overlong U+007F in two bytes", "\xC1\xBF", 0, kFffd + kFffd},
        {"overlong '/' in three bytes", "\xE0\x80\xAF", 0, kFffd + kFffd + kFffd},
        {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", 0, kFffd + kFffd + kFffd},
        {"overlong '/' in four bytes", "\xF0\x80\x80\xAF", 0, kFffd + kFffd + kFffd + kFffd},
        {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", 0, kFffd + kFffd + kFffd + kFffd},

        // Surrogates, alone or as a pair written in UTF-8.
        {"U+D800", "\xED\xA0\x80", 0, kFffd + kFffd + kFffd},
        {"U+DFFF", "x\xED\xBF\xBF", 1, "x" + kFffd + kFffd + kFffd},
        {"a surrogate pair in UTF-8", "\xED\xA0\xBD\xED\xB8\x80", 0, kFffd + kFffd + kFffd + kFffd + kFffd + kFffd},

        // Above U+10FFFF, and the bytes F5..FF that never appear.
        {"U+110000", "\xF4\x90\x80\x80", 0, kFffd + kFffd + kFffd + kFffd},
        {"F5 and three continuation bytes", "\xF5\x80\x80\x80", 0, kFffd + kFffd + kFffd + kFffd},
        {"a five-byte form", "\xF8\x88\x80\x80\x80", 0, kFffd + kFffd + kFffd + kFffd + kFffd},
        {"a six-byte form", "\xFC\x84\x80\x80\x80\x80", 0, kFffd + kFffd + kFffd + kFffd + kFffd + kFffd},
        {"FE", "a\xFE" "b", 1, "a" + kFffd + "b"},
        {"FF", "\xFF", 0, kFffd},

        // Sequences cut short: the start that was there is one subpart.
        {"two bytes, cut at the end", "\xC3", 0, kFffd},
        {"three bytes, cut at the end", "a\xE4\xB8", 1, "a" + kFffd},
        {"four bytes, cut at the end", "\xF0\x9F\x98", 0, kFffd},
        {"three bytes, cut by a letter", "\xE4\xB8" "A", 0, kFffd + "A"},
        {"cut by a whole character", "\xE4\xB8\xE4\xB8\x80", 0, kFffd + "\xE4\xB8\x80"},
        {"four bytes, cut by a lead byte", "\xF0\x9F\x98\xF0\x9F\x98\x80", 0, kFffd + "\xF0\x9F\x98\x80"},
        {"GBK read as UTF-8", "ok \xD6\xD0 x", 3, "ok " + kFffd + kFffd + " x"},

        // Continuation bytes that follow no lead byte.
        {"80 alone", "\x80", 0, kFffd},
        {"BF alone", "\xBF", 0, kFffd},
        {"two after a letter", "a\x80\xBF" "b", 1, "a" + kFffd + kFffd + "b"},
        {"one too many", "\xC3\xA9\xA9", 2, "\xC3\xA9" + kFffd},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstInvalidUtf8(c.bytes), c.firstInvalid);
        EXPECT_EQ(IsValidUtf8(c.bytes), c.firstInvalid == kNone);
        EXPECT_EQ(Replaced(c.bytes), c.replaced);
        // The marker text shows whether a refused conversion wrote anything to its output, even a
        // part converted before the fault.
        std::u16string utf16 = u"untouched";
        EXPECT_EQ(Utf8ToUtf16(c.bytes, &utf16), c.firstInvalid == kNone);
        if (c.firstInvalid == kNone) {
            // Going back must give the same bytes, so a conversion that lost or changed a
            // character cannot pass unnoticed.
            EXPECT_EQ(Utf16ToUtf8(utf16), c.bytes) << "back from UTF-16";
        } else {
            EXPECT_EQ(utf16, u"untouched");
        }
    }
}

TEST(Utf8Test, EveryCodePointRoundTrips) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not code points and would be written as U+FFFD, so the sweep jumps from
        // D7FF straight to E000.
        if (cp == 0xD800) cp = 0xE000;
        std::string bytes;
        AppendUtf8(cp, &bytes);
        const Utf8Character c = DecodeUtf8(bytes, 0);
        // ASSERT ends the sweep at the first failure; EXPECT could print a message for each of
        // more than a million values.
        ASSERT_TRUE(c.valid) << std::hex << cp;
        ASSERT_EQ(c.codePoint, cp);
        ASSERT_EQ(c.length, bytes.size()) << std::hex << cp;
        // The shortest form is required: 7FF must take two bytes and 800 three.
        ASSERT_EQ(c.length, cp < 0x80 ? 1u : cp < 0x800 ? 2u : cp < 0x10000 ? 3u : 4u) << std::hex << cp;
    }
}

TEST(Utf8Test, WhatIsNoCodePointIsWrittenAsTheReplacementCharacter) {
    // Both ends of the high and low surrogate ranges, the first value past 10FFFF and the largest
    // 32-bit value.
    for (const char32_t notOne : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        // The leading letter shows that AppendUtf8 adds to the string and does not replace it.
        std::string bytes = "a";
        AppendUtf8(notOne, &bytes);
        EXPECT_EQ(bytes, "a" + kFffd) << std::hex << notOne;
    }
}

// A pair carries the code point less 0x10000 in two halves of ten bits. For U+1F600 that is
// 0xF600: the upper half 0x3D gives D83D, the lower half 0x200 gives DE00.
TEST(Utf8Test, Utf8ToUtf16WritesPairsAboveThePlane) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"a\xE5\xAE\x89", {0x61, 0x5B89}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    };
    for (const auto& [utf8, units] : cases) {
        std::u16string utf16;
        ASSERT_TRUE(Utf8ToUtf16(utf8, &utf16)) << utf8;
        EXPECT_EQ(utf16, units) << utf8;
    }
}

TEST(Utf8Test, UnpairedSurrogatesInUtf16) {
    // The position counts 16-bit units, not bytes: a pair followed by a lone high surrogate gives
    // 2. In the row with two high ones, only the first is replaced, since the second still pairs
    // with the low one.
    const struct {
        const char* what;
        std::u16string utf16;
        std::string utf8;
        std::size_t firstUnpaired;
    } cases[] = {
        {"no surrogates", u"a\u5B89", "a\xE5\xAE\x89", kNone},
        {"the first pair", {0xD800, 0xDC00}, "\xF0\x90\x80\x80", kNone},
        {"the last pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", kNone},
        {"a high one alone", {0xD800}, kFffd, 0},
        {"a low one alone", {0xDC00}, kFffd, 0},
        {"a high one before a letter", {0xD83D, u'x'}, kFffd + "x", 0},
        {"a low one after a letter", {u'x', 0xDE00}, "x" + kFffd, 1},
        {"a pair the wrong way round", {u'a', 0xDC00, 0xD800, u'b'}, "a" + kFffd + kFffd + "b", 1},
        {"two high ones, then a low one", {0xD83D, 0xD83D, 0xDE00}, kFffd + "\xF0\x9F\x98\x80", 0},
        {"a pair, then a high one", {0xD83D, 0xDE00, 0xD83D}, "\xF0\x9F\x98\x80" + kFffd, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
        EXPECT_EQ(FirstUnpairedSurrogate(c.utf16), c.firstUnpaired);
        // Only properly paired text can come back unchanged; a replaced surrogate would return as
        // FFFD.
        if (c.firstUnpaired == kNone) {
            std::u16string back;
            ASSERT_TRUE(Utf8ToUtf16(c.utf8, &back));
            EXPECT_EQ(back, c.utf16);
        }
    }
}

TEST(Utf8Test, Utf16AsBytesInEitherOrder) {
    const std::u16string text = {u'a', 0x5B89, 0xD83D, 0xDE00};
    // The length is passed because the bytes contain zeros, at which a string built from the bare
    // literal would end.
    const std::string little("a\0\x89\x5B\x3D\xD8\x00\xDE", 8);
    const std::string big("\0a\x5B\x89\xD8\x3D\xDE\x00", 8);
    EXPECT_EQ(Utf16ToBytes(text, ByteOrder::kLittleEndian), little);
    EXPECT_EQ(Utf16ToBytes(text, ByteOrder::kBigEndian), big);
    EXPECT_EQ(Utf16FromBytes(little, ByteOrder::kLittleEndian), text);
    EXPECT_EQ(Utf16FromBytes(big, ByteOrder::kBigEndian), text);
    // An odd last byte is half a unit and left out.
    EXPECT_EQ(Utf16FromBytes(little + "x", ByteOrder::kLittleEndian), text);
    // A single byte makes no whole unit, so the result is empty.
    EXPECT_EQ(Utf16FromBytes("x", ByteOrder::kBigEndian), u"");
}

}  // namespace
}  // namespace zipsetup
