/*
 * Pins the package digest to fixed outputs, checks the shape of its text and shows that it depends
 * on the salt. ComputeIntegrityDigest is held equal to ComputeIntegrityDigestWithSalt under the
 * built-in salt, so changing that salt breaks the fixed outputs.
 */
#include "package/integrity_digest.h"

#include <gtest/gtest.h>

namespace zipsetup {
namespace {

// Expected values computed independently (an MD5 of the standard library of
// another language) with the salt in config/integrity-salt.
TEST(IntegrityDigestTest, KnownVectors) {
    // 768 bytes holding each byte value three times, so values above 0x7F, negative where char is
    // signed, are hashed too.
    std::string ramp;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < 256; ++i) ramp.push_back(static_cast<char>(i));
    EXPECT_EQ(ComputeIntegrityDigest(ByteSpan()), "f8427e3499535a7ffa41bcd56e37544a84da703859a4406ea4406e");
    EXPECT_EQ(ComputeIntegrityDigest(std::string("abc")), "e17f729c51f2d06ebe29501c33f64e52329be27f75eebdc3eebdc3");
    EXPECT_EQ(ComputeIntegrityDigest(ramp), "b19362be443dde25acbb54490386128f41711ec122867de2867de2");
}

TEST(IntegrityDigestTest, ShapeIsFiftyFourLowercaseDigitsEndingInARepeat) {
    for (const std::string input : {std::string(), std::string("x"), std::string(100000, '\x80')}) {
        const Text digest = ComputeIntegrityDigest(input);
        // Asserted first, because substr below throws when its start lies past the end.
        ASSERT_EQ(digest.size(), kIntegrityDigestSize);
        for (char c : digest) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << digest;
        // For empty input both six-digit groups are a4406e.
        EXPECT_EQ(digest.substr(48, 6), digest.substr(42, 6));
    }
}

TEST(IntegrityDigestTest, TheSaltChangesTheDigest) {
    const std::string otherSalt(79, 'x');
    EXPECT_NE(ComputeIntegrityDigestWithSalt(std::string("abc"), otherSalt),
              ComputeIntegrityDigest(std::string("abc")));
    EXPECT_EQ(ComputeIntegrityDigestWithSalt(std::string("abc"), BuiltInIntegritySalt()),
              ComputeIntegrityDigest(std::string("abc")));
}

}  // namespace
}  // namespace zipsetup
