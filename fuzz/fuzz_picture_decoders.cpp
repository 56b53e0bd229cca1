// libFuzzer target: every picture decoder on its own, whatever the bytes
// claim to be, and the icon choice. The first byte picks the decoder; the
// rest is its input. A decoded picture is complete and of a sane size.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/picture/bitmap_file_decoder.h"
#include "ui/picture/gif_decoder.h"
#include "ui/picture/icon_choice.h"
#include "ui/picture/icon_decoder.h"
#include "ui/picture/jpeg_decoder.h"
#include "ui/picture/pcx_decoder.h"
#include "ui/picture/picture_decoder.h"
#include "ui/picture/picture_limits.h"
#include "ui/picture/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < 1) return 0;
    // An exact-size copy: the sanitizer sees any read past the end.
    std::vector<std::uint8_t> copy(input + 1, input + size);
    const zipsetup::ByteSpan bytes(copy.data(), copy.size());
    zipsetup::RgbaImage image;
    bool decoded = false;
    switch (input[0] % 8) {
        case 0: decoded = zipsetup::DecodeBitmapFile(bytes, &image); break;
        case 1: decoded = zipsetup::DecodePng(bytes, &image); break;
        case 2: decoded = zipsetup::DecodeJpeg(bytes, &image); break;
        case 3: decoded = zipsetup::DecodeGif(bytes, &image); break;
        case 4: decoded = zipsetup::DecodePcx(bytes, &image); break;
        case 5: decoded = zipsetup::DecodeIconImage(bytes, &image); break;
        case 6: decoded = zipsetup::DecodeIconFile(bytes, &image); break;
        case 7: {
            decoded = zipsetup::DecodePicture(bytes, &image);
            const zipsetup::IconChoice choice = zipsetup::ChooseIconImages(bytes);
            if (choice.valid) {
                for (const zipsetup::IconImageRef* ref : {&choice.large, &choice.small}) {
                    if (ref->bytes.size && (ref->bytes.data < copy.data() ||
                                            ref->bytes.data + ref->bytes.size > copy.data() + copy.size()))
                        __builtin_trap();
                    zipsetup::RgbaImage icon;
                    if (zipsetup::DecodeIconImage(ref->bytes, &icon) &&
                        icon.pixels.size() != static_cast<std::size_t>(icon.width) * icon.height)
                        __builtin_trap();
                }
            }
            break;
        }
    }
    if (decoded) {
        if (image.width <= 0 || image.height <= 0 || image.width > zipsetup::kMaxPictureSide ||
            image.height > zipsetup::kMaxPictureSide)
            __builtin_trap();
        if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) __builtin_trap();
    }
    return 0;
}
