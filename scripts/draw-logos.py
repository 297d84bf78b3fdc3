#!/usr/bin/env python3
"""Draws the product logos of the common UI module (our own simple marks).

Writes Logo.png (a V of two strokes on a blue disc) and LogoPellago.png (a
ring with a stem on a teal disc), 96 x 96 RGBA with smooth edges, into the
module's image folder. Only the standard library is used, so the pictures
can be drawn again anywhere:  scripts/draw-logos.py [output folder]
"""
import math
import os
import sys

from png_draw import render, write_png

SIZE = 96


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def vastrel(x, y):
    """Colour (r, g, b, a) of the Vastrel mark at a point, or None outside."""
    c = SIZE / 2
    if math.hypot(x - c, y - c) > c - 1:
        return None
    stroke = 7.5
    left = segment_distance(x, y, 27, 28, 48, 70)
    right = segment_distance(x, y, 69, 28, 48, 70)
    if min(left, right) < stroke:
        return (255, 255, 255, 255)
    return (28, 74, 150, 255)


def pellago(x, y):
    """Colour of the Pellago mark at a point, or None outside."""
    c = SIZE / 2
    if math.hypot(x - c, y - c) > c - 1:
        return None
    ring = abs(math.hypot(x - 52, y - 38) - 15)
    stem = segment_distance(x, y, 37, 30, 37, 74)
    if ring < 5.5 or stem < 5.5:
        return (255, 255, 255, 255)
    return (20, 128, 120, 255)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "vastrel_common", "gui", "qml", "resources", "images")
    write_png(os.path.join(folder, "Logo.png"), render(vastrel, SIZE), SIZE)
    write_png(os.path.join(folder, "LogoPellago.png"), render(pellago, SIZE), SIZE)


if __name__ == "__main__":
    main()
