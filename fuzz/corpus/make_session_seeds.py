#!/usr/bin/env python3
# Writes the session target's seeds: a byte with the number of key bytes, two
# bytes with the length of the first file, the keys (PC encoding), then the
# two files.
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session")


def header(impedance):
    lines = ["#This file contains data created by TAMRIX.EXE", "Title T", "", "", "",
             "Result type " + ("Impedance Spectrum [Ohm]" if impedance else "Autopower Spectrum [dB]"),
             "", "", "", "",
             "F [Hz]\tImp [Ohm]\tPhase [\xf8]" if impedance else "F [Hz]\tAmpl [dB]\tPhase [\xf8]"]
    return "".join(line + "\r\n" for line in lines)


def lines(rows):
    return "".join("\t".join(str(v) for v in row) + "\r\n" for row in rows)


def pc(*codes):
    return b"".join(b"\x00" + bytes([c]) for c in codes)


def seed(name, keys, a, b):
    a, b = a.encode("latin-1"), b.encode("latin-1")
    with open(os.path.join(here, name), "wb") as out:
        out.write(bytes([len(keys), len(a) >> 8, len(a) & 255]) + keys + a + b)


IMP = header(True) + lines([(20, 7.1, 10), (31.5, 12, 30), (40, 20.5, 40), (50, 36.0, 0),
                            (63, 21.0, -38), (100, 8.2, -20), (1000, 6.5, 5), (10000, 12.0, 40)])
AUTO = header(False) + lines([(20, 71.5, -12.5), (100, 90, -9), (1000, -20, -6.75), (20000, 60, 10)])
EVERY = pc(59, 72, 80, 65, 65, 60, 84, 85, 59, 60, 85) + b"I" + pc(59, 60, 67, 68)

os.makedirs(here, exist_ok=True)
seed("impedance-analysis", pc(59, 72, 72, 80, 84, 85, 65) + b"I" + pc(60, 67, 68), IMP, IMP)
seed("mixed-kinds", pc(59, 60, 59, 60, 72, 80, 80, 80, 65, 86) + b"i" + pc(68), AUTO, IMP)
seed("autopower-ranges", pc(59, 60) + pc(*[72] * 10) + pc(*[80] * 20) + pc(61, 65, 59, 68), AUTO, AUTO)
seed("no-keys", b"", IMP, "")
seed("huge-values", EVERY,
     header(False) + lines([(20, "1e300", 0), (40, "-1e300", "1e300")]),
     header(True) + lines([(20, "1e300", 0), (40, "1e300", 0), (50, "1e-300", 0)]))
seed("odd-frequencies", EVERY,
     header(True) + lines([(0, 8, 0), (-20, 30, 10), ("1e300", 8, 0)]),
     header(True) + lines([(1000, 8, 0), (100, 30, 10), (10, 8, 0), ("1e-300", 9, 0)]))
