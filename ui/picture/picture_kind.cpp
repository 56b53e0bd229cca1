/*
 * Names a picture's format from its leading bytes alone. The signatures differ in their very first
 * byte, so the order of the tests does not affect the answer.
 */
#include "ui/picture/picture_kind.h"

#include <cstring>

namespace zipsetup {

namespace {

bool StartsWith(ByteSpan bytes, const char* signature, std::size_t length) {
    return bytes.size >= length && std::memcmp(bytes.data, signature, length) == 0;
}

bool LooksLikeIconFile(ByteSpan b) {
    // A little-endian type of 1 (icon) or 2 (cursor), then the low byte of the image count, which
    // must not be zero.
    return b[0] == 0x00 && b[1] == 0x00 && (b[2] == 0x01 || b[2] == 0x02) && b[3] == 0x00 &&
           b[4] != 0x00;
}

bool LooksLikePcx(ByteSpan b) {
    if (b[0] != 0x0A) return false;
    if (b[1] <= 5 && b[2] == 1 && b[3] == 8) return true;
    return b[1] == 0x03 && b[2] == 0x01 && b[3] == 0x01;
}

}  // namespace

PictureKind RecognisePictureKind(ByteSpan bytes) {
    // The helpers below index bytes without checking the size, relying on this.
    if (bytes.size < 8) return PictureKind::kNone;
    if (bytes[0] == 'B' && bytes[1] == 'M') return PictureKind::kBitmap;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) return PictureKind::kJpeg;
    if (StartsWith(bytes, "\x89PNG", 4)) return PictureKind::kPng;
    if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) return PictureKind::kGif;
    if (LooksLikeIconFile(bytes)) return PictureKind::kIcon;
    if (LooksLikePcx(bytes)) return PictureKind::kPcx;
    return PictureKind::kNone;
}

}  // namespace zipsetup
