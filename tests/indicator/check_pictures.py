#!/usr/bin/python3
"""The indicator lamps' pictures as a pilot sees them: the lit lens far
brighter than the dark one and of the lamp's own colour (PUMP green, START
amber), the same silver bezel round both, black outside it.

usage: check_pictures.py
"""
import os
import sys

import numpy as np
from PIL import Image

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gauges", "indicator", "res")
CENTRE, LENS, BEZEL = 32.5, 18, (26, 30)
# name: (index of the strongest channel, index of the weakest)
LAMPS = {"pump": (1, 2), "start": (0, 2)}

failures = []


def rgb(name):
    return np.asarray(Image.open(os.path.join(RES, name)).convert("RGB")).astype(int)


def ring(shape, r0, r1):
    yy, xx = np.mgrid[0:shape[0], 0:shape[1]]
    r = np.hypot(xx + 0.5 - CENTRE, yy + 0.5 - CENTRE)
    return (r >= r0) & (r < r1)


def check(ok, message):
    if not ok:
        failures.append(message)


for lamp, (strong, weak) in LAMPS.items():
    unlit, lit = rgb(f"{lamp}_unlit.bmp"), rgb(f"{lamp}_lit.bmp")
    check(unlit.shape == (65, 65, 3) and lit.shape == (65, 65, 3), f"{lamp}: expected 65 x 65 pictures")
    face, bezel = ring(unlit.shape, 0, LENS), ring(unlit.shape, *BEZEL)
    brighter = lit[face].mean() - unlit[face].mean()
    check(brighter > 60, f"{lamp}: expected the lit lens far brighter than the dark one, found {brighter:.0f} brighter")
    for what, a in (("dark", unlit), ("lit", lit)):
        colour = a[face].mean(axis=0)
        check(colour[strong] > 1.5 * colour[weak], f"{lamp}, {what}: expected the lens's own colour, found {colour}")
    check(np.abs(lit[bezel] - unlit[bezel]).max() <= 8, f"{lamp}: expected the same bezel lit and dark")
    outside = ~ring(unlit.shape, 0, 32)
    check(unlit[outside].max() == 0 and lit[outside].max() == 0, f"{lamp}: expected black outside the bezel")
    # The legend reads: on the lit lens the letters stand out from the glass.
    middle = lit[28:38, 12:53].sum(axis=2)
    check(middle.max() - np.percentile(middle, 20) > 200, f"{lamp}: expected a bright legend across the lit lens")

for f in failures:
    print("FAILED:", f)
print(f"indicator pictures: {len(LAMPS)} lamps, {len(failures)} failure(s)")
sys.exit(1 if failures else 0)
