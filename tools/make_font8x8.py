#!/usr/bin/env python3
"""Writes src/platform/Font8x8.cpp: the 8 x 8 glyphs of all 256 code page 437
characters, taken from Debian's console-setup-linux font Uni2-VGA8.psf.gz
through its Unicode table. The few characters that font has no glyph for are
drawn below by hand.

usage: tools/make_font8x8.py [font.psf.gz] > src/platform/Font8x8.cpp
"""
import codecs
import gzip
import sys
import textwrap

DEFAULT_FONT = "/usr/share/consolefonts/Uni2-VGA8.psf.gz"

# The graphic characters that code page 437 shows for the control codes;
# Python's cp437 codec treats these as controls.
LOW_CODES = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
]
# Code points whose glyph in that font is plainly some other character (box
# pieces, a second copy of the sharp s, the single-line piece for a double-line
# one, the arrow for a triangle); these are drawn below instead.
DOUBLE_LINE_BOXES = set(range(0xB5, 0xBF)) | set(range(0xC6, 0xD9))
WRONG_IN_FONT = {0x1E, 0x1F, 0xE0, 0xE2, 0xE3, 0xE4, 0xE5, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xED,
                 0xEE} | DOUBLE_LINE_BOXES
# The characters that show no ink: the null, the space and the no-break space.
BLANK = {0x00, 0x20, 0xFF}

