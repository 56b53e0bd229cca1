#!/usr/bin/env python3
"""The installer's picture decoding under Wine gives the same pixels as on
Linux: the Windows builds link libpng and libjpeg-turbo trimmed to what the
installer uses (scripts/deps/), the native build links Debian's full
libraries. zipsetup-picture-digest decodes each file with the installer's
own decoders and prints its size and an MD5 of its pixels; both builds run
it over the same pictures, made here by ImageMagick in every layout a
publisher's cover or icon may come in.

    python3 tests/wine/test_pictures.py [--build-dir build/win64] [--pack ...] [unittest options]
"""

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
# Cut in the middle: each build must treat the rest of the file the same way.
TRUNCATED = ["rgba8.png", "420.jpg", "progressive.jpg", "interlaced.png"]


def native_digest_tool() -> Path:
    # The packaging tool given to the tests lives in the native build:
    # <native>/tools/pack/zipsetup-pack.
    return Paths.pack.parent.parent.parent / "tests" / "ui" / "picture" / "zipsetup-picture-digest"


class PicturesMatchTheNativeBuild(WineTestCase):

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
                           check=True, timeout=60)
            pictures.append(out)
        for name in TRUNCATED:
            whole = (self.work / name).read_bytes()
            cut = self.work / ("cut-" + name)
            cut.write_bytes(whole[:len(whole) // 2])
            pictures.append(cut)
        return pictures

    def test_every_layout_decodes_to_the_same_pixels_as_on_linux(self):
        tool = native_digest_tool()
        self.assertTrue(tool.exists(), "%s: build the native tree first" % tool)
        windows_tool = Paths.build_dir / "tests" / "ui" / "picture" / "zipsetup-picture-digest.exe"
        pictures = self.make_pictures()

        native = subprocess.run([str(tool)] + [str(p) for p in pictures], check=True, timeout=60,
                                stdout=subprocess.PIPE).stdout.decode().splitlines()
        rc, out, err = self.box.run(windows_tool, [self.win(p) for p in pictures], timeout=120)
        self.assertEqual(rc, 0, err)
        under_wine = out.splitlines()

        self.assertEqual(len(native), len(pictures))
        for picture, mine, theirs in zip(pictures, under_wine, native):
            with self.subTest(picture=picture.name):
                if not picture.name.startswith("cut-"):
                    self.assertNotEqual(theirs, "refused", "the native build refused a sound picture")
                self.assertEqual(mine, theirs)
        self.assertEqual(len(under_wine), len(pictures))


if __name__ == "__main__":
    main(__doc__)
