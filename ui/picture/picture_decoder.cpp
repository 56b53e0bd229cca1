/*
 * Hands picture bytes to the decoder matching their leading bytes and returns its verdict
 * unchanged. The match is only a first guess, so each decoder may still refuse, and no other one
 * is then tried.
 */
#include "ui/picture/picture_decoder.h"

#include <new>

#include "ui/picture/bitmap_file_decoder.h"
#include "ui/picture/gif_decoder.h"
#include "ui/picture/icon_decoder.h"
#include "ui/picture/jpeg_decoder.h"
#include "ui/picture/pcx_decoder.h"
#include "ui/picture/picture_kind.h"
#include "ui/picture/png_decoder.h"

namespace zipsetup {

bool DecodePicture(ByteSpan bytes, RgbaImage* out) {
    // The icon route does not catch a failed allocation itself, so it has to be caught here.
    try {
        switch (RecognisePictureKind(bytes)) {
            case PictureKind::kBitmap: return DecodeBitmapFile(bytes, out);
            case PictureKind::kJpeg: return DecodeJpeg(bytes, out);
            case PictureKind::kPng: return DecodePng(bytes, out);
            case PictureKind::kGif: return DecodeGif(bytes, out);
            case PictureKind::kIcon: return DecodeIconFile(bytes, out);
            case PictureKind::kPcx: return DecodePcx(bytes, out);
            case PictureKind::kNone: return false;
        }
    } catch (const std::bad_alloc&) {
        // A picture too large for the memory left is no picture.
    }
    return false;
}

}  // namespace zipsetup