# Hand-drawn glyphs, one string of eight '#'/'.' columns a row. The font
# lacks the two pointers (it only offers the arrows of 0x1A and 0x1B for
# them), the two triangles, the double-line box pieces, the peseta sign, the
# reversed not sign, infinity, intersection and the triple bar; code 0 is
# blank. A double line is two strokes beside the font's single one: columns
# 1-2 and 5-6 around its columns 3-4, rows 3 and 5 around its row 4.
G = lambda *rows: list(rows)
HAND_DRAWN = {
    0x00: G("........", "........", "........", "........", "........", "........", "........", "........"),
    0x10: G("#.......", "###.....", "#####...", "#######.", "#####...", "###.....", "#.......", "........"),
    0x11: G("......#.", "....###.", "..#####.", "#######.", "..#####.", "....###.", "......#.", "........"),
    0x1E: G("........", "...##...", "..####..", ".######.", "########", "########", "........", "........"),
    0x1F: G("........", "########", "########", ".######.", "..####..", "...##...", "........", "........"),
    0x9E: G("###.....", "#..#....", "#..#.#..", "###.####", "#....#..", "#....#.#", "#.....#.", "........"),
    0xA9: G("........", "........", "#######.", "##......", "##......", "........", "........", "........"),
    0xB5: G("...##...", "...##...", "...##...", "#####...", "...##...", "#####...", "...##...", "...##..."),
    0xB6: G(".##..##.", ".##..##.", ".##..##.", ".##..##.", "###..##.", ".##..##.", ".##..##.", ".##..##."),
    0xB7: G("........", "........", "........", "........", "#######.", ".##..##.", ".##..##.", ".##..##."),
    0xB8: G("........", "........", "........", "#####...", "...##...", "#####...", "...##...", "...##..."),
    0xB9: G(".##..##.", ".##..##.", ".##..##.", "###..##.", ".....##.", "###..##.", ".##..##.", ".##..##."),
    0xBA: G(".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..##."),
    0xBB: G("........", "........", "........", "#######.", ".....##.", "###..##.", ".##..##.", ".##..##."),
    0xBC: G(".##..##.", ".##..##.", ".##..##.", "###..##.", ".....##.", "#######.", "........", "........"),
    0xBD: G(".##..##.", ".##..##.", ".##..##.", ".##..##.", "#######.", "........", "........", "........"),
    0xBE: G("...##...", "...##...", "...##...", "#####...", "...##...", "#####...", "........", "........"),
    0xC6: G("...##...", "...##...", "...##...", "...#####", "...##...", "...#####", "...##...", "...##..."),
    0xC7: G(".##..##.", ".##..##.", ".##..##.", ".##..##.", ".##..###", ".##..##.", ".##..##.", ".##..##."),
    0xC8: G(".##..##.", ".##..##.", ".##..##.", ".##..###", ".##.....", ".#######", "........", "........"),
    0xC9: G("........", "........", "........", ".#######", ".##.....", ".##..###", ".##..##.", ".##..##."),
    0xCA: G(".##..##.", ".##..##.", ".##..##.", "###..###", "........", "########", "........", "........"),
    0xCB: G("........", "........", "........", "########", "........", "###..###", ".##..##.", ".##..##."),
    0xCC: G(".##..##.", ".##..##.", ".##..##.", ".##..###", ".##.....", ".##..###", ".##..##.", ".##..##."),
    0xCD: G("........", "........", "........", "########", "........", "########", "........", "........"),
    0xCE: G(".##..##.", ".##..##.", ".##..##.", "###..###", "........", "###..###", ".##..##.", ".##..##."),
    0xCF: G("...##...", "...##...", "...##...", "########", "........", "########", "........", "........"),
    0xD0: G(".##..##.", ".##..##.", ".##..##.", ".##..##.", "########", "........", "........", "........"),
    0xD1: G("........", "........", "........", "########", "........", "########", "...##...", "...##..."),
    0xD2: G("........", "........", "........", "........", "########", ".##..##.", ".##..##.", ".##..##."),
    0xD3: G(".##..##.", ".##..##.", ".##..##.", ".##..##.", ".#######", "........", "........", "........"),
    0xD4: G("...##...", "...##...", "...##...", "...#####", "...##...", "...#####", "........", "........"),
    0xD5: G("........", "........", "........", "...#####", "...##...", "...#####", "...##...", "...##..."),
    0xD6: G("........", "........", "........", "........", ".#######", ".##..##.", ".##..##.", ".##..##."),
    0xD7: G(".##..##.", ".##..##.", ".##..##.", ".##..##.", "########", ".##..##.", ".##..##.", ".##..##."),
    0xD8: G("...##...", "...##...", "...##...", "########", "...##...", "########", "...##...", "...##..."),
    0xE0: G("........", "........", ".###.##.", "##.###..", "##..#...", "##.###..", ".###.##.", "........"),
    0xE2: G("#######.", "##...##.", "##......", "##......", "##......", "##......", "##......", "........"),
    0xE3: G("........", "#######.", ".##.##..", ".##.##..", ".##.##..", ".##.##..", ".##.##..", "........"),
    0xE4: G("#######.", "##...##.", ".##.....", "..##....", ".##.....", "##...##.", "#######.", "........"),
    0xE5: G("........", "........", ".######.", "##.##...", "##.##...", "##.##...", ".###....", "........"),
    0xE7: G("........", ".###.##.", "##.###..", "...##...", "...##...", "...##...", "...##...", "........"),
    0xE8: G("######..", "..##....", ".####...", "##..##..", "##..##..", ".####...", "..##....", "######.."),
    0xE9: G("..###...", ".##.##..", "##...##.", "#######.", "##...##.", ".##.##..", "..###...", "........"),
    0xEA: G("..###...", ".##.##..", "##...##.", "##...##.", ".##.##..", ".##.##..", "###.###.", "........"),
    0xEB: G("..####..", ".##.....", "..##....", ".#####..", "##..##..", "##..##..", ".####...", "........"),
    0xEC: G("........", "........", ".##.##..", "#..#..#.", "#..#..#.", ".##.##..", "........", "........"),
    0xED: G("......##", ".....##.", ".######.", "##.##.##", "##.##.##", ".######.", ".##.....", "##......"),
    0xEE: G("..###...", ".##.....", "##......", "#####...", "##......", ".##.....", "..###...", "........"),
    0xEF: G("........", ".####...", "##..##..", "##..##..", "##..##..", "##..##..", "##..##..", "........"),
    0xF0: G("........", "######..", "........", "######..", "........", "######..", "........", "........"),
}


def code_point(code):
    if code < 0x20:
        return LOW_CODES[code]
    if code == 0x7F:
        return 0x2302
    return ord(codecs.decode(bytes([code]), "cp437"))


