#!/usr/bin/env python3
"""Draws the panel keys' downward arrow, keyboard-arrow-down.png.

Writes a 32 x 32 RGBA picture with smooth edges into the common UI module's
image folder: a black chevron pointing down, two strokes 4 pixels thick from
(8, 12) and (24, 12) meeting at (16, 20), with rounded ends. The keys under
the panel screens draw it at 16 pixels, the KV513 microphone key at 40 and
the KV513QR menu keys at 30; the keys tint it with the scheme's key text
colour. Only the standard library is used:
    scripts/draw-arrow-down-icon.py [output folder]
"""
import math
import os
import sys

from png_draw import render, write_png

SIZE = 32
HALF_STROKE = 2.0
LEFT = (8.0, 12.0)
POINT = (16.0, 20.0)
RIGHT = (24.0, 12.0)


def distance_to_segment(x, y, a, b):
    """Distance of the point from the segment a-b."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(x - (a[0] + t * dx), y - (a[1] + t * dy))


def chevron(x, y):
    """Colour (r, g, b, a) of the icon at a point, or None off the strokes."""
    near = min(distance_to_segment(x, y, LEFT, POINT), distance_to_segment(x, y, POINT, RIGHT))
    return (0, 0, 0, 255) if near <= HALF_STROKE else None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "vastrel_common", "gui", "qml", "resources", "images")
    write_png(os.path.join(folder, "keyboard-arrow-down.png"), render(chevron, SIZE), SIZE)


if __name__ == "__main__":
    main()
