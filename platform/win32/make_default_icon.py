#!/usr/bin/env python3
"""Writes the installer's own icon (the "DEFAULT_ICON" group): a 32 x 32 and
a 16 x 16 image, 32 bits per pixel with their AND masks, drawn here so that
the build needs no binary asset.

The picture: a blue box with an arrow pointing down into it.
"""
import struct
import sys


def pixel(x, y, size):
    """Colour (b, g, r, a) of the pixel at (x, y), y counted from the top."""
    s = size / 32.0
    # Box: the lower two thirds, with a darker rim.
    left, right, top, bottom = 3 * s, size - 3 * s, 12 * s, size - 2 * s
    inside_box = left <= x + 0.5 <= right and top <= y + 0.5 <= bottom
    rim = inside_box and (x + 0.5 - left < 1.5 * s or right - x - 0.5 < 1.5 * s or
                          y + 0.5 - top < 1.5 * s or bottom - y - 0.5 < 1.5 * s)
    # Arrow: a shaft from the top and a head pointing down into the box.
    cx = size / 2.0
    shaft = abs(x + 0.5 - cx) <= 2.5 * s and 1 * s <= y + 0.5 <= 17 * s
    head_top, head_bottom = 14 * s, 24 * s
    half = (head_bottom - (y + 0.5)) * 0.9
    head = head_top <= y + 0.5 <= head_bottom and abs(x + 0.5 - cx) <= half
    if shaft or head:
        # White inside the box, the rim's blue above it.
        return (255, 255, 255, 255) if inside_box and not rim else (140, 70, 20, 255)
    if rim:
        return (140, 70, 20, 255)
    if inside_box:
        return (215, 120, 40, 255)
    return (0, 0, 0, 0)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    mask_rows = []
    mask_stride = ((size + 31) // 32) * 4
    for y in reversed(range(size)):  # bottom-up
        row = b""
        mask_bits = 0
        for x in range(size):
            b, g, r, a = pixel(x, y, size)
            row += bytes((b, g, r, a))
            if a == 0:
                mask_bits |= 1 << (size - 1 - x)
        rows.append(row)
        mask = mask_bits.to_bytes((size + 7) // 8, "big")
        mask_rows.append(mask + b"\0" * (mask_stride - len(mask)))
    return header + b"".join(rows) + b"".join(mask_rows)


def main():
    if len(sys.argv) != 2:
        print("usage: make_default_icon.py OUT.ico", file=sys.stderr)
        return 2
    images = [(32, image(32)), (16, image(16))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
