#!/usr/bin/env python3
"""Draws the project's own interface art: every panel, window, dialog, button strip and icon the
client names, as 24-bit Windows bitmaps in the sizes, layouts, colour keys and button states the
client reads them with. The output is the same for the same sources.

make_interface_art.py OUTDIR
Writes OUTDIR/art/... (the names the client asks for below its program folder's art\\).
"""
import os
import sys

# The generator runs from the source tree: it leaves no compiled modules there.
sys.dont_write_bytecode = True

from interface_draw import (AMBER, BLACK, BODY, BRIGHT, DEEP, DIM, LIGHT, RAISED, RED, SHADOW, TEXT, Canvas,
                            darker, lighter, mix)

PICTURES = {}


def picture(name):
    def register(fn):
        PICTURES[name] = fn
        return fn
    return register


# The key colours of the pictures drawn colour-keyed (their transparent parts).
RECORD_KEY = (0x17, 0x25, 0x1C)
STAT_KEY = (0x12, 0x1B, 0x17)
TITLE_KEY = (0x03, 0x0B, 0x09)

STATES4 = ("normal", "hover", "pressed", "disabled")


def column_states(c, x, y, w, h, label, rows):
    """A button's looks stacked in one column: rows maps each look to its row."""
    for state, row in rows.items():
        c.button(x, y + row, w, h, label, state)


# ---------------------------------------------------------------------------------------------
# The game-play screen's panels.

MODE_BUTTONS = ((12, 0, 52, 29, "VIEW"), (91, 0, 68, 16, "CAMP"), (160, 0, 68, 16, "WORLD"),
                (230, 0, 68, 16, "ITEMS"), (301, 0, 68, 16, "MARKET"), (374, 0, 68, 16, "HELP"))


def mode_strip(tint):
    # Three bands of 33 rows: pressed, normal (also the panel's own background), hover.
    c = Canvas(448, 99)
    for band, state in ((0, "pressed"), (33, "normal"), (66, "hover")):
        c.gradient(0, band, 448, 33, mix(BODY, tint, 0.25), darker(BODY, 10))
        c.fill(0, band + 32, 448, 1, SHADOW)
        c.fill(0, band, 448, 1, LIGHT)
        for x, y, w, h, label in MODE_BUTTONS:
            c.button(x, band + y, w, h, label, state, body=mix(RAISED, tint, 0.3))
    return c


@picture("buttons.bmp")
def mode_buttons():
    return mode_strip((60, 160, 120))


@picture("nc_buttons.bmp")
def camp_mode_buttons():
    return mode_strip((200, 150, 60))


BUTTON_PANEL = ((0, "STORE"), (80, "JETTISON"), (160, "DEPLOY"), (240, "DISMANTLE"), (320, "PATROL"),
                (400, "DEFEND"), (480, "CENTER"), (560, "CONFIRM"), (640, "RETREAT"), (720, "RELOCATE"),
                (800, "BUILD"), (880, "STOW"), (960, "REPAIR"), (1040, "HOLD FIRE"), (1120, "TRADE"),
                (1200, "OPEN FIRE"))


@picture("bp_buttons.bmp")
def button_panel():
    # Blocks of 80 rows, one per command: normal, hover, pressed and disabled, 60 by 20 each.
    c = Canvas(60, 1280)
    for block, label in BUTTON_PANEL:
        column_states(c, 0, block, 60, 20, label, {"normal": 0, "hover": 20, "pressed": 40, "disabled": 60})
    return c


@picture("helpflash.bmp")
def help_flash():
    # The newbie help button: its normal look on top, its lit look below, 64 by 64 each.
    c = Canvas(64, 128)
    for y, face, ink in ((0, RAISED, AMBER), (64, lighter(RAISED, 40), BRIGHT)):
        c.fill(0, y, 64, 64, SHADOW)
        for r in range(30, 0, -1):
            col = mix(face, darker(face, 30), r / 30)
            for yy in range(-r, r + 1):
                half = int((r * r - yy * yy) ** 0.5)
                c.fill(32 - half, y + 32 + yy, 2 * half + 1, 1, col)
        c.glyph(20, y + 12, ("..####..", ".##..##.", ".....##.", "....##..", "...##...", "...##...",
                             "........", "...##..."), ink, scale=3)
    return c


@picture("pda_top.bmp")
def pda_top():
    # The control panel's strip under the 3D view, as wide as the screen; black is see-through.
    c = Canvas(640, 28)
    c.gradient(0, 2, 460, 26, RAISED, BODY)
    c.fill(0, 2, 460, 1, LIGHT)
    c.fill(0, 27, 460, 1, SHADOW)
    # A tab edge climbing at the right end.
    for i in range(12):
        c.fill(448 + i, 2 + i, 1, 26 - i, BODY)
    c.fill(0, 0, 180, 2, RAISED)
    c.fill(0, 0, 180, 1, LIGHT)
    for x in range(184, 440, 8):
        c.fill(x, 12, 4, 2, darker(BODY, 10))
    return c


LIST_TOGGLES = ((0, 18, "building"), (19, 20, "rover"), (40, 20, "weapon"), (61, 21, "armor"),
                (83, 21, "gear"), (105, 24, "modifier"), (130, 21, "jitter"))

ICONS = {
    "building": ("..####..", ".#....#.", "#......#", "#.####.#", "#.#..#.#", "#.#..#.#", "########"),
    "rover": ("........", "..####..", ".#....#.", "########", "#.#..#.#", ".#....#.", "........"),
    "weapon": ("........", "#######.", "########", "###.....", "##......", "##......", "........"),
    "armor": ("#.####.#", "########", ".######.", ".######.", ".######.", "..####..", "...##..."),
    "gear": ("..#..#..", ".######.", "##.##.##", ".##..##.", "##.##.##", ".######.", "..#..#.."),
    "modifier": ("...##...", "..####..", "...##...", "#..##..#", "########", "#..##..#", "...##..."),
    "jitter": ("...#....", "..###...", ".#####..", "...#....", "...#####", "...#...#", "...#####"),
}


