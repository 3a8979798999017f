#!/usr/bin/env python3
"""Draws the program's icon: a small picture of the viewer's screen.

The black screen, the white plot box with its dotted grid (one vertical line
a decade on the logarithmic frequency axis) and a loudspeaker's impedance
curve with its resonance peak in the colour of the first file (yellow), all
in the viewer's 16-colour palette. The same geometry gives both files:

  packaging/lyraplot.png   48 x 48 pixels, drawn pixel by pixel as the viewer
                           draws its lines, as an indexed-colour PNG
  packaging/lyraplot.svg   the scalable version

usage: tools/make_icon.py [FOLDER]   (default: packaging/ of this repository)
"""

import math
import os
import struct
import sys
import zlib

SIZE = 48
PALETTE = {0: (0x00, 0x00, 0x00), 7: (0xAA, 0xAA, 0xAA), 15: (0xFF, 0xFF, 0xFF),
           14: (0xFF, 0xFF, 0x55), 8: (0x55, 0x55, 0x55)}
BACKGROUND, GRID, FRAME, CURVE, BAR = 0, 7, 15, 14, 8

# The plot box (inclusive pixel corners) and the status bar under it.
LEFT, TOP, RIGHT, BOTTOM = 4, 4, 43, 37
BAR_TOP, BAR_BOTTOM = 40, 43
F_LOW, F_HIGH = 10.0, 20000.0
TOP_OHMS = 80.0


def x_of(f):
    span = math.log10(F_HIGH) - math.log10(F_LOW)
    return LEFT + (math.log10(f) - math.log10(F_LOW)) / span * (RIGHT - LEFT)


def y_of(ohms):
    return BOTTOM - ohms / TOP_OHMS * (BOTTOM - TOP)


def impedance(f):
    """An 8-inch woofer: Re 6.2 ohm, Le 0.55 mH, fs 32 Hz, Qms 4.1, Qes 0.38."""
    re, le, fs, qms, qes = 6.2, 0.55e-3, 32.0, 4.1, 0.38
    res = re * qms / qes
    z = complex(re, 2 * math.pi * f * le) + res / complex(1.0, qms * (f / fs - fs / f))
    return abs(z)


def curve_points():
    """One point a pixel column, from the left to the right side of the box."""
    points = []
    for x in range(LEFT + 1, RIGHT):
        t = (x - LEFT) / (RIGHT - LEFT)
        f = F_LOW * (F_HIGH / F_LOW) ** t
        points.append((x, max(float(TOP + 1), y_of(impedance(f)))))
    return points


def grid_x():
    return [round(x_of(f)) for f in (100.0, 1000.0, 10000.0)]


def grid_y():
    return [round(TOP + (BOTTOM - TOP) * k / 4) for k in (1, 2, 3)]


def bar_cells():
    """The function-key bar: cell borders across the bottom, as on the screen."""
    return [LEFT + (RIGHT - LEFT) * k // 5 for k in range(1, 5)]


def draw_line(pixels, x0, y0, x1, y1, color):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        pixels[y0][x0] = color
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def raster():
    pixels = [[BACKGROUND] * SIZE for _ in range(SIZE)]
    for x in grid_x():
        for y in range(TOP + 2, BOTTOM, 2):
            pixels[y][x] = GRID
    for y in grid_y():
        for x in range(LEFT + 2, RIGHT, 2):
            pixels[y][x] = GRID
    draw_line(pixels, LEFT, TOP, RIGHT, TOP, FRAME)
    draw_line(pixels, RIGHT, TOP, RIGHT, BOTTOM, FRAME)
    draw_line(pixels, RIGHT, BOTTOM, LEFT, BOTTOM, FRAME)
    draw_line(pixels, LEFT, BOTTOM, LEFT, TOP, FRAME)
    points = [(x, round(y)) for x, y in curve_points()]
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        draw_line(pixels, x0, y0, x1, y1, CURVE)
    for y in range(BAR_TOP, BAR_BOTTOM + 1):
        for x in range(LEFT, RIGHT + 1):
            pixels[y][x] = BAR
    for x in bar_cells():
        draw_line(pixels, x, BAR_TOP, x, BAR_BOTTOM, BACKGROUND)
    return pixels


def png(pixels):
    indices = sorted(PALETTE)
    index_of = {color: i for i, color in enumerate(indices)}

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\0" + bytes(index_of[c] for c in row) for row in pixels)
    palette = b"".join(bytes(PALETTE[c]) for c in indices)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", palette)
            + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def hex_color(color):
    return "#%02X%02X%02X" % PALETTE[color]


def svg():
    grid = []
    for x in grid_x():
        grid.append(f'<line x1="{x + 0.5}" y1="{TOP + 1}" x2="{x + 0.5}" y2="{BOTTOM}"/>')
    for y in grid_y():
        grid.append(f'<line x1="{LEFT + 1}" y1="{y + 0.5}" x2="{RIGHT}" y2="{y + 0.5}"/>')
    curve = " ".join(f"{x + 0.5:g},{y + 0.5:.2f}" for x, y in curve_points())
    cells = "".join(f'<line x1="{x + 0.5}" y1="{BAR_TOP}" x2="{x + 0.5}" y2="{BAR_BOTTOM + 1}"/>'
                    for x in bar_cells())
    width, height = RIGHT - LEFT, BOTTOM - TOP
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by tools/make_icon.py: the viewer's screen in its own colours. -->
<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect width="48" height="48" fill="{hex_color(BACKGROUND)}"/>
  <g stroke="{hex_color(GRID)}" stroke-width="1" stroke-dasharray="1 1">
    {"".join(grid)}
  </g>
  <rect x="{LEFT + 0.5}" y="{TOP + 0.5}" width="{width}" height="{height}" fill="none" stroke="{hex_color(FRAME)}" stroke-width="1"/>
  <polyline points="{curve}" fill="none" stroke="{hex_color(CURVE)}" stroke-width="1.2" stroke-linejoin="round"/>
  <rect x="{LEFT}" y="{BAR_TOP}" width="{width + 1}" height="{BAR_BOTTOM - BAR_TOP + 1}" fill="{hex_color(BAR)}"/>
  <g stroke="{hex_color(BACKGROUND)}" stroke-width="1">{cells}</g>
</svg>
"""


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "packaging")
    with open(os.path.join(folder, "lyraplot.png"), "wb") as out:
        out.write(png(raster()))
    with open(os.path.join(folder, "lyraplot.svg"), "w", encoding="utf-8") as out:
        out.write(svg())


if __name__ == "__main__":
    main()
