#!/usr/bin/python3
"""Tests of the committed pictures and waves, of assetgen and of check_asset.py.

    test_assets.py --root REPO [--assetgen PATH] [unittest arguments, e.g. a class name]

Formats are read with well-kept readers (Python's wave module, sox, PIL),
not with our own code alone. The sound checks measure what a listener
would hear (level, pitch, the loop seam); the picture checks what a pilot
would see (lit against unlit, which way the lever points, black round the
hardware).
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import asset_figures as af  # noqa: E402

ROOT = af.REPO_ROOT
ASSETGEN = None

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(ROOT, "tools"))
import roster  # noqa: E402

# The pictures every module of the roster embeds, at the size its entry fixes.
BITMAPS = {os.path.relpath(m.resource(rel), ROOT): m.size for m in roster.modules() for rel in m.bitmaps.values()}
# The waves every module of the roster embeds, at the sample size its entry gives.
WAVES = {}
for m in roster.modules():
    for _, rel, bits in m.waves:
        WAVES.setdefault(os.path.relpath(m.resource(rel), ROOT), bits)
# How assetgen lays out the shipped waves: the chunks in order (id, body
# length) and the file's length. The walks differ on purpose (a "fact" chunk
# or none, an 18-byte format), so the modules' wave walk meets each; a wave
# not listed here is checked by its format alone.
CLICK = ([("fmt ", 18), ("fact", 4), ("data", 438)], 496)
LAYOUTS = {
    "gauges/feedswitch/res/click.wav": CLICK,
    "gauges/crankswitch/res/click.wav": CLICK,
    "gauges/feedswitch/res/down.wav": ([("fmt ", 16), ("data", 312494)], 312538),
    "gauges/crankswitch/res/down.wav": ([("fmt ", 16), ("fact", 4), ("data", 312494)], 312550),
    "gauges/crankswitch/res/spool.wav": ([("fmt ", 16), ("fact", 4), ("data", 352590)], 352646),
    "gauges/crankswitch/res/roar.wav": ([("fmt ", 16), ("fact", 4), ("data", 70824)], 70880),
}
CHECKER = None  # set in main


def path(rel):
    return os.path.join(ROOT, rel)


def run_checker(*args):
    return subprocess.run([sys.executable, CHECKER, *args], capture_output=True, text=True)


def chunks(data):
    out, pos = [], 12
    while pos + 8 <= len(data):
        cid, size = struct.unpack_from("<4sI", data, pos)
        out.append((cid.decode("latin-1"), size))
        pos += 8 + size + (size & 1)
    return out


def rgb(rel):
    return np.asarray(Image.open(path(rel)).convert("RGB")).astype(np.int32)


def luminance(a):
    return 0.299 * a[..., 0] + 0.587 * a[..., 1] + 0.114 * a[..., 2]


def disk(shape, cx, cy, r0, r1):
    yy, xx = np.mgrid[0:shape[0], 0:shape[1]]
    r = np.hypot(xx + 0.5 - cx, yy + 0.5 - cy)
    return (r >= r0) & (r < r1)


class Regeneration(unittest.TestCase):
    def test_assetgen_reproduces_the_committed_files(self):
        self.assertIsNotNone(ASSETGEN, "pass --assetgen")
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([ASSETGEN, out], check=True)
            written = sorted(os.path.relpath(os.path.join(d, f), out)
                             for d, _, files in os.walk(out) for f in files)
            embedded = {*BITMAPS, *WAVES}
            self.assertEqual([rel for rel in written if rel not in embedded], [],
                             "assetgen writes these, which no entry of gauges/roster.json embeds")
            self.assertEqual(sorted(embedded - set(written)), [],
                             "gauges/roster.json embeds these, which assetgen does not write (tools/assetgen)")
            for rel in written:
                with open(os.path.join(out, rel), "rb") as a, open(path(rel), "rb") as b:
                    self.assertTrue(a.read() == b.read(), f"{rel} differs from what assetgen writes")


class Formats(unittest.TestCase):
    def test_bitmaps(self):
        for rel, (w, h) in BITMAPS.items():
            with self.subTest(rel):
                im = Image.open(path(rel))
                self.assertEqual((im.format, im.mode, im.size), ("BMP", "P", (w, h)))
                self.assertEqual(len(im.getpalette()), 256 * 3)
                self.assertEqual(im.info.get("compression"), 0)
                with open(path(rel), "rb") as f:
                    self.assertGreater(struct.unpack_from("<i", f.read(26), 22)[0], 0, "rows bottom-up")
                r = run_checker("bitmap", path(rel), str(w), str(h))
                self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_waves(self):
        sox = shutil.which("sox")
        self.assertEqual(sorted(set(LAYOUTS) - set(WAVES)), [], "LAYOUTS lists waves no roster entry embeds")
        for rel, bits in WAVES.items():
            with self.subTest(rel):
                with open(path(rel), "rb") as f:
                    data = f.read()
                layout = chunks(data)
                if rel in LAYOUTS:
                    self.assertEqual((layout, len(data)), LAYOUTS[rel])
                self.assertEqual(layout[-1][0], "data", "the samples come last")
                samples = layout[-1][1] // (bits // 8)
                with wave.open(path(rel), "rb") as w:
                    self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()),
                                     (1, bits // 8, 22050, samples))
                if sox:
                    info = subprocess.run([sox, "--i", path(rel)], capture_output=True, text=True, check=True).stdout
                    fields = dict(re.findall(r"^(\w[\w ]*?)\s*: (.*)$", info, re.M))
                    self.assertEqual(fields["Channels"], "1")
                    self.assertEqual(fields["Sample Rate"], "22050")
                    self.assertEqual(fields["Precision"], f"{bits}-bit")
                    self.assertIn(f"= {samples} samples", fields["Duration"])
                r = run_checker("wave", path(rel), str(bits))
                self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_the_two_run_downs_are_different_sounds(self):
        a, _ = af.read_wave(path("gauges/feedswitch/res/down.wav"))
        b, _ = af.read_wave(path("gauges/crankswitch/res/down.wav"))
        self.assertEqual(len(a), len(b))
        self.assertGreater(np.mean(a != b), 0.9)


class Sounds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.waves = {rel: af.read_wave(path(rel)) for rel in WAVES}

    def test_levels_and_ends(self):
        for rel, (x, _) in self.waves.items():
            lsb = 1.0 / 128 if WAVES[rel] == 8 else 1.0 / 32768
            with self.subTest(rel):
                self.assertLessEqual(af.peak_dbfs(x), -1.0, "peak at or above -1 dBFS")
                self.assertLess(abs(np.mean(x)), 0.005, "DC offset")
                # A wave that starts or stops away from the midpoint clicks.
                self.assertLessEqual(abs(x[0]), max(2 * lsb, 0.005))
                self.assertLessEqual(abs(x[-1]), max(2 * lsb, 0.005))

    def test_click_is_short_and_bright(self):
        x, rate = self.waves["gauges/feedswitch/res/click.wav"]
        energy = np.cumsum(x * x)
        self.assertGreater(energy[int(0.010 * rate)] / energy[-1], 0.9, "energy after the first 10 ms")
        self.assertGreater(af.centroid(x, rate), 1500.0)

    def test_spool_rises_and_run_downs_fall(self):
        cases = [  # file, +1 rising or -1 falling, where along the sound the two whine readings are taken
            ("gauges/crankswitch/res/spool.wav", +1, (0.1, 0.9)),
            ("gauges/feedswitch/res/down.wav", -1, (0.1, 0.6)),
            ("gauges/crankswitch/res/down.wav", -1, (0.1, 0.6)),
        ]
        for rel, sense, (early, late) in cases:
            x, rate = self.waves[rel]
            first, last = af.ends(x, rate)
            with self.subTest(rel):
                loud = sense * 20 * np.log10(af.rms(last) / af.rms(first))
                self.assertGreater(loud, 6.0, "loudness change, first to last second, in dB")
                whine = (af.whine_hz(af.window_at(x, rate, early), rate),
                         af.whine_hz(af.window_at(x, rate, late), rate))
                self.assertGreater(sense * np.log2(whine[1] / whine[0]), 0.5, f"whine {whine} Hz")
                bright = (af.centroid(first, rate), af.centroid(last, rate))
                self.assertGreater(sense * (bright[1] - bright[0]), 0.0, f"spectral centroid {bright} Hz")

    def test_roar_loops_without_a_seam(self):
        x, _ = self.waves["gauges/crankswitch/res/roar.wav"]
        seam, inside = af.seam_step(x)
        self.assertLessEqual(seam, np.percentile(inside, 99))
        seam_error, inside_error = af.seam_prediction(x)
        self.assertLessEqual(seam_error, np.percentile(inside_error, 99))
        # Steady: no quarter of the loop is louder or quieter than the whole by 1.5 dB.
        whole = af.rms(x)
        for q in np.array_split(x, 4):
            self.assertLess(abs(20 * np.log10(af.rms(q) / whole)), 1.5)

    def test_seam_measure_catches_spliced_loops(self):
        # The measure must tell a cut from a loop. Join the roar to itself
        # with a piece left out: a measure blind to joins would flag about
        # one in a hundred; it must flag most (a few joins land, by chance,
        # where the wave runs on smoothly).
        x, _ = self.waves["gauges/crankswitch/res/roar.wav"]
        flagged = 0
        for k in range(20):
            cut = len(x) * (k + 1) // 22
            spliced = np.concatenate([x[cut:], x[:cut - 150 * (k + 1)]])
            seam_error, inside = af.seam_prediction(spliced)
            flagged += seam_error > np.percentile(inside, 99)
        self.assertGreaterEqual(flagged, 10)


class Pictures(unittest.TestCase):
    def test_corners_are_pure_black(self):
        for rel in BITMAPS:
            a = rgb(rel)
            with self.subTest(rel):
                for corner in (a[:2, :2], a[:2, -2:], a[-2:, :2], a[-2:, -2:]):
                    self.assertEqual(int(np.abs(corner).max()), 0)

    def test_lamp(self):
        unlit, lit = rgb("gauges/warnlamp/res/lamp_unlit.bmp"), rgb("gauges/warnlamp/res/lamp_lit.bmp")
        face = disk(unlit.shape, 32.5, 32.5, 0, 18)
        bezel = disk(unlit.shape, 32.5, 32.5, 26, 30)
        self.assertGreater(luminance(lit)[face].mean(), luminance(unlit)[face].mean() + 60)
        for a in (unlit, lit):
            red = a[face].mean(axis=0)
            self.assertGreater(red[0], 2 * max(red[1], red[2]), "the face is red")
        # The same silver bezel round both faces: grey, and unchanged by lighting.
        ring = unlit[bezel]
        self.assertLess(np.mean(ring.max(axis=1) - ring.min(axis=1)), 20)
        self.assertLessEqual(int(np.abs(lit[bezel] - unlit[bezel]).max()), 8)

    def test_rocker_changes_only_inside_its_housing(self):
        off, on = rgb("gauges/shared/res/rocker_off.bmp"), rgb("gauges/shared/res/rocker_on.bmp")
        rows = np.nonzero((off.sum(axis=2) > 0).any(axis=1) | (on.sum(axis=2) > 0).any(axis=1))[0]
        bottom = rows.max() + 1
        self.assertLessEqual(bottom, off.shape[0] * 3 // 4, "the rocker sits in the upper part")
        self.assertEqual(int(off[bottom:].max()), 0)
        self.assertEqual(int(on[bottom:].max()), 0)
        self.assertGreater(int(np.abs(off[:bottom] - on[:bottom]).sum(axis=2).astype(bool).sum()), 100)

    def test_rocker_reads_its_position(self):
        # The paddle's two halves, either side of the pivot, inside its edges.
        upper, lower = (slice(12, 34), slice(14, 42)), (slice(36, 57), slice(14, 42))
        for rel, selected, pressed in (("gauges/shared/res/rocker_off.bmp", lower, lower),
                                       ("gauges/shared/res/rocker_on.bmp", upper, upper)):
            lum = luminance(rgb(rel))
            other = lower if selected is upper else upper
            with self.subTest(rel):
                # The selected legend is the brightest thing on the switch, by far.
                self.assertGreater(lum[selected].max(), lum[other].max() + 60, "the selected legend reads")
                self.assertGreater(lum[selected].max(), 200)
                # The pressed half lies in shadow, the raised one in the light.
                self.assertLess(np.median(lum[pressed]), np.median(lum[other]) - 12, "the pressed half is darker")

    def test_lever_points_down_then_up(self):
        for rel, sense in (("gauges/crankswitch/res/lever_down.bmp", +1), ("gauges/crankswitch/res/lever_up.bmp", -1)):
            a = rgb(rel)
            red = (a[..., 0] > 100) & (a[..., 0] > 2 * a[..., 1])
            with self.subTest(rel):
                self.assertGreater(red.sum(), 30, "a red tip")
                tip_row = np.nonzero(red)[0].mean()
                self.assertGreater(sense * (tip_row - a.shape[0] / 2), 20, "tip far below (down) or above (up)")


class Checker(unittest.TestCase):
    """check_asset.py on broken copies of good files."""

    @staticmethod
    def patch(data, offset, fmt, value):
        data = bytearray(data)
        struct.pack_into(fmt, data, offset, value)
        return bytes(data)

    def test_bad_files(self):
        with open(path("gauges/warnlamp/res/lamp_lit.bmp"), "rb") as f:
            bmp = f.read()
        with open(path("gauges/crankswitch/res/roar.wav"), "rb") as f:
            wav = f.read()
        cases = [  # name, file bytes, checker arguments after the file, expected message
            ("wrong size", bmp, ["bitmap", "56", "94"], "size is 65x65, expected 56x94"),
            ("wrong bpp", self.patch(bmp, 28, "<H", 24), ["bitmap", "65", "65"], "bits per pixel is 24, expected 8"),
            ("compressed", self.patch(bmp, 30, "<I", 1), ["bitmap", "65", "65"], "compression is 1, expected 0"),
            ("top-down", self.patch(bmp, 22, "<i", -65), ["bitmap", "65", "65"], "height is -65"),
            ("short palette", self.patch(bmp, 46, "<I", 16), ["bitmap", "65", "65"], "palette has 16 entries, expected 256"),
            ("truncated bitmap", bmp[:-4], ["bitmap", "65", "65"], "file size of 5498 bytes, expected 5494"),
            ("not a bitmap", wav, ["bitmap", "65", "65"], "signature is b'RI', expected b'BM'"),
            ("stereo", self.patch(wav, 22, "<H", 2), ["wave", "16"], "channel count is 2, expected 1"),
            ("wrong rate", self.patch(wav, 24, "<I", 44100), ["wave", "16"], "sample rate is 44100 Hz, expected 22050 Hz"),
            ("wrong depth", wav, ["wave", "8"], "bits per sample is 16, expected 8"),
            ("not PCM", self.patch(wav, 20, "<H", 3), ["wave", "16"], "format tag is 3, expected 1"),
            ("not RIFF", b"RIFX" + wav[4:], ["wave", "16"], "first four bytes are b'RIFX', expected b'RIFF'"),
            ("truncated wave", wav[:-2], ["wave", "16"], "RIFF size is 70872, expected 70870"),
            ("no data", wav.replace(b"data", b"junk", 1), ["wave", "16"], "no 'data' chunk"),
            ("fact disagrees", self.patch(wav, 44, "<I", 1), ["wave", "16"], "'fact' sample count is 1, expected 35412"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for name, data, args, message in cases:
                with self.subTest(name):
                    bad = os.path.join(tmp, name.replace(" ", "_"))
                    with open(bad, "wb") as f:
                        f.write(data)
                    r = run_checker(args[0], bad, *args[1:])
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stdout, "")
                    lines = r.stderr.splitlines()
                    self.assertEqual(len(lines), 1, r.stderr)
                    self.assertTrue(lines[0].startswith(f"{bad}: error: "), lines[0])
                    self.assertIn(message, lines[0])


def main():
    global ROOT, ASSETGEN, CHECKER
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=af.REPO_ROOT)
    parser.add_argument("--assetgen")
    args, rest = parser.parse_known_args()
    ROOT, ASSETGEN = os.path.abspath(args.root), args.assetgen
    CHECKER = os.path.join(ROOT, "tools", "check_asset.py")
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
