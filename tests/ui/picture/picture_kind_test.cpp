/*
 * Checks how RecognisePictureKind sorts data by its first bytes alone; none of the rows is a
 * complete picture. Each row of one table pairs a short byte string with the expected kind,
 * including near misses that must give kNone.
 */
#include "ui/picture/picture_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace zipsetup {
namespace {

// bytes is a std::string because several headers contain zero bytes, which need an explicit
// length.
struct KindCase {
    const char* name;
    std::string bytes;
    PictureKind kind;
};

// Fills a signature up to eight bytes, because the two seven-byte rows expect kNone even with a
// matching start.
std::string Padded(std::string head) {
    head.resize(8, 'x');
    return head;
}

TEST(RecognisePictureKind, FollowsTheSignatureTable) {
    using std::string;
    // PCX rows vary version, run coding and bit depth in bytes 1 to 3. One bit is expected to pass
    // with version 3 but not with 5, and four bits not at all, although DecodePcx is tested on
    // such pictures directly.
    const KindCase cases[] = {
        {"bitmap", Padded("BM"), PictureKind::kBitmap},
        {"jpeg", Padded("\xFF\xD8"), PictureKind::kJpeg},
        {"png", Padded("\x89PNG"), PictureKind::kPng},
        {"gif87a", Padded("GIF87a"), PictureKind::kGif},
        {"gif89a", Padded("GIF89a"), PictureKind::kGif},
        {"gif other version", Padded("GIF88a"), PictureKind::kNone},
        {"icon", string("\0\0\1\0\1\0\0\0", 8), PictureKind::kIcon},
        {"cursor", string("\0\0\2\0\3\0\0\0", 8), PictureKind::kIcon},
        {"icon with zero count", string("\0\0\1\0\0\1\0\0", 8), PictureKind::kNone},
        {"icon of type 3", string("\0\0\3\0\1\0\0\0", 8), PictureKind::kNone},
        {"pcx version 5, 8 bits", string("\x0A\x05\x01\x08xxxx", 8), PictureKind::kPcx},
        {"pcx version 0, 8 bits", string("\x0A\x00\x01\x08xxxx", 8), PictureKind::kPcx},
        {"pcx version 6", string("\x0A\x06\x01\x08xxxx", 8), PictureKind::kNone},
        {"pcx without run coding", string("\x0A\x05\x00\x08xxxx", 8), PictureKind::kNone},
        {"pcx version 3 monochrome", string("\x0A\x03\x01\x01xxxx", 8), PictureKind::kPcx},
        {"pcx version 5 monochrome", string("\x0A\x05\x01\x01xxxx", 8), PictureKind::kNone},
        {"pcx 4 bits", string("\x0A\x05\x01\x04xxxx", 8), PictureKind::kNone},
        {"text", Padded("hello"), PictureKind::kNone},
        {"seven bytes of png", string("\x89PNG\r\n\x1A", 7), PictureKind::kNone},
        {"seven bytes of bitmap", string("BMxxxxx", 7), PictureKind::kNone},
        {"empty", string(), PictureKind::kNone},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(RecognisePictureKind(ByteSpan(c.bytes)), c.kind) << c.name;
}

}  // namespace
}  // namespace zipsetup
