#!/usr/bin/env python3
"""Writes the example spectrum files in examples/ (or the folder given).

Every curve is computed from a physical model, so the files are free of
measured data and can be remade at will:

  * impedance of three loudspeaker drivers from the electro-mechanical model
    Z = Re + jwLe + Res / (1 + jQms (f/fs - fs/f)), Res = Re Qms / Qes;
  * the level of a loudspeaker in a room: a closed box's 2nd-order high-pass
    times a few room modes (resonant peaks and one dip) and a tweeter's
    roll-off at the top;
  * pink noise measured in 1/24 octave bands: flat, with the scatter of a
    band level that shrinks as the bands get wider;
  * ambient noise with mains hum: a falling background plus the 50 Hz hum
    and its harmonics, each tone seen through the band filters.

The bands are the base-10 1/24 octave midband frequencies
f = 1000 * 10^(3k / 240) from 10 Hz to 20 kHz (265 bands). The files follow
the analyser's format: 11 header lines, tab-separated data lines, code page
437, CR LF line ends, numbers in plain decimal notation.

usage: tools/make_examples.py [FOLDER]
"""

import cmath
import math
import os
import random
import sys

SIGNATURE = "#This file contains data created by TAMRIX.EXE"
AUTOPOWER = ("Autopower Spectrum [dB]", "F [Hz]\tAmpl [dB]\tPhase [\u00b0]")
IMPEDANCE = ("Impedance Spectrum [Ohm]", "F [Hz]\tImp [Ohm]\tPhase [\u00b0]")


def band_frequencies():
    """Base-10 midband frequencies of 1/24 octave bands, 10 Hz to 20 kHz."""
    bands = []
    for k in range(-200, 200):
        f = 1000.0 * 10.0 ** (3.0 * k / 240.0)
        if 10.0 - 1e-9 <= f <= 20000.0:
            bands.append(f)
    return bands


def number(value, decimals):
    text = "%.*f" % (decimals, value)
    if float(text) == 0.0:
        text = "%.*f" % (decimals, 0.0)  # never "-0.00"
    return text


def phase_degrees(z):
    return math.degrees(cmath.phase(z))


def driver_impedance(re, le_mh, fs, qms, qes):
    res = re * qms / qes
    points = []
    for f in band_frequencies():
        w = 2.0 * math.pi * f
        z_mech = res / complex(1.0, qms * (f / fs - fs / f))
        z = complex(re, w * le_mh * 1e-3) + z_mech
        points.append((f, abs(z), phase_degrees(z)))
    return points


def peaking(f, f0, gain_db, q):
    """Transfer value of a resonant peak (or dip) of a room mode at f."""
    s = complex(0.0, f / f0)
    a = 10.0 ** (gain_db / 40.0)
    return (s * s + s * a / q + 1.0) / (s * s + s / (a * q) + 1.0)


def room_response():
    modes = [(38.0, 9.0, 6.0), (57.0, -11.0, 5.0), (76.0, 6.0, 8.0), (114.0, 4.5, 9.0),
             (171.0, -4.0, 7.0), (230.0, 3.0, 6.0)]
    points = []
    for f in band_frequencies():
        s = complex(0.0, f / 48.0)
        h = s * s / (s * s + s / 0.71 + 1.0)  # closed box, fc 48 Hz, Qtc 0.71
        for f0, gain_db, q in modes:
            h *= peaking(f, f0, gain_db, q)
        t = complex(0.0, f / 16000.0)
        h *= 1.0 / (t * t + t / 0.6 + 1.0)  # tweeter roll-off
        h *= cmath.exp(complex(0.0, -2.0 * math.pi * f * 0.0001))  # 0.1 ms of path delay
        points.append((f, 84.0 + 20.0 * math.log10(abs(h)), phase_degrees(h)))
    return points


def pink_noise():
    rng = random.Random(24)
    points = []
    for f in band_frequencies():
        # A 1/24 octave band is 2.9 % of its midband frequency wide; with 10 s
        # of averaging its level scatters by about 4.34 / sqrt(B T) dB.
        bt = 0.0289 * f * 10.0
        scatter = 4.34 / math.sqrt(bt)
        level = 62.0 - 0.4 * math.log2(f / 1000.0) + rng.gauss(0.0, scatter)
        points.append((f, level, rng.uniform(-180.0, 180.0)))
    return points


def hum_noise():
    rng = random.Random(50)
    tones = [(50.0, 58.0), (100.0, 47.0), (150.0, 52.0), (200.0, 39.0), (250.0, 44.0),
             (350.0, 36.0), (450.0, 31.0)]
    half_band = 2.0 ** (1.0 / 48.0)
    points = []
    for f in band_frequencies():
        background_db = 42.0 - 14.0 * math.log10(f / 20.0) + rng.gauss(0.0, 0.8)
        power = 10.0 ** (background_db / 10.0)
        for f_tone, tone_db in tones:
            # Sixth-order band filter around f: a tone in the next band leaks in
            # only a little.
            x = (f_tone / f - f / f_tone) / (half_band - 1.0 / half_band)
            power += 10.0 ** (tone_db / 10.0) / (1.0 + x ** 6)
        points.append((f, 10.0 * math.log10(power), rng.uniform(-180.0, 180.0)))
    return points


def write_file(folder, name, title, kind, points, level_decimals, comment):
    result_type, column_header = kind
    header = [
        SIGNATURE,
        "Title " + title,
        "Comment " + comment,
        "Resolution 1/24 octave",
        "Bands %d, %s Hz to %s Hz" % (len(points), number(points[0][0], 1),
                                     number(points[-1][0], 1)),
        "Result type " + result_type,
        "Weighting none",
        "Averaging linear",
        "Reference 1.0",
        "Computed example, no measured data",
        column_header,
    ]
    lines = header + ["%s\t%s\t%s" % (number(f, 2), number(level, level_decimals), number(phase, 2))
                      for f, level, phase in points]
    data = "".join(line + "\r\n" for line in lines).encode("cp437")
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "examples")
    os.makedirs(folder, exist_ok=True)
    write_file(folder, "WOOFER65.OCT", "6.5 inch woofer, free air", IMPEDANCE,
               driver_impedance(5.6, 0.35, 42.0, 3.2, 0.42), 3,
               "Re 5.6 ohm, Le 0.35 mH, fs 42 Hz, Qms 3.2, Qes 0.42")
    write_file(folder, "WOOFER8.OCT", "8 inch woofer, free air", IMPEDANCE,
               driver_impedance(6.2, 0.55, 32.0, 4.1, 0.38), 3,
               "Re 6.2 ohm, Le 0.55 mH, fs 32 Hz, Qms 4.1, Qes 0.38")
    write_file(folder, "FULLRNG4.OCT", "4 inch full range driver, free air", IMPEDANCE,
               driver_impedance(3.3, 0.06, 85.0, 5.5, 0.65), 3,
               "Re 3.3 ohm, Le 0.06 mH, fs 85 Hz, Qms 5.5, Qes 0.65")
    write_file(folder, "ROOMRESP.OCT", "Closed box in a listening room", AUTOPOWER,
               room_response(), 2, "closed box fc 48 Hz, six room modes, 1 m")
    write_file(folder, "PINKNOIS.OCT", "Pink noise, 10 s average", AUTOPOWER, pink_noise(), 2,
               "pink noise generator into the analyser input")
    write_file(folder, "HUMNOISE.OCT", "Ambient noise with 50 Hz hum", AUTOPOWER, hum_noise(), 2,
               "quiet room, mains hum from a nearby amplifier")


if __name__ == "__main__":
    main()
