#!/usr/bin/env python3
"""Draws the world window's bitmaps and writes them as resource source text.

The tool strip's buttons (29 by 19: n plain, n + 10000 current, n + 20000 current chosen
twice or highlighted in a group's row), the frame indicator's icons (16 by 15: 6000 run,
6001 stop, 6002 rewind, 6003 step forward, 6004 step back; + 20000 pressed, 16002 and 16004
greyed at the first frame) and the coordinates view's labels 140 to 149.

Run it from the repository's root: python3 resources/tool/make_bitmaps.py
It writes resources/src/windowbitmaps.txt.
"""
import math

OUT = "resources/src/windowbitmaps.txt"


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0] * w for _ in range(h)]

    def set(self, x, y, v=1):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = v

    def line(self, x0, y0, x1, y1, v=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(n + 1):
            t = i / n
            self.set(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, v)

    def poly(self, pts, v=1, closed=True):
        for a, b in zip(pts, pts[1:] + (pts[:1] if closed else [])):
            self.line(*a, *b, v)

    def fill_poly(self, pts, v=1):
        for y in range(self.h):
            for x in range(self.w):
                if inside(pts, x + 0.5, y + 0.5):
                    self.px[y][x] = v
        self.poly(pts, v)

    def rect(self, l, t, r, b, v=1, fill=False):
        for y in range(t, b + 1):
            for x in range(l, r + 1):
                if fill or y in (t, b) or x in (l, r):
                    self.set(x, y, v)

    def circle(self, cx, cy, r, v=1, fill=False):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x - cx, y - cy)
                if (fill and d <= r + 0.3) or abs(d - r) < 0.55:
                    self.px[y][x] = v

    def arc(self, cx, cy, r, a0, a1, v=1):
        steps = 60
        for i in range(steps + 1):
            a = math.radians(a0 + (a1 - a0) * i / steps)
            self.set(cx + r * math.cos(a), cy - r * math.sin(a), v)

    def zigzag(self, x0, x1, y, amp, n, v=1):
        pts = [(x0, y)]
        step = (x1 - x0) / (2 * n)
        for i in range(1, 2 * n):
            pts.append((x0 + i * step, y + (amp if i % 2 else -amp)))
        pts.append((x1, y))
        self.poly(pts, v, closed=False)

    def text(self, s, x, y, v=1):
        for ch in s:
            g = FONT[ch]
            for dy, row in enumerate(g):
                for dx, c in enumerate(row):
                    if c == "#":
                        self.set(x + dx, y + dy, v)
            x += len(g[0]) + 1


def inside(pts, x, y):
    c = False
    for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
        if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
            c = not c
    return c


FONT = {
    "x": ["     ", "#   #", " # # ", "  #  ", " # # ", "#   #"],
    "y": ["     ", "#   #", " # # ", "  #  ", "  #  ", " #   "],
    "r": ["    ", "# ##", "##  ", "#   ", "#   ", "#   "],
    "d": ["   #", "   #", " ###", "#  #", "#  #", " ###"],
    "t": ["  ##  ", " #  # ", "######", " #  # ", " #  # ", "  ##  "],  # theta
    "A": ["  #  ", " # # ", "#   #", "#####", "#   #", "#   #"],
}

# ---- the tool glyphs, drawn black on a 29 by 19 white cell ----


def body_rect(c):
    c.rect(7, 5, 21, 13)


def g_run(c):
    c.fill_poly([(10, 3), (10, 15), (20, 9)])


def g_stop(c):
    c.rect(9, 4, 19, 14, fill=True)


def g_rewind(c):
    c.rect(8, 4, 9, 14, fill=True)
    c.fill_poly([(20, 3), (20, 15), (11, 9)])


def g_arrow(c):
    c.fill_poly([(10, 2), (10, 15), (13, 12), (16, 17), (18, 16), (15, 11), (19, 11)])


def g_rotate(c):
    c.arc(14, 9, 6, 30, 330)
    c.fill_poly([(19, 2), (20, 8), (15, 6)])


def g_magnifier(c, plus):
    c.circle(12, 8, 5)
    c.line(16, 12, 21, 17)
    c.line(17, 12, 22, 17)
    c.line(10, 8, 14, 8)
    if plus:
        c.line(12, 6, 12, 10)


def g_text(c):
    c.text("A", 8, 6)
    c.line(15, 4, 15, 14)
    c.line(13, 4, 17, 4)
    c.line(13, 14, 17, 14)


def g_rect(c):
    c.rect(6, 5, 22, 13)


def g_square(c):
    c.rect(10, 4, 18, 14)


