// libFuzzer entry: arbitrary bytes as a cover picture and as an icon file.
// Not part of the normal build; built by hand with clang, for example:
//   clang++ -g -O1 -fsanitize=fuzzer,address,undefined -I<repo> \
//     ui/picture/fuzz_cover_picture.cpp ui/picture/*_decoder.cpp ui/picture/dib_image.cpp \
//     ui/picture/icon_choice.cpp ui/picture/picture_kind.cpp ui/picture/cover_picture.cpp \
//     -lpng -ljpeg -lgif -lz
#include <cstddef>
#include <cstdint>

#include "ui/picture/cover_picture.h"
#include "ui/picture/icon_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
