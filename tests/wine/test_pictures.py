#!/usr/bin/env python3
"""The installer's picture decoding under Wine gives the pixels that
ImageMagick, a decoder of its own, reads from the same files, and the same
pixels as on Linux: the Windows builds link libpng and libjpeg-turbo trimmed
to what the installer uses (scripts/deps/), the native build links Debian's
full libraries. zipsetup-picture-digest decodes each file with the
installer's own decoders, prints its size and an MD5 of its pixels and
writes the pixels themselves; the pictures are made here by ImageMagick in
every layout a publisher's cover or icon may come in.

    python3 tests/wine/test_pictures.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

import shutil
import subprocess
from pathlib import Path

from common import Paths, WineTestCase, main

# name, ImageMagick arguments after the source picture (the last one names
# the output's format).
VARIANTS = [
    ("rgba8.png", ["PNG32:{out}"]),
    ("rgb16.png", ["-depth", "16", "PNG48:{out}"]),
    ("rgba16.png", ["-depth", "16", "PNG64:{out}"]),
    ("palette-trns.png", ["PNG8:{out}"]),
    ("grey4.png", ["-colorspace", "Gray", "-define", "png:bit-depth=4", "-define", "png:color-type=0", "{out}"]),
    ("grey-alpha.png", ["-colorspace", "Gray", "-define", "png:color-type=4", "{out}"]),
    ("mono.png", ["-monochrome", "-define", "png:bit-depth=1", "{out}"]),
    ("interlaced.png", ["-interlace", "PNG", "PNG32:{out}"]),
    ("420.jpg", ["-alpha", "off", "-sampling-factor", "2x2", "-quality", "80", "{out}"]),
    ("422.jpg", ["-alpha", "off", "-sampling-factor", "2x1", "-quality", "90", "{out}"]),
    ("444.jpg", ["-alpha", "off", "-sampling-factor", "1x1", "-quality", "95", "{out}"]),
    ("progressive.jpg", ["-alpha", "off", "-interlace", "JPEG", "-quality", "85", "{out}"]),
    ("grey.jpg", ["-alpha", "off", "-colorspace", "Gray", "{out}"]),
    ("cmyk.jpg", ["-alpha", "off", "-colorspace", "CMYK", "{out}"]),
    ("transparent.gif", ["{out}"]),
    ("rgb24.bmp", ["-alpha", "off", "BMP3:{out}"]),
    ("argb32.bmp", ["BMP:{out}"]),
    ("image.pcx", ["-alpha", "off", "{out}"]),
    ("icon.ico", ["-resize", "32x32", "{out}"]),
]
# Cut in the middle: each build must treat the rest of the file the same way
# (what a decoder makes of a cut file is its own choice: no other oracle).
TRUNCATED = ["rgba8.png", "420.jpg", "progressive.jpg", "interlaced.png"]


def native_digest_tool() -> Path:
    # The packaging tool given to the tests lives in the native build:
    # <native>/tools/pack/zipsetup-pack.
    return Paths.pack.parent.parent.parent / "tests" / "ui" / "picture" / "zipsetup-picture-digest"


# Largest difference of a colour channel from ImageMagick's decoding: JPEG
# decoders may round their inverse DCT and chroma upsampling differently;
# every other format is lossless and must match exactly, alpha included.
JPEG_TOLERANCE = 2


def tolerance(name: str) -> int:
    return JPEG_TOLERANCE if name.endswith(".jpg") else 0


def imagemagick_pixels(picture: Path) -> tuple:
    """(width, height, RGBA bytes) as ImageMagick decodes the picture's first image."""
    first = "%s[0]" % picture
    size = subprocess.run(["identify", "-format", "%w %h", first], check=True, timeout=60,
                          stdout=subprocess.PIPE).stdout.decode().split()
    rgba = subprocess.run(["convert", first, "-depth", "8", "RGBA:-"], check=True, timeout=60,
                          stdout=subprocess.PIPE).stdout
    return int(size[0]), int(size[1]), rgba


def pixel_differences(width: int, argb: bytes, rgba: bytes, allowed: int) -> list:
    """((x, y), ours as RGBA, ImageMagick's) for each pixel off by more than allowed."""
    wrong = []
    for i in range(len(rgba) // 4):
        b, g, r, a = argb[4 * i:4 * i + 4]
        theirs = tuple(rgba[4 * i:4 * i + 4])
        if max(abs(x - y) for x, y in zip((r, g, b, a), theirs)) > allowed:
            wrong.append(((i % width, i // width), (r, g, b, a), theirs))
    return wrong


class PicturesMatchAnotherDecoderAndTheNativeBuild(WineTestCase):

    def make_pictures(self) -> list[Path]:
        source = self.work / "source.png"
        # 61x37: odd sizes exercise the edges of chroma subsampling and
        # interlace passes; the alpha gradient exercises transparency.
        subprocess.run(["convert", "-seed", "7", "-size", "61x37", "plasma:fractal",
                        "(", "-size", "61x37", "gradient:white-black", ")",
                        "-alpha", "off", "-compose", "CopyOpacity", "-composite", "PNG32:%s" % source],
                       check=True, timeout=60)
        pictures = []
        for name, arguments in VARIANTS:
            out = self.work / name
            subprocess.run(["convert", str(source)] + [a.format(out=out) for a in arguments],
                           check=True, timeout=60, stderr=subprocess.DEVNULL)
            pictures.append(out)
        for name in TRUNCATED:
            whole = (self.work / name).read_bytes()
            cut = self.work / ("cut-" + name)
            cut.write_bytes(whole[:len(whole) // 2])
            pictures.append(cut)
        return pictures

    def test_every_layout_decodes_to_imagemagicks_pixels_and_to_the_same_pixels_as_on_linux(self):
        tool = native_digest_tool()
        self.assertTrue(tool.exists(), "%s: build the native tree first" % tool)
        windows_tool = Paths.build_dir / "tests" / "ui" / "picture" / "zipsetup-picture-digest.exe"
        pictures = self.make_pictures()
        pixels = self.work / "pixels"
        shutil.rmtree(pixels, ignore_errors=True)
        pixels.mkdir()

        native = subprocess.run([str(tool)] + [str(p) for p in pictures], check=True, timeout=60,
                                stdout=subprocess.PIPE).stdout.decode().splitlines()
        rc, out, err = self.box.run(windows_tool, ["--pixels", self.win(pixels)] + [self.win(p) for p in pictures],
                                    timeout=120)
        self.assertEqual(rc, 0, err)
        under_wine = out.splitlines()
        self.assertEqual(len(native), len(pictures))
        self.assertEqual(len(under_wine), len(pictures))

        for index, (picture, mine, theirs) in enumerate(zip(pictures, under_wine, native)):
            with self.subTest(picture=picture.name):
                self.assertEqual(mine, theirs, "the Wine build and the native build differ")
                if picture.name.startswith("cut-"):
                    continue
                self.assertNotEqual(mine, "refused", "a sound picture was refused")
                width, height, expected = imagemagick_pixels(picture)
                self.assertEqual(mine.split()[:2], [str(width), str(height)], "the size ImageMagick reads")
                argb = (pixels / ("%d.argb" % index)).read_bytes()
                self.assertEqual(len(argb), len(expected))
                wrong = pixel_differences(width, argb, expected, tolerance(picture.name))
                self.assertEqual(wrong[:5], [], "%d of %d pixels differ from ImageMagick's by more than %d" % (
                    len(wrong), width * height, tolerance(picture.name)))


if __name__ == "__main__":
    main(__doc__)
