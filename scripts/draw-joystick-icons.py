#!/usr/bin/env python3
"""Draws the five key icons of the five-way panel joystick.

Writes 36 x 36 RGBA PNG files, black glyphs on a transparent background with
smooth edges, into the common UI module's image folder: four solid arrow
triangles (up, down, left, right) and a ring around a filled dot for the
centre key. The shapes are laid out on a 24-unit grid and drawn at 1.5 pixels
a unit. Only the standard library is used:
    scripts/draw-joystick-icons.py [output folder]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 36
SCALE = SIZE / 24.0
SAMPLES = 4  # per axis, for the smooth edges


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)


def triangle(*corners):
    return lambda x, y: inside_triangle(x, y, *corners)


def ring_with_dot(x, y):
    r = math.hypot(x - 12, y - 12)
    return r <= 5 or 8 <= r <= 10


ICONS = {
    "baseline_arrow_drop_up_black_18dp.png": triangle((7, 14), (12, 9), (17, 14)),
    "baseline_arrow_drop_down_black_18dp.png": triangle((7, 10), (12, 15), (17, 10)),
    "baseline_arrow_left_black_18dp.png": triangle((14, 7), (9, 12), (14, 17)),
    "baseline_arrow_right_black_18dp.png": triangle((10, 7), (15, 12), (10, 17)),
    "baseline_radio_button_checked_black_18dp.png": ring_with_dot,
}


def coverage(shape, px, py):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / SCALE
            y = (py + (sy + 0.5) / SAMPLES) / SCALE
            hits += shape(x, y)
    return hits / (SAMPLES * SAMPLES)


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def draw(shape):
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            row += [0, 0, 0, round(255 * coverage(shape, px, py))]
        rows.append(row)
    return png(rows)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "vastrel_common", "gui", "qml", "resources", "images")
    for name, shape in ICONS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(draw(shape))


if __name__ == "__main__":
    main()
