#!/usr/bin/env python3
"""Draws the start switch's play icon of the emulator's window.

Writes outline_play_arrow_black_24dp.png: a black arrow pointing right (a
triangle from (8, 5) and (8, 19) to (19, 12)), 24 x 24 RGBA with smooth
edges, the same weight as the stop icon's square beside it, into the
module's settings image folder. The window tints it by the panel's state.
Only the standard library is used:  scripts/draw-play-icon.py [output folder]
"""
import os
import sys

from png_draw import render, write_png

SIZE = 24
# The arrow's corners: the upper and lower end of its left edge, its point.
LEFT_TOP = (8.0, 5.0)
LEFT_BOTTOM = (8.0, 19.0)
POINT = (19.0, 12.0)


def inside(x, y):
    """True when the point lies inside the arrow (left of none of its edges)."""
    corners = (LEFT_TOP, POINT, LEFT_BOTTOM)
    for (ax, ay), (bx, by) in zip(corners, corners[1:] + corners[:1]):
        if (bx - ax) * (y - ay) - (by - ay) * (x - ax) < 0:
            return False
    return True


def play_arrow(x, y):
    """Colour (r, g, b, a) of the icon at a point, or None outside the arrow."""
    return (0, 0, 0, 255) if inside(x, y) else None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "kv5xx", "emu", "gui", "qml", "resources", "images", "settings")
    write_png(os.path.join(folder, "outline_play_arrow_black_24dp.png"), render(play_arrow, SIZE), SIZE)


if __name__ == "__main__":
    main()
