"""Drawing helpers of the project's interface art: a canvas of RGB pixels, bevelled panels and
buttons in one green "field computer" style, and a small 5 by 7 block font of the project's own.
"""
from make_cursors import bmp

# The style's colours.
DEEP = (12, 28, 22)        # recesses, screens
BODY = (30, 58, 48)        # panel bodies
RAISED = (44, 84, 68)      # button bodies
LIGHT = (104, 176, 140)    # bevel highlights
SHADOW = (6, 14, 10)       # bevel shadows
TEXT = (168, 236, 196)     # labels
BRIGHT = (226, 255, 236)   # labels under the pointer
DIM = (84, 104, 94)        # disabled labels
AMBER = (232, 184, 64)     # accents and warnings
RED = (220, 64, 48)
BLACK = (0, 0, 0)

# The block font: each glyph five columns by seven rows, '#' set.
_GLYPHS = {
    "A": (".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "B": ("####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."),
    "C": (".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."),
    "D": ("####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."),
    "E": ("#####", "#....", "#....", "####.", "#....", "#....", "#####"),
    "F": ("#####", "#....", "#....", "####.", "#....", "#....", "#...."),
    "G": (".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"),
    "H": ("#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "I": (".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "J": ("..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."),
    "K": ("#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"),
    "L": ("#....", "#....", "#....", "#....", "#....", "#....", "#####"),
    "M": ("#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"),
    "N": ("#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"),
    "O": (".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "P": ("####.", "#...#", "#...#", "####.", "#....", "#....", "#...."),
    "Q": (".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"),
    "R": ("####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"),
    "S": (".####", "#....", "#....", ".###.", "....#", "....#", "####."),
    "T": ("#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."),
    "U": ("#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "V": ("#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."),
    "W": ("#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"),
    "X": ("#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"),
    "Y": ("#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."),
    "Z": ("#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"),
    "0": (".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."),
    "1": ("..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "2": (".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"),
    "3": ("####.", "....#", "....#", ".###.", "....#", "....#", "####."),
    "4": ("...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."),
    "5": ("#####", "#....", "####.", "....#", "....#", "#...#", ".###."),
    "6": (".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."),
    "7": ("#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."),
    "8": (".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."),
    "9": (".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."),
    " ": (".....",) * 7,
    ".": (".....", ".....", ".....", ".....", ".....", ".##..", ".##.."),
    ",": (".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."),
    ":": (".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."),
    "-": (".....", ".....", ".....", "#####", ".....", ".....", "....."),
    "+": (".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."),
    "/": ("....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."),
    "?": (".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."),
    "!": ("..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."),
    "$": ("..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."),
    "(": ("...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."),
    ")": (".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."),
    "<": ("...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."),
    ">": (".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."),
    "'": ("..#..", "..#..", ".#...", ".....", ".....", ".....", "....."),
}


def text_width(text):
    return max(0, 6 * len(text) - 1)


def mix(a, b, k):
    return tuple(int(round(x + (y - x) * k)) for x, y in zip(a, b))


def lighter(c, amount=40):
    return tuple(min(255, v + amount) for v in c)


def darker(c, amount=20):
    return tuple(max(0, v - amount) for v in c)


class Canvas:
    def __init__(self, width, height, fill=BLACK):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, c):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = c

    def fill(self, x, y, w, h, c):
        for yy in range(max(0, y), min(self.height, y + h)):
            row = self.pixels[yy]
            for xx in range(max(0, x), min(self.width, x + w)):
                row[xx] = c

    def frame(self, x, y, w, h, c):
        self.fill(x, y, w, 1, c)
        self.fill(x, y + h - 1, w, 1, c)
        self.fill(x, y, 1, h, c)
        self.fill(x + w - 1, y, 1, h, c)

    def gradient(self, x, y, w, h, top, bottom):
        for i in range(h):
            self.fill(x, y + i, w, 1, mix(top, bottom, i / max(1, h - 1)))

    def bevel(self, x, y, w, h, raised=True, light=LIGHT, shadow=SHADOW):
        a, b = (light, shadow) if raised else (shadow, light)
        self.fill(x, y, w, 1, a)
        self.fill(x, y, 1, h, a)
        self.fill(x, y + h - 1, w, 1, b)
        self.fill(x + w - 1, y, 1, h, b)

    def text(self, x, y, text, c):
        for i, ch in enumerate(text.upper()):
            glyph = _GLYPHS.get(ch, _GLYPHS["?"])
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "#":
                        self.put(x + 6 * i + gx, y + gy, c)

    def text_in(self, x, y, w, h, text, c, shadow=None):
        """The text centred in the rectangle (shortened to fit its width)."""
        while text and text_width(text) > w - 2:
            text = text[:-1]
        tx = x + (w - text_width(text)) // 2
        ty = y + (h - 7) // 2
        if shadow:
            self.text(tx + 1, ty + 1, text, shadow)
        self.text(tx, ty, text, c)

    def rivets(self, x, y, w, h, c=LIGHT):
        for px, py in ((x + 3, y + 3), (x + w - 4, y + 3), (x + 3, y + h - 4), (x + w - 4, y + h - 4)):
            self.put(px, py, c)
            self.put(px + 1, py + 1, SHADOW)

    def panel(self, x, y, w, h, title=None, body=BODY):
        """A framed panel: an outer dark line, a raised bevel, a body with faint scan lines and
        an optional title bar."""
        self.fill(x, y, w, h, body)
        for yy in range(y + 3, y + h - 3, 4):
            self.fill(x + 3, yy, w - 6, 1, darker(body, 6))
        self.frame(x, y, w, h, SHADOW)
        self.bevel(x + 1, y + 1, w - 2, h - 2)
        self.bevel(x + 3, y + 3, w - 6, h - 6, raised=False, light=lighter(body, 20), shadow=darker(body, 18))
        self.rivets(x + 1, y + 1, w - 2, h - 2)
        if title:
            self.gradient(x + 6, y + 6, w - 12, 13, RAISED, BODY)
            self.bevel(x + 6, y + 6, w - 12, 13)
            self.text(x + 11, y + 9, title, AMBER)

    def screen(self, x, y, w, h):
        """A recessed screen area."""
        self.fill(x, y, w, h, DEEP)
        self.bevel(x, y, w, h, raised=False)
        for yy in range(y + 2, y + h - 1, 3):
            self.fill(x + 1, yy, w - 2, 1, mix(DEEP, BODY, 0.25))

    def button(self, x, y, w, h, label, state, body=RAISED):
        """A button's picture in one of its looks: normal, hover, pressed, disabled, selected."""
        face = {"normal": body, "hover": lighter(body, 28), "pressed": darker(body, 18),
                "selected": mix(body, AMBER, 0.35), "disabled": mix(body, (60, 60, 60), 0.7)}[state]
        ink = {"normal": TEXT, "hover": BRIGHT, "pressed": TEXT, "selected": BRIGHT, "disabled": DIM}[state]
        self.fill(x, y, w, h, face)
        if h > 6:
            self.gradient(x + 1, y + 1, w - 2, max(1, h // 3), lighter(face, 14), face)
        self.frame(x, y, w, h, SHADOW)
        if w > 2 and h > 2:
            self.bevel(x + 1, y + 1, w - 2, h - 2, raised=state != "pressed",
                       light=lighter(face, 50) if state != "disabled" else lighter(face, 15))
        if label:
            dx = 1 if state == "pressed" else 0
            self.text_in(x + dx, y + dx, w, h, label, ink, shadow=SHADOW if state != "disabled" else None)

    def glyph(self, x, y, rows, c, scale=1):
        """A small picture given as rows of characters, '#' set."""
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "#":
                    self.fill(x + gx * scale, y + gy * scale, scale, scale, c)

    def save(self, path):
        with open(path, "wb") as f:
            f.write(bmp(self.width, self.height, self.pixels))
