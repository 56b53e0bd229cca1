#!/usr/bin/env python3
"""Makes the demo's icon (ICO, 16-colour 32x32 and 16x16 images) and cover
picture (PNG, 94x300 with a transparent border) into a folder."""
import struct
import sys
import zlib
from pathlib import Path

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
    (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
    (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def icon_pixel(x, y, size):
    """A blue box with a yellow downward arrow: palette indices, None = transparent."""
    edge = size // 8
    if x < edge or y < edge or x >= size - edge or y >= size - edge:
        return None
    cx = size // 2
    shaft = size // 8
    if abs(x - cx) <= shaft and y < size * 5 // 8:
        return 11
    if y >= size * 5 // 8 - 1 and abs(x - cx) <= (size * 13 // 16 - y):
        return 11
    return 12


def dib_4bpp(size, pixel):
    """A 16-colour icon image: `pixel(x, y)` gives a palette index, None for transparent."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor_rows, and_rows = [], []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = bytearray()
        mask = bytearray((size + 31) // 32 * 4)
        for x in range(0, size, 2):
            p0 = pixel(x, y)
            p1 = pixel(x + 1, y)
            row.append(((p0 or 0) << 4) | (p1 or 0))
            for i, p in ((x, p0), (x + 1, p1)):
                if p is None:
                    mask[i // 8] |= 0x80 >> (i % 8)
        row += bytes((-len(row)) % 4)
        xor_rows.append(bytes(row))
        and_rows.append(bytes(mask))
    return header + palette + b"".join(xor_rows) + b"".join(and_rows)


def ico_file(images):
    """An icon file from (size, 16-colour image) pairs, in directory order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def ico(sizes):
    return ico_file([(s, dib_4bpp(s, lambda x, y, s=s: icon_pixel(x, y, s))) for s in sizes])


def png_rgba(width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def cover_pixel(x, y):
    # A vertical blue-to-teal gradient inside a transparent 4-pixel border,
    # with a half-transparent band across the middle.
    if x < 4 or y < 4 or x >= 90 or y >= 296:
        return (0, 0, 0, 0)
    t = y / 300
    r, g, b = int(20 + 30 * t), int(60 + 140 * t), int(200 - 60 * t)
    alpha = 128 if 140 <= y < 160 else 255
    if (x // 12 + y // 12) % 2 == 0 and y > 200:
        r, g, b = 255, 210, 60
    return (r, g, b, alpha)


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    (out / "demo.ico").write_bytes(ico([32, 16]))
    (out / "cover.png").write_bytes(png_rgba(94, 300, cover_pixel))


if __name__ == "__main__":
    main()