def g_circle(c):
    c.circle(14, 9, 6)


def g_polygon(c):
    c.poly([(6, 14), (13, 3), (22, 8), (19, 15)])


def two_bodies(c):
    c.rect(2, 6, 6, 12)
    c.rect(22, 6, 26, 12)


def g_rod(c):
    two_bodies(c)
    c.line(7, 9, 21, 9)
    c.line(7, 10, 21, 10)


def g_slot(c):
    c.rect(4, 7, 24, 11)
    c.circle(14, 9, 1.5, fill=True)


def g_force(c):
    c.rect(3, 6, 8, 12)
    c.line(9, 9, 23, 9)
    c.fill_poly([(24, 9), (19, 5), (19, 13)])


def g_torque(c):
    c.circle(14, 9, 2, fill=True)
    c.arc(14, 9, 6, 0, 270)
    c.fill_poly([(20, 9), (17, 5), (23, 5)])


def g_damper(c):
    two_bodies(c)
    c.line(7, 9, 12, 9)
    c.rect(12, 6, 18, 12)
    c.line(15, 9, 21, 9)
    c.line(15, 7, 15, 11)


def g_rdamper(c):
    c.circle(14, 9, 7)
    c.rect(11, 6, 17, 12)
    c.line(14, 7, 14, 11)


def g_rope(c):
    two_bodies(c)
    pts = [(7 + i, 9 + 2.5 * math.sin(i / 2.2)) for i in range(15)]
    c.poly(pts, closed=False)


def g_rrope(c):
    c.circle(14, 9, 3, fill=True)
    c.arc(14, 9, 7, 90, 360)


def g_spring(c):
    two_bodies(c)
    c.zigzag(7, 21, 9, 3, 4)


def g_rspring(c):
    for r in (2, 4, 6):
        c.arc(14, 9, r, 0, 300)


def g_actuator(c):
    two_bodies(c)
    c.rect(7, 7, 15, 11)
    c.line(15, 9, 21, 9)
    c.rect(12, 8, 14, 10, fill=True)


def g_motor(c):
    c.circle(14, 9, 7)
    c.text("A", 12, 6)
    c.line(12, 6, 12, 6, 0)


def g_pin(c):
    c.rect(4, 4, 14, 14)
    c.rect(14, 6, 24, 12)
    c.circle(14, 9, 2, fill=True)


def g_rjoint(c):
    c.rect(4, 4, 14, 14)
    c.rect(14, 6, 24, 12)
    c.circle(14, 9, 2)
    c.arc(14, 9, 5, 20, 160)


def g_vslot(c):
    c.rect(12, 2, 16, 16)
    c.circle(14, 9, 1.5, fill=True)
    c.rect(4, 7, 11, 11)


def g_hslot(c):
    c.rect(5, 7, 23, 11)
    c.circle(14, 9, 1.5, fill=True)
    c.rect(12, 12, 16, 16)


def g_rigid(c):
    c.rect(4, 4, 14, 14)
    c.rect(14, 6, 24, 12)
    c.rect(12, 7, 16, 11, fill=True)


def g_point(c):
    c.rect(5, 4, 23, 14)
    c.circle(14, 9, 1.5, fill=True)


def g_anchor(c):
    c.line(14, 3, 14, 14)
    c.line(10, 5, 18, 5)
    c.arc(14, 10, 5, 200, 340)
    c.line(4, 16, 24, 16)
    for x in range(5, 25, 3):
        c.line(x, 17, x - 2, 18)


TOOLS = {
    1031: g_run, 1034: g_stop, 1032: g_rewind, 2000: g_arrow, 2003: g_rotate,
    2005: lambda c: g_magnifier(c, True), 2006: lambda c: g_magnifier(c, False), 2010: g_text,
    2503: g_rect, 2502: g_square, 2500: g_circle, 2511: g_polygon,
    2509: g_rod, 2516: g_slot, 2518: g_force, 2517: g_torque,
    2508: g_damper, 2514: g_rdamper, 2504: g_rope, 2501: g_rrope,
    2506: g_spring, 2512: g_rspring, 2507: g_actuator, 2513: g_motor,
    2524: g_pin, 2528: g_rjoint, 2527: g_vslot, 2526: g_hslot, 2525: g_rigid,
    2534: g_point, 2505: g_anchor,
}

