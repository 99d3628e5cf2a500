#!/usr/bin/python3
"""Measurements of the gauge sounds, shared by the asset tests.

Run on its own it prints, for every wave, its duration, peak level,
DC offset, loudness and pitch at start and end, and for the roar loop the
seam figures:

    python3 tests/assets/asset_figures.py [REPO_ROOT]
"""
import os
import sys
import wave

import numpy as np

REPO_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))



def roster_waves(root):
    """Every wave a module of the roster embeds, once, in roster order."""
    sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
    sys.path.insert(0, os.path.join(root, "tools"))
    import roster
    waves = []
    for m in roster.load(os.path.join(root, "gauges", "roster.json"), root):
        for _, path in m.wave_files():
            rel = os.path.relpath(path, root)
            if rel not in waves:
                waves.append(rel)
    return waves


def read_wave(path):
    """Samples as floats in [-1, 1) of full scale, and the sample rate."""
    with wave.open(path, "rb") as w:
        width, rate, frames = w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    if width == 1:
        x = (np.frombuffer(raw, dtype=np.uint8).astype(np.float64) - 128.0) / 128.0
    else:
        x = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    return x, rate


def peak_dbfs(x):
    return 20.0 * np.log10(np.max(np.abs(x)))


def rms(x):
    return float(np.sqrt(np.mean(x * x)))


def spectrum(x, rate):
    win = np.hanning(len(x))
    mag = np.abs(np.fft.rfft(x * win))
    return np.fft.rfftfreq(len(x), 1.0 / rate), mag


def centroid(x, rate):
    freqs, mag = spectrum(x, rate)
    power = mag * mag
    return float(np.sum(freqs * power) / np.sum(power))


def whine_hz(x, rate, lo=200.0, hi=6000.0):
    """Frequency of the strongest partial between lo and hi: the whine."""
    freqs, mag = spectrum(x, rate)
    band = (freqs >= lo) & (freqs <= hi)
    return float(freqs[band][np.argmax(mag[band])])


def ends(x, rate, seconds=1.0):
    n = int(rate * seconds)
    return x[:n], x[-n:]


def window_at(x, rate, fraction, seconds=0.25):
    n = int(rate * seconds)
    start = int((len(x) - n) * fraction)
    return x[start:start + n]


def seam_step(x):
    """Step across the loop seam (last sample to first) and the inside steps."""
    inside = np.abs(np.diff(x))
    return abs(x[0] - x[-1]), inside


def seam_prediction(x, order=24, span=8):
    """How well the samples just after the loop seam follow from those before it.

    A linear predictor of `order` taps is fitted over the inside of the loop.
    Returns the RMS prediction error over the first `span` samples of the
    loop, each predicted from the samples before it round the seam, and the
    same figure for every run of `span` samples inside the loop.
    """
    n = len(x)
    loop = np.concatenate([x, x[:span]])
    past = np.lib.stride_tricks.sliding_window_view(loop, order)  # past[i] = loop[i:i+order]
    inside = past[:n - order]
    taps, *_ = np.linalg.lstsq(inside, x[order:], rcond=None)
    inside_sq = (inside @ taps - x[order:]) ** 2
    across_sq = (past[n - order:n - order + span] @ taps - loop[n:n + span]) ** 2
    inside_runs = np.sqrt(np.convolve(inside_sq, np.ones(span) / span, "valid"))
    return float(np.sqrt(np.mean(across_sq))), inside_runs


def figures(root):
    lines = []
    for rel in roster_waves(root):
        x, rate = read_wave(os.path.join(root, rel))
        line = (f"{rel}: {len(x) / rate:.3f} s, peak {peak_dbfs(x):.2f} dBFS, "
                f"DC {np.mean(x):+.5f} FS, first/last {x[0]:+.4f}/{x[-1]:+.4f} FS")
        if len(x) > 2 * rate:
            a, b = ends(x, rate)
            whine = [whine_hz(window_at(x, rate, f), rate) for f in (0.1, 0.6)]
            line += (f"\n    RMS first/last second {20 * np.log10(rms(a)):.1f}/{20 * np.log10(rms(b)):.1f} dBFS"
                     f"\n    strongest partial above 200 Hz at 10%/60% of the way {whine[0]:.0f}/{whine[1]:.0f} Hz,"
                     f" centroid first/last second {centroid(a, rate):.0f}/{centroid(b, rate):.0f} Hz")
        if rel.endswith("roar.wav"):
            seam, inside = seam_step(x)
            pred_seam, pred_inside = seam_prediction(x)
            line += (f"\n    RMS {20 * np.log10(rms(x)):.1f} dBFS; seam step {seam:.5f} FS vs inside steps"
                     f" median {np.median(inside):.5f}, 99th percentile {np.percentile(inside, 99):.5f},"
                     f" max {np.max(inside):.5f}"
                     f"\n    prediction error across the seam {pred_seam:.5f} FS vs inside"
                     f" median {np.median(pred_inside):.5f}, 99th percentile {np.percentile(pred_inside, 99):.5f}")
        lines.append(line)
    return "\n".join(lines)


if __name__ == "__main__":
    print(figures(sys.argv[1] if len(sys.argv) > 1 else REPO_ROOT))
