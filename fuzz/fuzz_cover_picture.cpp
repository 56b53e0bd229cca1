// libFuzzer target: arbitrary bytes as a cover picture and as an icon file.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ui/picture/cover_picture.h"
#include "ui/picture/icon_choice.h"
#include "ui/picture/png_decoder.h"

namespace {

// Mutated PNG chunks nearly always fail their checksum; rewriting the
// checksums lets the fuzzer reach the image data behind them.
void FixPngChecksums(std::vector<std::uint8_t>* png) {
    std::size_t at = 8;
    while (at + 12 <= png->size()) {
        const std::uint8_t* p = png->data() + at;
        const std::uint32_t length = (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        if (length > png->size() - at - 12) return;
        const uLong crc = crc32(0, p + 4, length + 4);
        for (int i = 0; i < 4; ++i) (*png)[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
    // An exact-size copy: the sanitizer still sees any read past the end.
    std::vector<std::uint8_t> copy(input, input + inputSize);
    if (zipsetup::HasPngSignature(zipsetup::ByteSpan(copy.data(), copy.size()))) FixPngChecksums(&copy);
    const std::uint8_t* data = copy.data();
    const std::size_t size = copy.size();
    const zipsetup::ByteSpan bytes(data, size);
    zipsetup::RgbaImage image;
    if (zipsetup::DecodeCoverPicture(bytes, 0x00F0F0F0u, &image)) {
        // A decoded picture is always complete and opaque.
        if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) __builtin_trap();
        for (std::uint32_t pixel : image.pixels)
            if ((pixel >> 24) != 0xFF) __builtin_trap();
    }
    const zipsetup::IconChoice choice = zipsetup::ChooseIconImages(bytes);
    if (choice.valid) {
        // Chosen images lie inside the input.
        for (const zipsetup::IconImageRef* ref : {&choice.large, &choice.small})
            if (ref->bytes.data < data || ref->bytes.data + ref->bytes.size > data + size) __builtin_trap();
    }
    return 0;
}
