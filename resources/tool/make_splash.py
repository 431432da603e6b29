#!/usr/bin/env python3
"""Draws the splash window's picture and writes it as resource source text.

Bitmap 1201, 214 by 239 pixels (the splash window above its two notice lines): a pendulum
swinging from a ceiling with the trail of its bob, a block on a spring beside it, and the
ground under them.

Run it from the repository's root: python3 resources/tool/make_splash.py
It writes resources/src/splash.txt.
"""
import math

OUT = "resources/src/splash.txt"
W, H = 214, 239
# Palette: key, colour.
COLOURS = [
    (".", "#FFFFFF"),
    ("#", "#000000"),
    ("g", "#808080"),
    ("l", "#C0C0C0"),
    ("b", "#1F4FBF"),
    ("c", "#9FB8EF"),
    ("r", "#BF2F1F"),
    ("y", "#F0E0A0"),
]

px = [["."] * W for _ in range(H)]


def put(x, y, c):
    x, y = int(round(x)), int(round(y))
    if 0 <= x < W and 0 <= y < H:
        px[y][x] = c


def line(x0, y0, x1, y1, c, width=1):
    n = int(max(abs(x1 - x0), abs(y1 - y0))) * 2 + 1
    for i in range(n + 1):
        t = i / n
        x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
        for dx in range(width):
            for dy in range(width):
                put(x + dx - width // 2, y + dy - width // 2, c)


def disc(cx, cy, r, fill, rim="#"):
    for y in range(int(cy - r) - 1, int(cy + r) + 2):
        for x in range(int(cx - r) - 1, int(cx + r) + 2):
            d = math.hypot(x - cx, y - cy)
            if d <= r - 1:
                put(x, y, fill)
            elif d <= r:
                put(x, y, rim)


def rect(x0, y0, x1, y1, fill, rim="#"):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            edge = x in (x0, x1) or y in (y0, y1)
            put(x, y, rim if edge else fill)


# A frame around the picture.
rect(0, 0, W - 1, H - 1, ".")
# The ceiling with its hatching, and the pivot.
ceiling = 22
line(14, ceiling, 120, ceiling, "#")
for x in range(16, 120, 6):
    line(x, ceiling - 1, x + 5, ceiling - 6, "g")
pivot = (66, ceiling)
# The bob's trail: fading positions along its arc, then the bob at its swing.
length = 120
for k, a in enumerate([-0.62, -0.5, -0.36, -0.2, -0.04, 0.12]):
    x, y = pivot[0] + length * math.sin(a), pivot[1] + length * math.cos(a)
    disc(x, y, 6, "c", "c" if k < 4 else "l")
# The arc it swings along, dotted.
for i in range(0, 90):
    a = -0.7 + 1.4 * i / 89
    if i % 3 == 0:
        put(pivot[0] + length * math.sin(a), pivot[1] + length * math.cos(a), "g")
swing = 0.34
bob = (pivot[0] + length * math.sin(swing), pivot[1] + length * math.cos(swing))
line(pivot[0], pivot[1], bob[0], bob[1], "#")
disc(pivot[0], pivot[1], 3, "#")
disc(bob[0], bob[1], 12, "b")
disc(bob[0] - 4, bob[1] - 4, 3, "c", "c")
# Its velocity arrow, tangent to the arc.
tx, ty = math.cos(swing), -math.sin(swing)
tip = (bob[0] + 34 * tx, bob[1] + 34 * ty)
line(bob[0] + 13 * tx, bob[1] + 13 * ty, tip[0], tip[1], "r", 2)
for s in (-1, 1):
    ang = math.atan2(ty, tx) + math.pi + s * 0.45
    line(tip[0], tip[1], tip[0] + 8 * math.cos(ang), tip[1] + 8 * math.sin(ang), "r", 2)

# The ground with its hatching.
ground = 210
line(8, ground, W - 9, ground, "#")
for x in range(10, W - 10, 6):
    line(x, ground + 1, x - 5, ground + 6, "g")
# A wall on the right, a spring from it to a block resting on the ground.
wall = 200
line(wall, 120, wall, ground, "#")
for y in range(122, ground, 6):
    line(wall + 1, y, wall + 6, y + 5, "g")
block = (136, 176, 166, ground - 1)
rect(block[0], block[1], block[2], block[3], "y")
spring_y = (block[1] + block[3]) // 2
coils, x0, x1 = 8, block[2] + 1, wall - 1
prev = (x0, spring_y)
for i in range(1, coils * 2 + 1):
    x = x0 + (x1 - x0) * i / (coils * 2 + 1)
    y = spring_y + (7 if i % 2 else -7)
    line(prev[0], prev[1], x, y, "#")
    prev = (x, y)
line(prev[0], prev[1], x1, spring_y, "#")

with open(OUT, "w") as f:
    f.write("# The splash window's picture, written by resources/tool/make_splash.py (edit that\n")
    f.write("# script, not this file).\n\n")
    f.write("bitmap 1201\n")
    f.write(f'  "{W} {H} {len(COLOURS)} 1"\n')
    for key, colour in COLOURS:
        f.write(f'  "{key} c {colour}"\n')
    for row in px:
        f.write('  "' + "".join(row) + '"\n')
    f.write("end\n")
