// Decodes picture files the way the installer window does and prints, for
// each, "<width> <height> <MD5 of the 0xAARRGGBB pixels, little-endian>" or
// "refused". Built natively (Debian's libraries) and for Windows (the
// installer's own trimmed builds of them), so a test can show that both
// give the same pixels. With --pixels, the pixels themselves are written
// too, the Nth file's to DIR/N.argb (0xAARRGGBB little-endian, top row
// first), for a comparison with another decoder.
//
//   zipsetup-picture-digest [--pixels DIR] FILE...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/bytes.h"
#include "package/md5.h"
#include "ui/picture/picture_decoder.h"
#include "ui/picture/rgba_image.h"

int main(int argc, char** argv) {
    std::string pixelFolder;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--pixels") {
        pixelFolder = argv[2];
        first = 3;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: zipsetup-picture-digest [--pixels DIR] FILE...\n");
        return 2;
    }
    for (int i = first; i < argc; ++i) {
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
        if (!pixelFolder.empty()) {
            const std::string path = pixelFolder + "/" + std::to_string(i - first) + ".argb";
            std::ofstream out(path, std::ios::binary);
            out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 2;
            }
        }
        std::printf("%d %d %s\n", image.width, image.height,
                    zipsetup::Md5Text(zipsetup::ByteSpan(pixels.data(), pixels.size())).c_str());
    }
    return 0;
}
