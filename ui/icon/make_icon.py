#!/usr/bin/env python3
"""Draws Quellor's application icons: a film frame whose leading band (the header)
is lit, on a strip with sprocket holes; Quellor Rescue's adds a green badge with a
white cross at its foot. Writes quellor.ico and quellor-rescue.ico (one 32x32,
256-colour image each, BMP inside ICO) and quellor.png and quellor-rescue.png (the
same pictures, for desktops) next to this script. Standard library only, so the
build machine needs nothing extra."""

import os
import struct
import zlib

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))

# Palette: index 0 is the transparent background (masked out in the ICO).
PALETTE = [
    (0, 0, 0),        # 0 transparent
    (38, 40, 48),     # 1 film base
    (70, 74, 86),     # 2 film edge highlight
    (232, 232, 236),  # 3 sprocket hole
    (246, 166, 35),   # 4 header band
    (255, 214, 120),  # 5 header band highlight
    (20, 22, 28),     # 6 frame outline
]
# The picture area: a vertical blue gradient, indices 7.. upward.
GRADIENT_FIRST = len(PALETTE)
GRADIENT_STEPS = 16
for i in range(GRADIENT_STEPS):
    t = i / (GRADIENT_STEPS - 1)
    PALETTE.append((int(40 + 60 * t), int(110 + 80 * t), int(170 + 70 * t)))
BADGE = len(PALETTE)
while len(PALETTE) < 256:
    PALETTE.append((0, 0, 0))
# Quellor Rescue's palette: the same, with the badge's colours in the free entries.
RESCUE_PALETTE = list(PALETTE)
RESCUE_PALETTE[BADGE:BADGE + 3] = [
    (34, 139, 58),    # badge
    (250, 250, 250),  # badge cross
    (16, 80, 30),     # badge rim
]


def draw():
    px = [[0] * SIZE for _ in range(SIZE)]
    # Film strip: columns 3..28, full height, corners cut for a softer outline.
    for y in range(SIZE):
        for x in range(3, 29):
            px[y][x] = 1
    for x in (3, 28):
        for y in range(SIZE):
            px[y][x] = 2
    for (x, y) in ((3, 0), (28, 0), (3, 31), (28, 31)):
        px[y][x] = 0
    # Sprocket holes, 2x3, down both edges.
    for top in range(2, SIZE - 2, 6):
        for y in range(top, top + 3):
            for x in (5, 6, 25, 26):
                px[y][x] = 3
    # The frame: rows 5..26, columns 9..22, outlined.
    for y in range(5, 27):
        for x in range(9, 23):
            edge = y in (5, 26) or x in (9, 22)
            if edge:
                px[y][x] = 6
            else:
                step = (y - 6) * (GRADIENT_STEPS - 1) // (25 - 6)
                px[y][x] = GRADIENT_FIRST + (GRADIENT_STEPS - 1 - step)
    # The header band: the frame's leading rows, lit.
    for y in range(6, 11):
        for x in range(10, 22):
            px[y][x] = 5 if y == 6 else 4
    # Two "data" ticks in the band.
    for x in (12, 13, 16, 17, 18):
        px[8][x] = 1
    return px


def add_badge(px):
    """A disc of radius 7.5 centred at (23.5, 23.5), its rim darker, a cross inside."""
    for y in range(16, 32):
        for x in range(16, 32):
            d = ((x - 23.5) ** 2 + (y - 23.5) ** 2) ** 0.5
            if d <= 6.6:
                px[y][x] = BADGE
            elif d <= 7.6:
                px[y][x] = BADGE + 2
    for i in range(19, 29):
        for w in (23, 24):
            px[i][w] = BADGE + 1
            px[w][i] = BADGE + 1
    return px


def write_ico(px, path, palette=PALETTE):
    rows = b"".join(bytes(px[y]) for y in range(SIZE - 1, -1, -1))  # bottom-up
    mask_rows = b""
    for y in range(SIZE - 1, -1, -1):
        bits = 0
        for x in range(SIZE):
            if px[y][x] == 0:
                bits |= 1 << (SIZE - 1 - x)
        mask_rows += struct.pack(">I", bits)
    palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0,
                         len(rows) + len(mask_rows), 0, 0, 256, 0)
    image = header + palette + rows + mask_rows
    icondir = struct.pack("<HHH", 0, 1, 1)
    # Width, height, colour count (0 means 256), reserved, planes, bits, size, offset.
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


def write_png(px, path, palette=PALETTE):
    raw = b""
    for y in range(SIZE):
        raw += b"\x00"
        for x in range(SIZE):
            i = px[y][x]
            r, g, b = palette[i]
            raw += bytes((r, g, b, 0 if i == 0 else 255))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    picture = draw()
    write_ico(picture, os.path.join(HERE, "quellor.ico"))
    write_png(picture, os.path.join(HERE, "quellor.png"))
    rescue = add_badge(draw())
    write_ico(rescue, os.path.join(HERE, "quellor-rescue.ico"), RESCUE_PALETTE)
    write_png(rescue, os.path.join(HERE, "quellor-rescue.png"), RESCUE_PALETTE)
