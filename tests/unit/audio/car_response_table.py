#!/usr/bin/env python3
"""Writes CarResponseTable.h: the car response's magnitude at 48 kHz, at
1/6-octave steps from 20 Hz to 20 kHz, worked out here from the measured
stage list with the cookbook's formulas in double precision, apart from the
plug-in's code, so that the test holds the plug-in to the car and not to
itself.

    car_response_table.py > CarResponseTable.h
"""

import cmath
import math

RATE = 48000.0

# The car, stage by stage in processing order: type, frequency (Hz), Q, gain (dB).
STAGES = [
    ("high-pass", 26.0, 0.71, 0.0),
    ("low shelf", 135.0, 1.0, 2.2),
    ("peak", 130.0, 2.6, -5.3),
    ("peak", 314.0, 5.0 / 3.0, -19.2),
    ("peak", 945.0, 5.0, -19.3),
    ("peak", 2460.0, 1.7, -2.7),
    ("high shelf", 13300.0, 1.0, 2.6),
    ("low shelf", 43.8, 1.0, -4.5),
    ("peak", 87.0, 0.6, 7.0),
    ("peak", 264.0, 3.1, 5.8),
    ("peak", 1010.0, 2.1, 7.5),
    ("peak", 8800.0, 2.1, -6.5),
    ("high shelf", 10900.0, 1.0, 7.6),
    ("low shelf", 90.0, 1.0, -2.5),
    ("peak", 84.5, 0.6, -2.4),
    ("high shelf", 7100.0, 1.0, -2.4),
]

FREQUENCIES = [20.0 * 2.0 ** (k / 6.0) for k in range(60)] + [20000.0]


def coefficients(kind, f, q, gain_db):
    """b0, b1, b2, a0, a1, a2 of one stage (the audio EQ cookbook's; shelves in
    their Q form)."""
    if kind == "high-pass":
        n = math.tan(math.pi * f / RATE)
        c = 1.0 / (1.0 + n / q + n * n)
        return c, -2.0 * c, c, 1.0, 2.0 * c * (n * n - 1.0), c * (1.0 - n / q + n * n)
    a = math.sqrt(10.0 ** (gain_db / 20.0))
    w = 2.0 * math.pi * f / RATE
    cw = math.cos(w)
    if kind == "peak":
        alpha = math.sin(w) / (2.0 * q)
        return 1.0 + alpha * a, -2.0 * cw, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cw, 1.0 - alpha / a
    beta = math.sin(w) * math.sqrt(a) / q
    if kind == "low shelf":
        return (a * ((a + 1) - (a - 1) * cw + beta), 2 * a * ((a - 1) - (a + 1) * cw), a * ((a + 1) - (a - 1) * cw - beta),
                (a + 1) + (a - 1) * cw + beta, -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - beta)
    return (a * ((a + 1) + (a - 1) * cw + beta), -2 * a * ((a - 1) + (a + 1) * cw), a * ((a + 1) + (a - 1) * cw - beta),
            (a + 1) - (a - 1) * cw + beta, 2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - beta)


def magnitude_db(frequency):
    z = cmath.exp(-2j * math.pi * frequency / RATE)
    h = 1.0
    for stage in STAGES:
        b0, b1, b2, a0, a1, a2 = coefficients(*stage)
        h *= (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z)
    return 20.0 * math.log10(abs(h))


def main():
    print("// The car response at 48 kHz, in dB, at 1/6-octave steps from 20 Hz to")
    print("// 20 kHz. Written by car_response_table.py from the stage list, apart from")
    print("// the plug-in's code; do not edit.")
    print("#pragma once")
    print()
    print("struct CarResponsePoint")
    print("{")
    print("    double frequency, magnitudeDb;")
    print("};")
    print()
    print("constexpr double carResponseRate = %.1f;" % RATE)
    print()
    print("constexpr CarResponsePoint carResponseTable[] = {")
    for f in FREQUENCIES:
        print("    { %.6f, %.6f }," % (f, magnitude_db(f)))
    print("};")


if __name__ == "__main__":
    main()
