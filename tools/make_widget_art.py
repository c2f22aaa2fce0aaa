#!/usr/bin/env python3
"""Draws the project's own art of the client's widgets: 24-bit Windows bitmaps, black the key colour.

make_widget_art.py OUTDIR
Writes pda_insertion.bmp (the scroll panel's insertion marker: two end caps, at x 0 and 152, each
2 by 6) and campmarks.bmp (the camp-mark handle's tile: its upper 10 rows the normal look, its
lower 10 rows the look under the pointer).
"""
import os
import sys

from make_cursors import bmp

RED = (255, 0, 0)


def insertion_marker():
    width, height = 154, 6
    pixels = [[(0, 0, 0)] * width for _ in range(height)]
    for x0 in (0, 152):
        for y in range(height):
            for x in range(x0, x0 + 2):
                # A bracket: the outer column whole, the inner one only at the middle rows.
                outer = x == (0 if x0 == 0 else 153)
                if outer or y in (2, 3):
                    pixels[y][x] = RED
    return width, height, pixels


def camp_mark_tile():
    width, height = 8, 20
    looks = ((30, 70, 50), (60, 150, 100))  # normal, under the pointer
    pixels = []
    for half, body in enumerate(looks):
        for y in range(10):
            edge = y in (0, 9)
            grip = y in (3, 6)
            row = []
            for x in range(width):
                if edge:
                    row.append(tuple(min(255, c + 40) for c in body) if y == 0 else tuple(c // 2 for c in body))
                elif grip and x in (2, 5):
                    row.append(tuple(min(255, c + 60) for c in body))
                else:
                    row.append(body)
            pixels.append(row)
    return width, height, pixels


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (width, height, pixels) in (("pda_insertion.bmp", insertion_marker()),
                                          ("campmarks.bmp", camp_mark_tile())):
        with open(os.path.join(out, name), "wb") as f:
            f.write(bmp(width, height, pixels))


if __name__ == "__main__":
    main()