@picture("pda_buttons.bmp")
def pda_buttons():
    # The seven list toggles, one column each: normal at row 0, the close look at 28, disabled at
    # 56 and pressed (list shown) at 84; each 28 rows high. Black is see-through.
    c = Canvas(151, 112)
    for x, w, icon in LIST_TOGGLES:
        for row, state in ((0, "normal"), (28, "hover"), (56, "disabled"), (84, "selected")):
            c.button(x, row, w, 28, None, state)
            ink = {"normal": TEXT, "hover": BRIGHT, "disabled": DIM, "selected": AMBER}[state]
            c.glyph(x + (w - 8) // 2, row + 6, ICONS[icon], ink)
            c.fill(x + 3, row + 20, w - 6, 2, ink if state == "selected" else darker(BODY, 5))
    return c


@picture("screen_bg.bmp")
def screen_background():
    # The playfield's backdrop, 640 by 360 and laid out as the screen is: the border around a
    # reduced 3D view is copied from its left part (0..447) at the same places, and the side panel
    # right of the narrowed view shows its right part (447..640).
    c = Canvas(640, 360)
    c.panel(0, 0, 447, 360)
    c.panel(447, 0, 193, 360)
    return c


@picture("hud_markers.bmp")
def hud_markers():
    # Marker groups at columns 0 (hostile), 54 (others and allies), 108 (own), 174 (own and
    # selected); in each group a building, a rover, an avatar and (own groups) a unit holding fire,
    # 11 by 16 each. Black is see-through.
    shapes = [
        ("###########", "#.........#", "#.........#", "#.........#", "#.........#", "#.........#", "###########"),
        (".....#.....", "....#.#....", "...#...#...", "..#.....#..", "...#...#...", "....#.#....", ".....#....."),
        ("....###....", "....###....", ".....#.....", "...#####...", ".....#.....", "....#.#....", "...#...#..."),
        ("#.........#", ".#.......#.", "..#.....#..", "...#...#...", "..#.....#..", ".#.......#.", "#.........#"),
    ]
    c = Canvas(240, 16)
    for base, colour, count in ((0, RED, 3), (54, (80, 160, 255), 3), (108, (60, 220, 90), 4),
                                (174, (200, 255, 200), 4)):
        for i in range(count):
            c.glyph(base + 11 * i, 4, shapes[i], colour)
            c.fill(base + 11 * i + 5, 12, 1, 4, colour)
    return c


@picture("pda_bottom.bmp")
def pda_bottom():
    # The comm panel under the screen, 640 by 120: the message screen, the input line and the
    # recipient lists' frame.
    c = Canvas(640, 120)
    c.panel(0, 0, 640, 120)
    c.screen(130, 19, 326, 72)
    c.screen(130, 91, 328, 16)
    c.screen(8, 28, 118, 84)
    c.screen(462, 24, 170, 88)
    return c


@picture("camp_list_hl.bmp")
def camp_list_header():
    # The comm panel's group header, pressed: the panel shows 113 by 10 of it from (4, 2).
    c = Canvas(121, 14)
    c.button(0, 0, 121, 14, None, "hover")
    return c


@picture("tele_alert.bmp")
def teleport_alert():
    # Two 31 by 20 buttons (Teleport Back at row 0, Alert MDN at row 20), normal, hover, pressed and
    # disabled side by side: Teleport Back is disabled until the teleport alert. Black is see-through.
    c = Canvas(124, 40)
    for row, label in ((0, "TELE"), (20, "MDN")):
        for i, state in enumerate(("normal", "hover", "pressed", "disabled")):
            c.button(31 * i, row, 31, 20, label, state, body=mix(RAISED, AMBER, 0.25) if row else RAISED)
    return c


@picture("hud_indicator.bmp")
def hud_indicator():
    # The HUD's enemy (row 0) and ally (row 18) switches, 17 by 18, normal, hover, pressed and
    # disabled side by side, as the comm panel's buttons read them.
    c = Canvas(68, 36)
    for row, colour in ((0, RED), (18, (80, 160, 255))):
        for i, state in enumerate(("normal", "hover", "pressed", "disabled")):
            c.button(17 * i, row, 17, 18, None, state)
            c.glyph(17 * i + 4, row + 5, (".....#.....", "....#.#....", "...#...#...", "....#.#....",
                                          ".....#....."), colour)
    return c


@picture("pda_input_hl.bmp")
def pda_input():
    c = Canvas(324, 12)
    c.screen(0, 0, 324, 12)
    return c


# ---------------------------------------------------------------------------------------------
# The PDA art shared by the object lists and panels.

def record(highlight):
    # The object record's parts on the key colour: a bullet (3, 2), the expand button's back
    # (14, 2), the icon tile's frame (36, 2), the compact mark (72, 2), the expand arrows
    # (1, 14) and (14, 14), and the bulk bar (1, 39).
    c = Canvas(80, 48, RECORD_KEY)
    edge = {"plain": LIGHT, "selected": AMBER, "hot": BRIGHT}[highlight]
    c.fill(3, 2, 9, 9, SHADOW)
    c.fill(4, 3, 7, 7, edge)
    c.fill(6, 5, 3, 3, RAISED)
    c.button(14, 2, 20, 9, None, "normal")
    c.frame(36, 2, 43, 35, edge)
    c.frame(37, 3, 41, 33, SHADOW)
    c.fill(72, 2, 7, 7, edge)
    c.glyph(1, 14, ("#######.", ".#####..", "..###...", "...#....", "........"), edge)
    c.glyph(14, 14, ("...#....", "..###...", ".#####..", "#######.", "........"), edge)
    c.gradient(1, 39, 80, 6, (60, 200, 110), (30, 110, 60))
    return c


@picture("pda_record.bmp")
def pda_record():
    return record("plain")


@picture("pda_record_sel.bmp")
def pda_record_selected():
    return record("selected")


@picture("pda_record_hi.bmp")
def pda_record_highlight():
    return record("hot")


@picture("pda_item.bmp")
def pda_item():
    c = Canvas(43, 35, RECORD_KEY)
    c.fill(1, 1, 41, 33, mix(BODY, AMBER, 0.2))
    return c


def slider_sheet(horizontal):
    # The scroll bar's parts in three looks (normal, hover, pressed) 9 apart: the first arrow
    # (8 long), the second arrow (8), the track's two caps (3 each) and the thumb's two caps
    # (3 each), along the bar.
    c = Canvas(28, 27) if horizontal else Canvas(27, 28)

    def cell(state, along, length, paint):
        for a in range(length):
            for b in range(9):
                colour = paint(a, b)
                if colour:
                    if horizontal:
                        c.put(along + a, 9 * state + b, colour)
                    else:
                        c.put(9 * state + b, along + a, colour)

    for state in range(3):
        face = (RAISED, lighter(RAISED, 30), darker(RAISED, 15))[state]
        ink = (TEXT, BRIGHT, AMBER)[state]

        def arrow(first):
            def paint(a, b):
                tip = a if first else 7 - a
                if b in (0, 8) or a in (0, 7):
                    return SHADOW
                return ink if abs(b - 4) <= tip // 2 and 1 < tip < 7 else face
            return paint

        cell(state, 0, 8, arrow(True))
        cell(state, 8, 8, arrow(False))
        cell(state, 16, 3, lambda a, b: SHADOW if b in (0, 8) or a == 0 else DEEP)
        cell(state, 19, 3, lambda a, b: SHADOW if b in (0, 8) or a == 2 else DEEP)
        cell(state, 22, 3, lambda a, b: LIGHT if a == 0 or b in (0, 8) else face)
        cell(state, 25, 3, lambda a, b: SHADOW if a == 2 or b in (0, 8) else face)
    return c


@picture("sliderart.bmp")
def slider():
    return slider_sheet(False)


@picture("hsliderart.bmp")
def horizontal_slider():
    return slider_sheet(True)


@picture("slider_back.bmp")
def slider_back():
    # The recess behind the scroll bar of the help and inventory pages, as tall as the 3D view:
    # dark, shaded down its left inside, with a ridge two rows high across it every eight rows;
    # the bar draws its own edges, arrows and thumb over it.
    c = Canvas(9, 360, DEEP)
    c.fill(0, 0, 1, 360, SHADOW)
    c.fill(8, 0, 1, 360, SHADOW)
    c.fill(1, 0, 1, 360, darker(DEEP, 6))
    for y in range(4, 360, 8):
        c.fill(2, y, 6, 2, BODY)
    return c


@picture("option_buttons.bmp")
def option_buttons():
    # The options pages' radio bodies (x 0, 90 wide) and check boxes (x 92, 20 wide), 17 rows
    # each: chosen at row 1, under the pointer at 19, plain at 37. The label is drawn over them.
    c = Canvas(112, 55, BODY)
    for row, state in ((1, "selected"), (19, "hover"), (37, "normal")):
        c.button(0, row, 90, 17, None, state)
        c.fill(92, row, 20, 17, SHADOW)
        c.screen(93, row + 1, 18, 15)
        if state == "selected":
            c.glyph(96, row + 4, ("...........#", "..........##", ".........##.", "#.......##..", "##.....##...",
                                  ".##...##....", "..##.##.....", "...###......", "....#......."), AMBER)
        elif state == "hover":
            c.frame(94, row + 2, 16, 13, LIGHT)
    return c


@picture("icons\\small_jitter.bmp")
def small_jitter():
    c = Canvas(16, 14)
    c.fill(0, 0, 16, 14, DEEP)
    c.glyph(4, 3, ICONS["jitter"], AMBER)
    return c


@picture("icons\\number_box.bmp")
def number_box():
    c = Canvas(24, 12)
    c.screen(0, 0, 24, 12)
    return c


CORPORATION_COLOURS = ((0x2E, 0x9C, 0x00), (0xE6, 0xB7, 0x11), (0x9D, 0x0F, 0x0F), (0x2D, 0x6B, 0x85))


@picture("icons\\corp_bg.bmp")
def corporation_tiles():
    # The icon tile's background per corporation (rows 0, 35, 70, 105), plain on the left and
    # highlighted at x 43; the key colour outside the tile.
    c = Canvas(86, 140, RECORD_KEY)
    for i, colour in enumerate(CORPORATION_COLOURS):
        for j, k in ((0, 0.25), (43, 0.45)):
            c.gradient(j + 1, 35 * i + 1, 41, 33, mix(DEEP, colour, k), mix(DEEP, colour, k / 2))
    return c


@picture("icons\\sound.bmp")
def sound_icon():
    # The mute box: a speaker in the left 7 columns, its waves in the rest.
    c = Canvas(13, 10, DEEP)
    c.glyph(0, 1, ("...#...", "..##...", "####...", "####...", "####...", "..##...", "...#..."), TEXT)
    c.glyph(7, 0, (".#....", "..#.#.", "#..#.#", "#..#.#", "#..#.#", "..#.#.", ".#...."), TEXT)
    return c


@picture("icons\\s_transium.bmp")
def transium_units():
    # Transium units, 11 by 11 cells 12 apart: four partial (x 0 .. 36) and the full one (x 48).
    c = Canvas(60, 11)
    for i in range(5):
        fill = (i + 1) / 5
        x = 12 * i
        c.fill(x + 1, 1, 9, 9, SHADOW)
        for y in range(9):
            if 8 - y < fill * 9:
                c.fill(x + 2, 1 + y, 7, 1, mix((40, 220, 170), (20, 140, 110), y / 8))
        c.frame(x, 0, 11, 11, LIGHT)
    return c


STAT_ICONS = {
    "s_accuracy": ("..###..", ".#...#.", "#..#..#", "#.###.#", "#..#..#", ".#...#.", "..###.."),
    "s_buildcost": (".#####.", "#.....#", "#.###.#", "#.#...#", "#.###.#", "#.....#", ".#####."),
    "s_bulk": ("#######", "#.....#", "#######", "#.....#", "#######", "#.....#", "#######"),
    "s_capacity": ("#.....#", "#.....#", "#.###.#", "#.###.#", "#.###.#", "#.....#", "#######"),
    "s_damage": ("#..#..#", ".#.#.#.", "..###..", "#######", "..###..", ".#.#.#.", "#..#..#"),
    "s_firmpoints": ("...#...", "..###..", ".#.#.#.", "#######", ".#.#.#.", "..###..", "...#..."),
    "s_hitpoints": (".##.##.", "#######", "#######", ".#####.", "..###..", "...#...", "......."),
    "s_knockback": ("#...#..", ".#...#.", "..#...#", ".#...#.", "#...#..", ".......", "......."),
    "s_rateoffire": ("#.#.#..", "#.#.#..", "#.#.#..", "#######", "#.#.#..", "#.#.#..", "#.#.#.."),
    "s_move": ("...#...", "....#..", "#######", "....#..", "...#...", ".......", "......."),
    "s_range": ("#.....#", "##...##", "#.#.#.#", "#..#..#", "#.#.#.#", "##...##", "#.....#"),
    "s_trans_use": ("..###..", ".#...#.", ".#.#.#.", ".#...#.", ".#.#.#.", ".#...#.", "..###.."),
    "s_trans_drag": ("..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."),
    "s_veteran_gold": ("#.....#", ".#...#.", "..#.#..", "#..#..#", ".#...#.", "..#.#..", "...#..."),
    "s_veteran_silver": ("#.....#", ".#...#.", "..#.#..", "...#...", ".......", ".......", "......."),
    "s_veteran_bronze": ("...#...", "..#.#..", ".#...#.", "#.....#", ".......", ".......", "......."),
    "s_attack_class": ("#.....#", ".#...#.", "..#.#..", "...#...", "..#.#..", ".#...#.", "#.....#"),
    "s_balist": ("......#", ".....#.", "....#..", "...#...", "..#....", ".##....", "###...."),
    "s_beam": ("#......", ".#.....", "..#....", "...#...", "....#..", ".....#.", "......#"),
    "s_flame": ("...#...", "..##...", "..###..", ".####..", ".#####.", "#######", ".#####."),
    "s_vs": ("#...#..", "#...#..", ".#.#...", "..#.###", "....#..", "....###", "......#"),
}
STAT_COLOURS = {"s_veteran_gold": (240, 200, 60), "s_veteran_silver": (200, 210, 220),
                "s_veteran_bronze": (200, 130, 70), "s_damage": (240, 110, 80), "s_flame": (250, 140, 40)}


def register_stat_icons():
    for name, rows in STAT_ICONS.items():
        def draw(rows=rows, colour=STAT_COLOURS.get(name, TEXT)):
            # 11 by 11 on the statistic icons' key colour.
            c = Canvas(11, 11, STAT_KEY)
            c.glyph(2, 2, rows, colour)
            return c
        PICTURES["icons\\" + name + ".bmp"] = draw


register_stat_icons()


def item_icon(rows, colour):
    c = Canvas(16, 16)
    c.glyph(4, 4, rows, colour)
    return c


@picture("icons\\small_wpn.bmp")
def small_weapon():
    return item_icon(ICONS["weapon"], (240, 140, 80))


@picture("icons\\small_mod.bmp")
def small_modifier():
    return item_icon(ICONS["modifier"], (120, 200, 255))


@picture("icons\\small_arm.bmp")
def small_armor():
    return item_icon(ICONS["armor"], (200, 200, 120))


# The objects' own icons, named by their prototypes' "ui_icon" (the prototype's name in lower case,
# its words run together): 45 by 34, the size of an item slot, black see-through. Each is a 14 by 10 silhouette drawn at
# three times its size, shaded from its light top to its dark foot; the ghosted form (an item
# offered in a trade) is the same silhouette in grey.
# A factory: a chimney and a sawtooth roof over its doors.
FACTORY = ("#.............", "#.............", "#...#...#...#.", "#..##..##..##.", "#.###.###.###.",
           "##############", "##############", "##..##..##..##", "##..##..##..##", "##############")

OBJECT_ICONS = {
    "blaster": (((60, 200, 255), (20, 80, 160)),
                ("..............", ".############.", "##############", "#########.##..", "####..........",
                 "####.#........", "###..#........", "###...........", "###...........", "..............")),
    "armor": (((220, 220, 140), (110, 100, 40)),
              (".####....####.", "##############", "##############", ".############.", ".############.",
               "..##########..", "..##########..", "...########...", "....######....", "......##......")),
    "gear": (((230, 170, 80), (120, 70, 20)),
             (".....####.....", "..##.####.##..", "..##########..", "...###..###...", ".####....####.",
              ".####....####.", "...###..###...", "..##########..", "..##.####.##..", ".....####.....")),
    "modifier": (((150, 120, 255), (60, 30, 150)),
                 ("...#..#..#....", "..##########..", "#.#........#.#", "###.######.###", "..#.#....#.#..",
                  "..#.#....#.#..", "###.######.###", "#.#........#.#", "..##########..", "....#..#..#...")),
    "siphon": (((90, 240, 190), (20, 120, 90)),
               ("##############", ".############.", "..##########..", "...########...", ".....####.....",
                ".....####.....", "......##......", "......##......", "......##......", "......#.......")),
    "transium": (((120, 255, 220), (20, 150, 130)),
                 ("......##......", ".....####.....", "....######....", "...########...", "..##########..",
                  "..##########..", "...########...", "....######....", ".....####.....", "......##......")),
    "kit": (((200, 200, 210), (90, 90, 110)),
            ("..##########..", ".#..........#.", "##############", "#............#", "#....####....#",
             "#....#..#....#", "#....####....#", "#............#", "#............#", "##############")),
    # The buildings; the three factories share one outline and differ in colour.
    "nervecenter": (((120, 230, 255), (30, 90, 160)),
                    ("......##......", "......##......", "....######....", "..##########..", ".############.",
                     "##############", "##.##.##.##.##", "##############", "##############", ".############.")),
    "armorfactory": (((220, 220, 140), (110, 100, 40)), FACTORY),
    "gearfactory": (((230, 170, 80), (120, 70, 20)), FACTORY),
    "weaponplant": (((60, 200, 255), (20, 80, 160)), FACTORY),
    "researchfacility": (((190, 150, 255), (80, 50, 160)),
                         ("..........#...", ".........###..", "....####..#...", "..########.#..", ".##########...",
                          "##############", "##############", "##.##.##.##.##", "##############", "##############")),
    "roveryard": (((120, 220, 120), (40, 100, 40)),
                  ("..##########..", ".############.", "##############", "###........###", "###........###",
                   "###.######.###", "###.#....#.###", "###.######.###", "###........###", "##############")),
    "warehouse": (((210, 170, 120), (110, 80, 40)),
                  ("..............", "##############", "##..........##", "#.#........#.#", "#..#......#..#",
                   "#...#....#...#", "#..#......#..#", "#.#........#.#", "##..........##", "##############")),
    "transiumwell": (((120, 255, 220), (20, 150, 130)),
                     ("......##......", ".....####.....", ".....#..#.....", "....#.##.#....", "....##..##....",
                      "...#.####.#...", "...##....##...", "..#.######.#..", "..##......##..", "##############")),
    "transiumsilo": (((120, 255, 220), (20, 150, 130)),
                     ("....######....", "...########...", "...########...", "...########...", "...##....##...",
                      "...########...", "...########...", "...##....##...", "...########...", "..##########..")),
    "turret": (((200, 200, 200), (90, 90, 100)),
               ("..............", "..........####", "......########", "....######....", "...########...",
                "...########...", "....######....", "....######....", "...########...", "..##########..")),
    "wall": (((200, 180, 160), (100, 80, 70)),
             ("..............", "..............", "##############", "###.####.#####", "##############",
              "#####.####.###", "##############", "###.####.#####", "##############", "##############")),
    "teleportmatrix": (((150, 200, 255), (50, 80, 200)),
                       ("....######....", "..##......##..", ".#....##....#.", "#....####....#", "#.....##.....#",
                        "#.....##.....#", "#.....##.....#", ".#....##....#.", "..##..##..##..", "##############")),
    "tripmine": (((255, 120, 100), (140, 40, 30)),
                 ("..............", "..............", "..............", "......##......", "..#...##...#..",
                  "...#..##..#...", "....######....", "..##########..", ".############.", "..............")),
    "chaosturret": (((255, 140, 230), (130, 40, 120)),
                    ("#.....##.....#", ".#....##....#.", "..#.######.#..", "...########...", "##.########.##",
                     "...########...", "..#.######.#..", "....######....", "...########...", "..##########..")),
    "spottertower": (((230, 230, 150), (120, 110, 60)),
                     ("...########...", "...#......#...", "...########...", ".....####.....", ".....#..#.....",
                      ".....####.....", ".....#..#.....", "....######....", "....#....#....", "..##########..")),
    # The avatar, the region's edge markers and its crystals.
    "avatar": (((255, 210, 160), (120, 80, 60)),
               (".....####.....", ".....####.....", "......##......", "...########...", "..#.######.#..",
                "..#.######.#..", "....######....", "....##..##....", "....##..##....", "...###..###...")),
    "marker": (((255, 200, 80), (150, 90, 20)),
               ("......##......", ".....####.....", "......##......", "......##......", ".....####.....",
                ".....####.....", "....######....", "....######....", "...########...", "..##########..")),
    "crystal": (((170, 255, 240), (40, 160, 170)),
                ("......#.......", ".....###....#.", ".#...###...##.", ".##..###..###.", ".##.#####.###.",
                 "..#.#####.##..", "..##########..", "...########...", "..##########..", "..............")),
    "rover": (((120, 220, 120), (40, 100, 40)),
              ("..............", ".....####.....", "....#....#....", ".############.", "##############",
               "##############", ".##.......##..", "#..#.....#..#.", "#..#.....#..#.", ".##.......##..")),
}


def object_icon(rows, top, bottom):
    c = Canvas(45, 34)
    for gy, row in enumerate(rows):
        for gx, bit in enumerate(row):
            if bit == "#":
                c.fill(1 + 3 * gx, 2 + 3 * gy, 3, 3, mix(top, bottom, gy / (len(rows) - 1)))
    return c


def register_object_icons():
    for name, ((top, bottom), rows) in OBJECT_ICONS.items():
        PICTURES["icons\\%s.bmp" % name] = lambda rows=rows, top=top, bottom=bottom: object_icon(rows, top, bottom)
        PICTURES["icons\\ghosted\\%s.bmp" % name] = lambda rows=rows: object_icon(rows, (150, 150, 150),
                                                                                    (70, 70, 70))


register_object_icons()

CATEGORIES = {"catarmor": "armor", "catbuild": "building", "catgear": "gear", "catrover": "rover",
              "catmodif": "modifier", "catweapn": "weapon", "cathover": "jitter"}


def register_categories():
    for name, icon in CATEGORIES.items():
        def draw(icon=icon):
            # 16 by 16, no colour key: the slot's empty look for the category.
            c = Canvas(16, 16, DEEP)
            c.frame(0, 0, 16, 16, darker(RAISED, 5))
            c.glyph(4, 4, ICONS[icon], mix(DEEP, TEXT, 0.45))
            return c
        PICTURES["icons\\" + name + ".bmp"] = draw


register_categories()

CORPORATIONS = {"v": (0x7D, 0x00, 0xFA), "ex": (0x9D, 0x0F, 0x0F), "tc": (0xE6, 0xB7, 0x11),
                "bf": (0x2E, 0x9C, 0x00), "if": (0x2D, 0x6B, 0x85), "ca": (0x7D, 0x00, 0xFA),
                "unr": (0xC8, 0x00, 0xC8)}
CORPORATION_MARKS = {
    "v": ("#...#", "#...#", ".#.#.", ".#.#.", "..#.."),
    "ex": ("#...#", ".#.#.", "..#..", ".#.#.", "#...#"),
    "tc": ("#####", "..#..", "..#..", "..#..", "..#.."),
    "bf": ("####.", "#...#", "####.", "#...#", "####."),
    "if": ("#####", "..#..", "..#..", "..#..", "#####"),
    "ca": (".###.", "#....", "#....", "#....", ".###."),
    "unr": ("#...#", "#...#", "#...#", "#...#", ".###."),
}


def register_corporation_icons():
    # Small marks (9 by 9, the world map's camp cells) and large ones (22 by 22); "_c" a special
    # camp's (an amber ring), "_g" a locked camp's (greyed). Black is see-through.
    for code, colour in CORPORATIONS.items():
        for size, scale in (("small", 1), ("large", 3)):
            for variant in ("", "_c", "_g"):
                def draw(code=code, colour=colour, size=size, scale=scale, variant=variant):
                    side = 9 if scale == 1 else 22
                    c = Canvas(side, side)
                    body = mix(colour, (90, 90, 90), 0.7) if variant == "_g" else colour
                    c.fill(0, 0, side, side, SHADOW)
                    c.fill(1, 1, side - 2, side - 2, body)
                    c.frame(0, 0, side, side, AMBER if variant == "_c" else darker(body, 60))
                    c.glyph((side - 5 * scale) // 2, (side - 5 * scale) // 2, CORPORATION_MARKS[code],
                            lighter(body, 110), scale=scale)
                    return c
                PICTURES["icons\\%s_%s_icon%s.bmp" % (size, code, variant)] = draw


register_corporation_icons()


@picture("icons\\world.bmp")
def world_icon():
    c = Canvas(16, 16)
    c.glyph(1, 1, ("....######....", "..##..#...##..", ".#....#.....#.", "#.....#......#", "##############",
                   "#.....#......#", ".#....#.....#.", "..##..#...##..", "....######...."), (90, 170, 230))
    return c


@picture("icons\\quadrant.bmp")
def quadrant_icon():
    c = Canvas(16, 16)
    c.frame(1, 1, 14, 14, TEXT)
    c.fill(8, 1, 1, 14, TEXT)
    c.fill(1, 8, 14, 1, TEXT)
    return c


@picture("icons\\sector.bmp")
def sector_icon():
    c = Canvas(16, 16)
    for i in range(1, 16, 3):
        c.fill(i, 1, 1, 14, TEXT)
        c.fill(1, i, 14, 1, TEXT)
    return c


# ---------------------------------------------------------------------------------------------
# The object managers (building and jitter lists).

@picture("pda_rt.bmp")
def pda_right():
    # 190 by 340: the lists' window (its bottom 35 rows from row 305) and the world map's side
    # panel. The dark box runs on 16 rows into the bottom strip: a window's list reaches 21 rows
    # above its bottom edge, and the box holds it with a margin of 2, as at its top.
    c = Canvas(190, 340)
    c.panel(0, 0, 190, 340)
    c.screen(10, 41, 170, 280)
    c.fill(4, 321, 182, 1, SHADOW)
    c.fill(4, 322, 182, 1, LIGHT)
    return c


@picture("pda_command.bmp")
def pda_command():
    # The lists' menu header: its normal look on top, pressed (while its menu is open) below.
    c = Canvas(53, 28)
    c.button(0, 0, 53, 14, "ORDERS", "normal")
    c.button(0, 14, 53, 14, "ORDERS", "pressed")
    return c


# The object lists' titles, one a row of 12 in the order of the control panel's lists.
TITLES = ("BUILDINGS", "ROVERS", "WEAPONS", "ARMOR", "GEAR", "MODIFIERS", "JITTERS", "ITEMS")


@picture("pda_title.bmp")
def pda_title():
    # One title per 12 rows, on the key colour 0x030B09.
    c = Canvas(56, 12 * len(TITLES), TITLE_KEY)
    for i, title in enumerate(TITLES):
        c.text_in(0, 12 * i, 56, 12, title, AMBER)
    return c


@picture("pda_filter.bmp")
def pda_filter():
    # The building filters: columns at x 0, 19, 40, 64 and 90; pressed at row 0, hover 16,
    # normal 32, disabled 48. Black is see-through.
    c = Canvas(114, 64)
    filters = ((0, 19, "building"), (19, 21, "gear"), (40, 24, "weapon"), (64, 26, "armor"), (90, 24, "modifier"))
    for x, w, icon in filters:
        for row, state in ((0, "pressed"), (16, "hover"), (32, "normal"), (48, "disabled")):
            c.button(x, row, w, 16, None, state)
            c.glyph(x + (w - 8) // 2, row + 4, ICONS[icon][:7], {"disabled": DIM, "hover": BRIGHT}.get(state, TEXT))
    return c


# ---------------------------------------------------------------------------------------------
# The options window.

@picture("optionsmain.bmp")
def options_main():
    c = Canvas(140, 111)
    c.panel(0, 0, 140, 111)
    c.text_in(0, 4, 140, 10, "OPTIONS", AMBER)
    return c


@picture("optionsframe.bmp")
def options_frame():
    c = Canvas(411, 314)
    c.panel(0, 0, 411, 314)
    c.screen(14, 46, 383, 232)
    return c


@picture("options_exitframe.bmp")
def options_exit_frame():
    c = Canvas(200, 143)
    c.panel(0, 0, 200, 143)
    c.screen(14, 14, 172, 92)
    return c


@picture("options_buttons.bmp")
def options_buttons():
    # The options pages' buttons at the places the pages take them from (normal, hover,
    # selected and pressed looks), on the page body colour.
    c = Canvas(350, 137, BODY)
    for x, rows, label in ((1, (2, 24, 47), "VIDEO"), (76, (3, 24, 46), "AUDIO"), (151, (2, 24, 46), "CONTROLS")):
        for y, state in zip(rows, ("normal", "hover", "selected")):
            c.button(x, y, 75, 21, label, state)
    for y, state in zip((72, 94, 115), ("normal", "hover", "pressed")):
        c.button(1, y, 35, 21, "HELP", state)
    for y, state in zip((69, 92, 115), ("normal", "hover", "pressed")):
        c.button(159, y, 40, 21, "RESET", state)
        c.button(200, y, 40, 21, "CANCEL", state)
        c.button(282, y, 41, 21, "EXIT", state)
    for y, state in zip((46, 69, 92), ("normal", "hover", "pressed")):
        c.button(240, y, 41, 22, "OK", state)
    for x, state in ((227, "normal"), (268, "hover"), (308, "pressed")):
        c.button(x, 2, 40, 21, "CLOSE", state)
    return c


# ---------------------------------------------------------------------------------------------
# The world map.

@picture("zoom_tool.bmp")
def zoom_tool():
    # Zoom in (x 0) and out (x 24), 24 by 23: normal, hover, pressed, disabled rows.
    c = Canvas(48, 92)
    for x, sign in ((0, "+"), (24, "-")):
        column_states(c, x, 0, 24, 23, sign, {"normal": 0, "hover": 23, "pressed": 46, "disabled": 69})
    return c


def wide_button(width, columns):
    # Buttons 23 high: normal at row 0, pressed at 23, hover at 46.
    c = Canvas(width, 69)
    for x, w, label in columns:
        column_states(c, x, 0, w, 23, label, {"normal": 0, "pressed": 23, "hover": 46})
    return c


@picture("teleport.bmp")
def teleport_buttons():
    return wide_button(128, ((0, 63, "CAMP DATA"), (65, 63, "TELEPORT")))


@picture("teleport_info.bmp")
def teleport_info():
    return wide_button(97, ((0, 97, "TELEPORT INFO"),))


@picture("stake_claim.bmp")
def stake_claim():
    return wide_button(96, ((0, 96, "STAKE CLAIM"),))


@picture("view_header.bmp")
def view_header():
    # The level titles, 108 by 12 each, one row a level: the globe shows a quadrant, the map its
    # sectors, then a sector's camps.
    c = Canvas(108, 36)
    for i, title in enumerate(("QUADRANT", "SECTOR", "CAMP")):
        c.gradient(0, 12 * i, 108, 12, RAISED, BODY)
        c.text_in(0, 12 * i, 108, 12, title, AMBER)
    return c


@picture("teleport_group.bmp")
def teleport_group():
    c = Canvas(156, 32)
    c.gradient(0, 0, 156, 16, RAISED, BODY)
    c.bevel(0, 0, 156, 16)
    c.text_in(0, 0, 156, 16, "DESTINATIONS", TEXT)
    c.gradient(0, 16, 156, 16, BODY, RAISED)
    c.bevel(0, 16, 156, 16)
    return c


@picture("data_info.bmp")
def data_info():
    c = Canvas(156, 24)
    for i, title in enumerate(("TELEPORT DATA", "CAMP DATA")):
        c.gradient(0, 12 * i, 156, 12, RAISED, BODY)
        c.text_in(0, 12 * i, 156, 12, title, AMBER)
    return c


def entry_box(width):
    """An entry box's two looks, 14 high each: plain at row 0, focused (framed in light) at row 14."""
    c = Canvas(width, 28)
    c.screen(0, 0, width, 14)
    c.screen(0, 14, width, 14)
    c.frame(0, 14, width, 14, LIGHT)
    return c


@picture("world_input.bmp")
def world_input():
    # The world map's entry boxes.
    return entry_box(90)


@picture("comm_buttons.bmp")
def comm_buttons():
    c = Canvas(90, 60)
    column_states(c, 0, 0, 90, 20, "SEND", {"normal": 0, "hover": 20, "pressed": 40})
    return c


@picture("add_delete.BMP")
def add_delete():
    # Add (x 0, 80 wide) and remove (x 80, 81 wide), 14 high: normal, hover, pressed rows.
    c = Canvas(161, 42)
    for x, w, label in ((0, 80, "ADD MARK"), (80, 81, "REMOVE")):
        column_states(c, x, 0, w, 14, label, {"normal": 0, "hover": 14, "pressed": 28})
    return c


def terrain(seed, scale):
    # A map background tile: rolling ground in greens and browns.
    c = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            v = ((x * 7 + y * 13 + seed) % 17 + ((x // scale + y // scale * 3) % 5) * 6)
            c.put(x, y, mix((34, 62, 40), (86, 96, 56), v / 41))
    return c


@picture("wv_terrain1.bmp")
def terrain_level1():
    return terrain(3, 8)


@picture("wv_terrain2.bmp")
def terrain_level2():
    return terrain(11, 4)


def ruler(horizontal, step):
    c = Canvas(640, 30) if horizontal else Canvas(30, 330)
    c.fill(0, 0, c.width, c.height, DEEP)
    length = c.width if horizontal else c.height
    for a in range(0, length, step):
        for b in range(0, 8 if a % (step * 5) else 14):
            if horizontal:
                c.put(a, b, TEXT)
            else:
                c.put(b, a, TEXT)
    c.bevel(0, 0, c.width, c.height, raised=False)
    return c


@picture("ruler_hz.bmp")
def ruler_horizontal():
    return ruler(True, 10)


@picture("ruler_vt.bmp")
def ruler_vertical():
    return ruler(False, 10)


@picture("ruler_hz2.bmp")
def ruler_horizontal_level1():
    return ruler(True, 5)


@picture("ruler_vt2.bmp")
def ruler_vertical_level1():
    return ruler(False, 5)


@picture("locked.bmp")
def locked():
    # Closed ground: hatching, from x 0 or x 1 so that neighbouring cells join.
    c = Canvas(64, 64, (40, 30, 30))
    for y in range(64):
        for x in range(64):
            if (x + y) % 6 < 2:
                c.put(x, y, (90, 50, 40))
    return c


# ---------------------------------------------------------------------------------------------
# Teleporting.

@picture("teleportcover.bmp")
def teleport_cover():
    c = Canvas(640, 360, DEEP)
    for y in range(0, 360, 2):
        c.fill(0, y, 640, 1, mix(DEEP, BODY, 0.5))
    c.panel(20, 100, 600, 80, title="TELEPORTING")
    c.screen(34, 126, 226, 20)
    return c


@picture("teleport_status.bmp")
def teleport_status():
    # The status bar's frames, 220 by 14 each; black is see-through.
    c = Canvas(220, 224)
    for f in range(16):
        c.fill(0, 14 * f, 220, 14, BLACK)
        for i in range(0, 220, 11):
            if ((i // 11) + f) % 4 == 0:
                c.fill(i + 1, 14 * f + 3, 9, 8, (60, 220, 150))
    return c


@picture("visitor_cursor.bmp")
def visitor_cursor():
    # A pulsing ring in 20 frames of 48 by 32; black is see-through.
    c = Canvas(48, 640)
    for f in range(20):
        r = 4 + (f % 10)
        colour = mix((60, 220, 150), BRIGHT, (f % 10) / 9)
        for a in range(64):
            import math
            x = 24 + int(round(r * math.cos(a * math.pi / 32)))
            y = 16 + int(round(r * 0.6 * math.sin(a * math.pi / 32)))
            c.put(x, 32 * f + y, colour)
        c.fill(23, 32 * f + 15, 3, 3, colour)
    return c


# ---------------------------------------------------------------------------------------------
# Dialogs.

def dialog(width, height, title, labels=(), screens=()):
    """A dialog's background: the panel, its labels (x, y, text) and its recessed fields and lists
    (x, y, width, height) under the controls the dialog places there."""
    c = Canvas(width, height)
    c.panel(0, 0, width, height, title=title)
    for x, y, text in labels:
        c.text(x, y, text, AMBER)
    for x, y, w, h in screens:
        c.screen(x, y, w, h)
    return c


DIALOGS = {
    # The MDN window: the search field and the MDN list on the left, the new MDN's name below
    # them, the member list on the right and the status line, two lines of the interface font,
    # along the bottom.
    "comm_bg.bmp": (375, 236, None, ((22, 24, "SEARCH MDN"), (22, 160, "NEW MDN NAME")),
                    ((20, 52, 110, 74), (247, 34, 110, 151), (55, 200, 302, 32))),
    # The buddy list editor: the search field and its results on the left, the buddies on the
    # right, the status line along the bottom.
    "shout_bg.bmp": (309, 235, None, ((21, 24, "FIND PLAYER"), (192, 22, "BUDDIES")),
                     ((19, 52, 112, 134), (190, 32, 112, 164), (56, 206, 218, 21))),
    # The camp profile: the camp's name, its quote and the player's signature, each under its
    # label, and the status line, two lines of the interface font.
    "campedit.bmp": (318, 243, None, ((23, 43, "CAMP NAME"), (23, 83, "CAMP QUOTE"), (23, 127, "SIGNATURE")),
                     ((24, 169, 154, 32),)),
    # The promotion: the member's name and the cost.
    "promote1.bmp": (318, 243, "PROMOTION", ((73, 34, "MEMBER"), (65, 85, "COST $V")),
                     ((71, 43, 103, 26), (63, 94, 78, 27))),
}


def register_dialogs():
    for name, layout in DIALOGS.items():
        PICTURES[name] = lambda layout=layout: dialog(*layout)


register_dialogs()


NEWBIE_TEXT = {
    "newbie1.bmp": ("YOU ARE ABOUT TO LEAVE", "THE PROTECTED AREA.", "", "OTHER PLAYERS MAY", "ATTACK YOU THERE.",
                    "", "TELEPORT ANYWAY?"),
    "newbie2.bmp": ("BUILDINGS PLACED HERE", "CAN BE ATTACKED BY", "OTHER PLAYERS.", "", "BUILD ANYWAY?"),
}


def register_newbie_warnings():
    for name, lines in NEWBIE_TEXT.items():
        def draw(lines=lines):
            c = dialog(318, 243, "WARNING")
            c.screen(20, 30, 278, 130)
            for i, line in enumerate(lines):
                c.text_in(20, 40 + 14 * i, 278, 10, line, TEXT)
            return c
        PICTURES[name] = draw


register_newbie_warnings()


@picture("comm_input.bmp")
def comm_input():
    # The comm dialogs' short fields (search texts, names).
    return entry_box(160)


@picture("camp_input.bmp")
def camp_input():
    # The camp profile's long fields (the quote, the signature).
    return entry_box(290)


@picture("homeregion.bmp")
def home_region():
    # The camp profile's home button, 60 by 38: normal, hover and pressed rows. Black is see-through.
    c = Canvas(60, 114)
    column_states(c, 0, 0, 60, 38, "HOME", {"normal": 0, "hover": 38, "pressed": 76})
    return c


@picture("dialog_buttons.bmp")
def dialog_buttons():
    # The buddy editor's buttons: remove (0, 0 .. 66), add (0, 88 .. 154), search (38, 88 .. 154),
    # 38 by 22, and close (75, 110 .. 156), 42 by 22. Black is see-through.
    c = Canvas(117, 178)
    column_states(c, 0, 0, 38, 22, "DEL", {"disabled": 0, "normal": 22, "pressed": 44, "hover": 66})
    column_states(c, 0, 88, 38, 22, "ADD", {"disabled": 0, "normal": 22, "pressed": 44, "hover": 66})
    column_states(c, 38, 88, 38, 22, "FIND", {"disabled": 0, "normal": 22, "hover": 44, "pressed": 66})
    column_states(c, 75, 110, 42, 22, "CLOSE", {"normal": 0, "hover": 23, "pressed": 46})
    return c


@picture("mdnButtons.bmp")
def mdn_buttons():
    # Columns 0, 38 and 76 of 38 by 22 buttons in blocks from rows 0, 88 and 176: the command
    # buttons' looks stacked from the block's top as disabled, normal, hover and pressed; the
    # close button's (76, 176) as normal, hover and pressed. The search button at column 38 from
    # row 186.
    c = Canvas(114, 264)
    commands = {(0, 0): "PROMO", (0, 88): "EJECT", (0, 176): "NEW", (38, 0): "JOIN", (38, 88): "LEAVE",
                (76, 0): "OK", (76, 88): "NO"}
    for (x, y), label in commands.items():
        column_states(c, x, y, 38, 22, label, {"disabled": 0, "normal": 22, "hover": 44, "pressed": 66})
    column_states(c, 76, 176, 38, 22, "CLOSE", {"normal": 0, "hover": 22, "pressed": 44})
    column_states(c, 38, 186, 38, 22, "FIND", {"disabled": 0, "normal": 12, "hover": 34, "pressed": 56})
    return c


# ---------------------------------------------------------------------------------------------
# Trading, the market and recycling.

@picture("tradeUI\\trade_bg.bmp")
def trade_background():
    c = Canvas(640, 360)
    c.panel(0, 0, 640, 360)
    # The 3D view shows through the black (see-through) box, in a recessed rim around it.
    c.fill(8, 8, 430, 128, BLACK)
    c.bevel(7, 7, 432, 130, raised=False)
    c.screen(16, 150, 170, 180)
    c.screen(272, 150, 170, 180)
    c.screen(446, 8, 186, 344)
    return c


@picture("tradeUI\\trade_viewport.bmp")
def trade_viewport():
    c = Canvas(430, 128, DEEP)
    c.screen(0, 0, 430, 128)
    c.text_in(0, 0, 430, 128, "ESTABLISHING LINK", TEXT)
    return c


LOCK = ("..###..", ".#...#.", ".#...#.", "#######", "###.###", "###.###", "#######", "#######")


@picture("tradeUI\\trade_lock_icon.bmp")
def trade_lock():
    # Drawn at the left of a trade header whose name begins 6 pixels in: a narrow lock in the
    # first 5 columns, on black (see-through), clear of the name's first letter.
    c = Canvas(9, 11)
    c.glyph(0, 2, (".###.", "#...#", "#...#", "#####", "##.##", "##.##", "#####", "#####"), AMBER)
    return c


@picture("tradeUI\\trade_buttons.bmp")
def trade_buttons():
    # Lock (0, 0), remove (22, 0), accept (44, 0) and decline (44, 22), quit (0, 22); hover 44 rows
    # below, pressed 88, disabled 132.
    # The yes cell is 42 wide: the dialogs show it whole, the trade window its left 36 columns.
    c = Canvas(86, 176)
    states = {"normal": 0, "hover": 44, "pressed": 88, "disabled": 132}
    for x, y, w, label in ((0, 0, 22, None), (22, 0, 22, "X"), (44, 0, 42, "OK"), (44, 22, 36, "NO"),
                           (0, 22, 42, "CANCEL")):
        column_states(c, x, y, w, 22, label, states)
    for state, row in states.items():
        c.glyph(7, row + 5, LOCK, DIM if state == "disabled" else AMBER)
    return c


@picture("tradeUI\\arrows.bmp")
def trade_arrows():
    # Up (2, 0) and down (2, 7), 8 by 6; hover 13 rows below, pressed 26, disabled 39 (the comm
    # dialogs' page arrows show it while there is no page that way).
    c = Canvas(12, 52)
    for row, ink in ((0, TEXT), (13, BRIGHT), (26, AMBER), (39, DIM)):
        c.glyph(2, row, ("...##...", "..####..", ".######.", "########", "........", "........"), ink)
        c.glyph(2, row + 7, ("########", ".######.", "..####..", "...##...", "........", "........"), ink)
    return c


@picture("market.bmp")
def market_background():
    # Under the controls: the buy and sell rows, the exchange's status line, the pack's amount,
    # the escrow pack list and the packs' status line.
    c = Canvas(640, 360)
    c.panel(0, 0, 640, 360, title="MARKET")
    c.text(30, 112, "EXCHANGE", AMBER)
    c.screen(26, 126, 290, 40)
    c.screen(36, 187, 311, 19)
    c.text(40, 240, "NEW ESCROW PACK", AMBER)
    c.screen(234, 251, 115, 23)
    c.text(385, 226, "ESCROW PACKS", AMBER)
    # Over the button that opens the recycle dialog.
    c.text(497, 103, "SELL JITTERS", AMBER)
    c.screen(382, 237, 221, 60)
    c.screen(36, 301, 311, 19)
    return c


@picture("buy_sell.bmp")
def buy_sell():
    # Buy (row 0) and sell (row 17), 62 by 17: normal, hover 34 rows below, pressed 68.
    c = Canvas(62, 102)
    for row, label in ((0, "BUY"), (17, "SELL")):
        column_states(c, 0, row, 62, 17, label, {"normal": 0, "hover": 34, "pressed": 68})
    return c


@picture("buy_sell_bg.bmp")
def buy_sell_background():
    c = Canvas(217, 34)
    c.gradient(0, 0, 217, 17, mix(RAISED, (60, 220, 90), 0.3), RAISED)
    c.gradient(0, 17, 217, 17, mix(RAISED, AMBER, 0.3), RAISED)
    return c


@picture("market_buttons.bmp")
def market_buttons():
    # Exchange from row 51, new pack from 119 and the button that opens the recycle dialog from 170.
    c = Canvas(71, 238)
    column_states(c, 0, 51, 71, 17, "EXCHANGE", {"normal": 0, "hover": 17, "pressed": 34, "disabled": 51})
    column_states(c, 0, 119, 71, 17, "NEW PACK", {"normal": 0, "hover": 17, "pressed": 34})
    column_states(c, 0, 170, 71, 17, "SELL", {"normal": 0, "hover": 17, "pressed": 34, "disabled": 51})
    return c


@picture("market_retrieve.bmp")
def market_retrieve():
    c = Canvas(71, 51)
    column_states(c, 0, 0, 71, 17, "RETRIEVE", {"normal": 0, "hover": 17, "pressed": 34})
    return c


@picture("jittergui.bmp")
def recycle_panel():
    c = Canvas(250, 300)
    c.panel(0, 0, 250, 300, title="RECYCLE")
    c.screen(15, 22, 165, 233)
    # The status line's screen holds two lines of the small font.
    c.screen(19, 263, 154, 29)
    return c


@picture("jitter_calc.bmp")
def recycle_buttons():
    # Accept (rows 64 normal, 86 hover, 108 pressed, 130 disabled) and close (150, 172, 194, and
    # 216 disabled, while a sale awaits its answer); 37 by 22. Black is see-through.
    c = Canvas(37, 238)
    column_states(c, 0, 64, 37, 22, "OK", {"normal": 0, "hover": 22, "pressed": 44, "disabled": 66})
    column_states(c, 0, 150, 37, 22, "CLOSE", {"normal": 0, "hover": 22, "pressed": 44, "disabled": 66})
    return c


@picture("tu_buttons.bmp")
def transium_buttons():
    # Remove (x 0) and add (x 26), 26 by 11: normal 0, pressed 11, hover 22, disabled 33.
    c = Canvas(52, 44)
    for x, label in ((0, "-"), (26, "+")):
        column_states(c, x, 0, 26, 11, label, {"normal": 0, "pressed": 11, "hover": 22, "disabled": 33})
    return c


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.join(sys.argv[1], "art")
    for name in sorted(PICTURES):
        path = os.path.join(out, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        PICTURES[name]().save(path)


if __name__ == "__main__":
    main()
