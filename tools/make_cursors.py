#!/usr/bin/env python3
"""Draws the project's own cursor art: 24-bit Windows bitmaps on black, the key colour.

make_cursors.py OUTDIR
Writes the eighteen cursor images the interface loads (selector.bmp ... c_defend.bmp). Strips of
frames hold one frame per cell, left to right and then down, each drawn around its hot spot.
"""
import os
import struct
import sys


def bmp(width, height, pixels):
    """pixels: rows top-down of (r, g, b); written bottom-up, rows padded to 4 bytes."""
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for r, g, b in pixels[y]:
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(data)


class Image:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[(0, 0, 0)] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def crosshair(self, ox, oy, hx, hy, size, colour):
        """Lines through the hot spot with a gap, a square ring and a 3 by 3 dot on the hot spot."""
        cx, cy = ox + hx, oy + hy
        for d in range(3, size + 1):
            for sx, sy in ((d, 0), (-d, 0), (0, d), (0, -d)):
                self.put(cx + sx, cy + sy, colour)
        ring = size - 3
        for d in range(-ring, ring + 1):
            for x, y in ((cx + d, cy - ring), (cx + d, cy + ring), (cx - ring, cy + d), (cx + ring, cy + d)):
                self.put(x, y, colour)
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                self.put(cx + dx, cy + dy, colour)

    def question_mark(self, ox, oy, colour):
        """A question mark 5 wide and 9 high, its top-left at (ox, oy): the help pick's sign."""
        rows = (".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", "..#..", "..#..")
        for y, row in enumerate(rows):
            for x, cell in enumerate(row):
                if cell == "#":
                    self.put(ox + x, oy + y, colour)

    def arrow(self, ox, oy, size, colour, outline=(64, 64, 64)):
        """An arrow whose tip is the frame's top-left corner."""
        for y in range(size):
            for x in range(y // 2 + 1 if y < size - 3 else 0):
                edge = x == 0 or x == y // 2 or y == size - 4
                self.put(ox + x, oy + y, outline if edge else colour)
        for y in range(size - 6, size):
            self.put(ox + (y - size + 8), oy + y, colour)

    def cross(self, ox, oy, size, colour):
        """A bold X, size pixels square, its top-left at (ox, oy): the sign of a refusal."""
        for d in range(size):
            for w in (0, 1):
                self.put(ox + d + w, oy + d, colour)
                self.put(ox + size - 1 - d + w, oy + d, colour)

    def save(self, path):
        with open(path, "wb") as f:
            f.write(bmp(self.width, self.height, self.pixels))


def shade(colour, step, steps):
    k = 0.55 + 0.45 * step / max(1, steps - 1)
    return tuple(int(c * k) for c in colour)


def whole(name, size, hot, colour, outdir, arm=10, question=False):
    img = Image(*size)
    img.crosshair(0, 0, hot[0], hot[1], arm, colour)
    if question:
        # In the top right corner, clear of the crosshair's arms.
        img.question_mark(size[0] - 5, 0, colour)
    img.save(os.path.join(outdir, name))


def strip(name, size, cell, columns, frames, hot, colour, outdir, shape="arrow", refused=None):
    """With `refused`, the last frame says no: its arrow in that colour with a bold X beside it."""
    img = Image(*size)
    for i in range(frames):
        ox, oy = (i % columns) * cell[0], (i // columns) * cell[1]
        c = shade(colour, i, frames)
        if refused and i == frames - 1:
            img.arrow(ox, oy, min(cell) - 2, refused)
            img.cross(ox + cell[0] - 10, oy + cell[1] - 10, 9, refused)
        elif shape == "arrow":
            img.arrow(ox, oy, min(cell) - 2, c)
        else:
            img.crosshair(ox, oy, hot[0], hot[1], 8, c)
    img.save(os.path.join(outdir, name))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    whole("selector.bmp", (31, 25), (15, 12), (0, 255, 0), out)
    pointer = Image(16, 16)
    pointer.arrow(0, 0, 16, (255, 255, 255))
    pointer.save(os.path.join(out, "pointer.bmp"))
    whole("cursor.bmp", (25, 27), (12, 13), (255, 255, 0), out)
    whole("cursorinvalid.bmp", (25, 27), (12, 13), (255, 0, 0), out)
    whole("artillary.bmp", (25, 27), (12, 13), (255, 128, 0), out)
    whole("rover_attack.bmp", (25, 27), (12, 13), (255, 64, 64), out)
    whole("rover_pickup.bmp", (31, 25), (15, 12), (0, 255, 255), out)
    # The help pick's cursors: over an object (white) and elsewhere (grey), marked as help.
    whole("c_help.bmp", (31, 25), (15, 12), (255, 255, 255), out, question=True)
    whole("c_helpgrey.bmp", (31, 25), (15, 12), (128, 128, 128), out, question=True)
    whole("hcursor.bmp", (19, 19), (9, 9), (255, 255, 255), out, arm=8)
    strip("c_repair.bmp", (40, 20), (20, 20), 2, 2, (0, 0), (255, 200, 0), out)
    # The placement's cursors: the building fits there (blue), or it is refused there (red, crossed).
    strip("c_build.bmp", (40, 20), (20, 20), 2, 2, (0, 0), (0, 200, 255), out, refused=(255, 40, 40))
    strip("c_modify.bmp", (40, 20), (20, 20), 2, 2, (0, 0), (200, 0, 255), out)
    strip("c_target.bmp", (44, 25), (22, 25), 2, 2, (10, 9), (255, 0, 0), out, shape="crosshair")
    strip("c_rover.bmp", (40, 20), (20, 20), 2, 2, (0, 0), (0, 255, 128), out)
    strip("c_waypoint.bmp", (44, 100), (22, 20), 2, 10, (0, 0), (255, 255, 128), out)
    strip("c_leader.bmp", (46, 22), (23, 22), 2, 2, (0, 0), (255, 128, 255), out)
    strip("c_defend.bmp", (23, 22), (23, 22), 1, 1, (0, 0), (128, 255, 255), out)


if __name__ == "__main__":
    main()
