/*
 * Checks MD5 against known digests, then takes the one-call Md5Text as the reference for an Md5
 * object fed by two Update calls and read with Finish.
 */
#include "package/md5.h"

#include <gtest/gtest.h>

namespace zipsetup {
namespace {

TEST(Md5Test, TestSuiteOfTheAlgorithmsPublication) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 62-byte input leaves no room for its padding in one 64-byte block, and the 80-byte one
    // spans two blocks by itself.
    for (const auto& [input, expected] : vectors) EXPECT_EQ(Md5Text(std::string(input)), expected) << input;
}

TEST(Md5Test, PiecewiseUpdatesGiveTheSameDigestAsOneCall) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7));
    const std::string whole = Md5Text(data);
    // Split at every awkward place around the 64-byte block and the padding.
    for (std::size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 999u}) {
        // A fresh object for each split keeps state from carrying over. Split 65 leaves one byte
        // beyond a full block for the second call to continue from.
        Md5 md5;
        md5.Update(data.data(), split);
        md5.Update(data.data() + split, data.size() - split);
        const auto digest = md5.Finish();
        // 32 digits and a terminator; each snprintf ends in a NUL that the next one overwrites.
        char hex[33];
        for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_EQ(std::string(hex), whole) << split;
    }
}

}  // namespace
}  // namespace zipsetup