def read_psf(path):
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, offset, has_table = 8, 4, bool(mode & 2)
        glyph_bytes = height
        glyphs = [data[offset + i * glyph_bytes: offset + (i + 1) * glyph_bytes] for i in range(count)]
        table = data[offset + count * glyph_bytes:]
        unicode_of = {}
        if has_table:
            glyph, pos, in_sequence = 0, 0, False
            while glyph < count and pos + 1 < len(table):
                value = table[pos] | table[pos + 1] << 8
                pos += 2
                if value == 0xFFFF:
                    glyph, in_sequence = glyph + 1, False
                elif value == 0xFFFE:
                    in_sequence = True
                elif not in_sequence:
                    unicode_of.setdefault(value, glyph)
        return width, height, glyphs, unicode_of
    if data[:4] == b"\x72\xb5\x4a\x86":
        header = [int.from_bytes(data[4 * i: 4 * i + 4], "little") for i in range(8)]
        _, _, offset, flags, count, glyph_bytes, height, width = header
        glyphs = [data[offset + i * glyph_bytes: offset + (i + 1) * glyph_bytes] for i in range(count)]
        unicode_of = {}
        if flags & 1:
            pos, glyph = offset + count * glyph_bytes, 0
            while glyph < count and pos < len(data):
                if data[pos] == 0xFF:
                    glyph, pos = glyph + 1, pos + 1
                    continue
                if data[pos] == 0xFE:  # sequences: skip to the glyph's end
                    while data[pos] != 0xFF:
                        pos += 1
                    continue
                length = 1
                while pos + length < len(data) and (data[pos + length] & 0xC0) == 0x80:
                    length += 1
                unicode_of.setdefault(ord(data[pos:pos + length].decode("utf-8")), glyph)
                pos += length
        return width, height, glyphs, unicode_of
    sys.exit("make_font8x8: not a PSF font")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_FONT
    width, height, glyphs, unicode_of = read_psf(path)
    if width != 8 or height != 8:
        sys.exit("make_font8x8: the font is %dx%d, not 8x8" % (width, height))
    rows_of = []
    sources = []
    for code in range(256):
        point = code_point(code)
        if code in HAND_DRAWN:
            if code not in WRONG_IN_FONT and code != 0 and point in unicode_of:
                sys.exit("make_font8x8: 0x%02X is drawn by hand but the font has it" % code)
            rows = [int(row.replace("#", "1").replace(".", "0"), 2) for row in HAND_DRAWN[code]]
            sources.append(code)
        elif point in unicode_of:
            rows = list(glyphs[unicode_of[point]][:8])
        else:
            sys.exit("make_font8x8: no glyph for 0x%02X (U+%04X)" % (code, point))
        rows_of.append(rows)
    # Every character has a shape of its own, so no stand-in slips through.
    for code in range(256):
        if (code in BLANK) != (not any(rows_of[code])):
            sys.exit("make_font8x8: 0x%02X is %s" % (code, "not blank" if code in BLANK else "blank"))
        if code not in BLANK and rows_of.index(rows_of[code]) != code:
            sys.exit("make_font8x8: 0x%02X looks like 0x%02X" % (code, rows_of.index(rows_of[code])))

    out = sys.stdout
    out.write("// Generated by tools/make_font8x8.py: do not edit.\n")
    out.write("// Glyphs from Debian's console-setup-linux font %s, mapped from\n" % path.split("/")[-1])
    out.write("// code page 437 through its Unicode table. Drawn by hand in the generator\n")
    out.write("// because the font lacks them or shows another character for them:\n")
    for line in textwrap.wrap(", ".join("0x%02X" % c for c in sources) + ".", 76):
        out.write("// %s\n" % line)
    out.write('#include "platform/Font8x8.h"\n\n')
    out.write("// One byte a row, top row first; bit 7 is the leftmost column.\n")
    out.write("const uint8_t Font8x8[256][8] = {\n")
    for code, rows in enumerate(rows_of):
        out.write("    {%s},  // 0x%02X\n" % (", ".join("0x%02X" % r for r in rows), code))
    out.write("};\n")


main()
