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
import sys

from png_draw import render, write_png

SIZE = 36
SCALE = SIZE / 24.0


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


def black(shape):
    """The shade function of a shape laid out on the 24-unit grid."""
    return lambda x, y: (0, 0, 0, 255) if shape(x / SCALE, y / SCALE) else None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "vastrel_common", "gui", "qml", "resources", "images")
    for name, shape in ICONS.items():
        write_png(os.path.join(folder, name), render(black(shape), SIZE), SIZE)


if __name__ == "__main__":
    main()
