// Seed pictures for the picture fuzz targets: a few small pictures of every
// kind the installer decodes, written with the format libraries' own encoders
// or laid out by hand.
//   make_picture_seeds OUT_DIR
// writes OUT_DIR/fuzz_cover_picture/* (the pictures as they are) and
// OUT_DIR/fuzz_picture_decoders/* (each prefixed with the byte that picks
// its decoder in that target).
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/seed_file.h"
#include "tests/ui/picture/picture_fixtures.h"

namespace fx = zipsetup::fixtures;
using zipsetup::Bytes;
using zipsetup::fuzz::WriteSeedFile;

namespace {

// A negative height asks for rows stored from the top down, as the bmp-8-topdown seed does.
// Compression and masks keep the fixture's defaults, so a caller that needs others sets them
// afterwards.
fx::DibFixture Dib(int width, int height, int bitCount, std::vector<std::uint32_t> palette = {}) {
    fx::DibFixture dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = bitCount;
    dib.palette = std::move(palette);
    return dib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_picture_seeds OUT_DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    // Three columns by two rows, shared by all the PNG seeds and by the PNG image inside the icon
    // file.
    const zipsetup::RgbaImage image = fx::ImageFromRows({{0xFFFF0000u, 0x8000FF00u, 0x000000FFu},
                                                         {0xFF000000u, 0xFFFFFFFFu, 0x40808080u}});
    // (decoder selector of fuzz_picture_decoders, name, bytes)
    std::vector<std::pair<int, std::pair<std::string, Bytes>>> seeds;
    // The selector is kept beside the bytes and not in front of them, because only one of the two
    // folders gets the prefix.
    auto add = [&](int selector, const std::string& name, const Bytes& bytes) {
        seeds.push_back({selector, {name, bytes}});
    };
    add(1, "png-rgba", fx::MakePng(image, fx::PngColour::kRgba));
    add(1, "png-rgb-interlaced", fx::MakePng(image, fx::PngColour::kRgb, true));
    add(1, "png-grey", fx::MakePng(image, fx::PngColour::kGrey));
    add(1, "png-palette", fx::MakePng(image, fx::PngColour::kPaletteWithTransparency));
    add(1, "png-rgba16", fx::MakePng(image, fx::PngColour::kRgba16));
    // Of these sizes, 9 by 7 and 4 by 4 do not fill whole 8 by 8 JPEG blocks, so the decoder has
    // to cut the last ones.
    add(2, "jpeg-rgb", fx::MakeSolidJpeg(8, 8, 0x336699, fx::JpegColour::kRgb));
    add(2, "jpeg-grey", fx::MakeSolidJpeg(9, 7, 0x808080, fx::JpegColour::kGrey));
    add(2, "jpeg-cmyk", fx::MakeSolidJpeg(4, 4, 0x102030, fx::JpegColour::kCmykAdobe));
    add(2, "jpeg-two-colour", fx::MakeTwoColourJpeg(16, 8, 0xFF0000, 0x0000FF));
    // The 3 by 2 frame starts at column 1 of a screen 4 wide and 3 high, so part of the screen is
    // left uncovered. Its six indices use the transparent colour 3 once.
    fx::GifFixture gif;
    gif.screenWidth = 4;
    gif.screenHeight = 3;
    gif.width = 3;
    gif.height = 2;
    gif.left = 1;
    gif.colours = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    gif.indices = {0, 1, 2, 3, 2, 1};
    gif.transparentIndex = 3;
    add(3, "gif-transparent", fx::MakeGif(gif));
    // The same fixture goes on, so this seed keeps the offset and the transparent index of the one
    // before.
    gif.interlaced = true;
    gif.localColourMap = true;
    add(3, "gif-interlaced-local", fx::MakeGif(gif));
    // Two pixels of three bytes make 6 bytes, while a DIB row takes a multiple of four, here 8;
    // hence PadRows.
    add(0, "bmp-24", fx::MakeBitmapFile(fx::MakeDibHeader(Dib(2, 2, 24)),
                                       fx::PadRows({Bytes("\x01\x02\x03\x04\x05\x06", 6),
                                                    Bytes("\x07\x08\x09\x0a\x0b\x0c", 6)})));
    add(0, "bmp-8-topdown", fx::MakeBitmapFile(fx::MakeDibHeader(Dib(3, -2, 8, {0x112233, 0x445566})),
                                              fx::PadRows({Bytes("\x00\x01\x00", 3), Bytes("\x01\x00\x01", 3)})));
    // Eight pixels fit in one byte: 0xA5 is 10100101, each bit an index into the two colours.
    add(0, "bmp-1", fx::MakeBitmapFile(fx::MakeDibHeader(Dib(8, 1, 1, {0x000000, 0xFFFFFF})),
                                      fx::PadRows({Bytes("\xA5", 1)})));
    // Compression 3 means that the masks say where the colours lie. The bytes 10 20 30 00 read as
    // 0x00302010: red 0x30, green 0x20, blue 0x10.
    fx::DibFixture bitfields = Dib(1, 1, 32);
    bitfields.compression = 3;
    bitfields.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    add(0, "bmp-32-bitfields", fx::MakeBitmapFile(fx::MakeDibHeader(bitfields), Bytes("\x10\x20\x30\x00", 4)));
    fx::PcxFixture pcx;
    pcx.width = 4;
    pcx.height = 2;
    pcx.bytesPerLine = 4;
    // In PCX run-length coding a byte with both top bits set, such as 0xC5, cannot stand as a
    // plain value and has to be written as a run.
    pcx.scanLines = {Bytes("\x00\x00\x00\x01", 4), Bytes("\xC5\xC5\x02\x02", 4)};
    pcx.tailPalette = std::vector<std::uint32_t>(256, 0x204060);
    add(4, "pcx-8", fx::MakePcx(pcx));
    const Bytes iconDib = fx::MakeIconDib(2, 2, 4, {0x000000, 0xFFFFFF},
                                          {Bytes("\x01\x00\x00\x00", 4), Bytes("\x10\x00\x00\x00", 4)},
                                          {Bytes("\x40\x00\x00\x00", 4), Bytes("\x00\x00\x00\x00", 4)});
    add(5, "icon-image-4bit", iconDib);
    // At 4 bits a pixel, 32 pixels take 16 bytes and their mask 4, so these rows need no padding.
    fx::IconEntryFixture large;
    large.image = fx::MakeIconDib(32, 32, 4, {0x000000, 0xFFFFFF}, std::vector<Bytes>(32, Bytes(16, '\x11')),
                                  std::vector<Bytes>(32, Bytes(4, '\0')));
    fx::IconEntryFixture small;
    // The entry says 16 by 16 while its image is 2 by 2, so the directory and the image disagree.
    small.widthByte = small.heightByte = 16;
    small.image = iconDib;
    fx::IconEntryFixture png;
    // In an icon directory a size byte of 0 stands for 256.
    png.widthByte = png.heightByte = 0;
    png.colourCount = 0;
    png.bitCount = 32;
    png.image = fx::MakePng(image, fx::PngColour::kRgba);
    add(6, "icon-file", fx::MakeIconFile({large, small, png}));
    add(7, "icon-file-cursor", fx::MakeIconFile({small}, 2));

    // OUT_DIR itself must exist already, as only the two folders in it are made here.
    for (const std::string& target : {"fuzz_cover_picture", "fuzz_picture_decoders"})
        ::mkdir((out + "/" + target).c_str(), 0755);
    // For example, jpeg-rgb starts with FF D8 in the first folder and with 02 FF D8 in the second.
    for (const auto& [selector, seed] : seeds) {
        WriteSeedFile(out + "/fuzz_cover_picture/" + seed.first, seed.second);
        WriteSeedFile(out + "/fuzz_picture_decoders/" + seed.first, Bytes(1, static_cast<char>(selector)) + seed.second);
    }
    return 0;
}
