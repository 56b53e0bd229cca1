// Decodes picture files the way the installer window does and prints, for
// each, "<width> <height> <MD5 of the 0xAARRGGBB pixels, little-endian>" or
// "refused". Built natively (Debian's libraries) and for Windows (the
// installer's own trimmed builds of them), so a test can show that both
// give the same pixels.
//
//   zipsetup-picture-digest FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/bytes.h"
#include "package/md5.h"
#include "ui/picture/picture_decoder.h"
#include "ui/picture/rgba_image.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zipsetup-picture-digest FILE...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        zipsetup::RgbaImage image;
        if (!zipsetup::DecodePicture(zipsetup::ByteSpan(bytes.data(), bytes.size()), &image)) {
            std::printf("refused\n");
            continue;
        }
        std::string pixels;
        pixels.reserve(image.pixels.size() * 4);
        for (const std::uint32_t p : image.pixels) {
            for (int shift = 0; shift < 32; shift += 8) pixels.push_back(static_cast<char>(p >> shift));
        }
        std::printf("%d %d %s\n", image.width, image.height,
                    zipsetup::Md5Text(zipsetup::ByteSpan(pixels.data(), pixels.size())).c_str());
    }
    return 0;
}