NAMES = {
    1031: "run", 1034: "stop", 1032: "rewind to frame 0", 2000: "arrow", 2003: "rotate",
    2005: "magnifier (zoom in)", 2006: "magnifier (zoom out)", 2010: "text", 2503: "rectangle",
    2502: "square", 2500: "circle", 2511: "polygon", 2509: "rod", 2516: "slot", 2518: "force",
    2517: "torque", 2508: "damper", 2514: "rotational damper", 2504: "rope", 2501: "rotational rope",
    2506: "spring", 2512: "rotational spring", 2507: "actuator", 2513: "motor", 2524: "pin joint",
    2528: "rotational joint", 2527: "vertical slot pin", 2526: "horizontal slot pin",
    2525: "rigid joint", 2534: "point", 2505: "anchor",
}


def variant(glyph, w, h, kind):
    """kind 0: black on white; 1: white on black; 2: white on black inside a white frame."""
    c = Canvas(w, h)
    glyph(c)
    if kind == 0:
        return c
    out = Canvas(w, h)
    for y in range(h):
        for x in range(w):
            out.px[y][x] = 0 if c.px[y][x] else 1
    if kind == 2:
        out.rect(1, 1, w - 2, h - 2, v=0)
    return out


def emit(f, number, canvas, comment):
    f.write(f"# {comment}\nbitmap {number}\n")
    f.write(f'  "{canvas.w} {canvas.h} 2 1"\n  "# c #000000"\n  ". c #FFFFFF"\n')
    for row in canvas.px:
        f.write('  "' + "".join("#" if v else "." for v in row) + '"\n')
    f.write("end\n\n")


# ---- the frame indicator's icons, 16 by 15 ----


def i_run(c):
    c.fill_poly([(5, 3), (5, 11), (11, 7)])


def i_stop(c):
    c.rect(4, 3, 11, 10, fill=True)


def i_rewind(c):
    c.rect(3, 3, 4, 11, fill=True)
    c.fill_poly([(12, 3), (12, 11), (6, 7)])


def i_forward(c):
    c.fill_poly([(4, 3), (4, 11), (10, 7)])
    c.rect(11, 3, 12, 11, fill=True)


def i_back(c):
    c.rect(3, 3, 4, 11, fill=True)
    c.fill_poly([(11, 3), (11, 11), (5, 7)])


def icon(glyph, state):
    """state 0 plain, 1 greyed (every other pixel of the glyph), 2 pressed (inverted)."""
    c = Canvas(16, 15)
    glyph(c)
    if state == 1:
        for y in range(15):
            for x in range(16):
                if (x + y) % 2:
                    c.px[y][x] = 0
    c.rect(0, 0, 15, 14)
    if state == 2:
        for y in range(1, 14):
            for x in range(1, 15):
                c.px[y][x] ^= 1
    return c


def main():
    with open(OUT, "w") as f:
        f.write("# The world window's bitmaps, written by resources/tool/make_bitmaps.py (edit that\n"
                "# script, not this file).\n#\n"
                "# Tool strip buttons, 29 by 19: n plain, n + 10000 the current tool, n + 20000 the\n"
                "# current tool chosen twice and the highlighted cell of a group's row.\n\n")
        for number, glyph in TOOLS.items():
            for kind in range(3):
                emit(f, number + 10000 * kind, variant(glyph, 29, 19, kind), f"{NAMES[number]} ({['plain', 'current', 'chosen twice'][kind]})")
        f.write("# Frame indicator icons, 16 by 15.\n\n")
        icons = {6000: ("run", i_run), 6001: ("stop", i_stop), 6002: ("rewind to the first kept frame", i_rewind),
                 6003: ("step forward", i_forward), 6004: ("step back", i_back)}
        for number, (name, glyph) in icons.items():
            emit(f, number, icon(glyph, 0), name)
            emit(f, number + 20000, icon(glyph, 2), name + " (pressed)")
        emit(f, 16002, icon(i_rewind, 1), "rewind at the first kept frame")
        emit(f, 16004, icon(i_back, 1), "step back at the first kept frame")
        f.write("# Coordinates view labels: 146, 147 x and y; 148, 149 their changes; 142, 143 the\n"
                "# distance and direction; 144, 145 their changes; 141 an angle, 140 its change.\n\n")
        labels = {140: "dt", 141: "t", 142: "r", 143: "t", 144: "dr", 145: "dt", 146: "x", 147: "y", 148: "dx", 149: "dy"}
        for number, text in labels.items():
            width = sum(len(FONT[ch][0]) + 1 for ch in text) - 1
            c = Canvas(width, 7)
            c.text(text, 0, 0)
            emit(f, number, c, "label " + text.replace("t", "theta") if "t" in text else "label " + text)


if __name__ == "__main__":
    main()
