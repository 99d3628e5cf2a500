#!/usr/bin/python3
"""Draws a bench run as one PNG chart: usage: chart.py RUN.json CHART.png

Top: host readings over time (the engine readings with the 8092 line the
switches watch). Middle: the named variables and each gauge's overlay picture
(a lamp lit, a switch at ON or held), one band each. Bottom: each module's key events as marks on a row of their
own, and each sound it plays as bars (hatched while looping) on its own row.

A long run that idles for a while keeps its events readable: the time axis
shows the stretches where something happens (an event, a sound, a changing
reading, with some time either side), and each long idle gap between them is
cut out down to a narrow grey band marked with how long it was.
"""
import bisect
import itertools
import json
import os
import re
import signal
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
# Names from the run are text, never mathtext ("$" in a file name).
matplotlib.rcParams["text.parse_math"] = False
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FuncFormatter  # noqa: E402

# Time kept either side of an event, the shortest idle gap that is cut, and
# the width a cut gap keeps on the axis, in seconds.
PAD_SECONDS = 3.0
MIN_GAP_SECONDS = 30.0
CUT_WIDTH_SECONDS = 1.5

# What the chart draws is bounded whatever the run, so that any run the bench
# takes charts in a few seconds: marks and bars closer than a pixel of the
# time axis are drawn as one, and a row names at most this many of its values.
AXIS_PIXELS = 1200  # the time axis, at the chart's size and resolution
MAX_VALUE_LABELS = 30


# Readings are held and drawn at every tick: a line's strokes change with the
# points it has, and a ramp changes at every tick anyway.
STEPPED_KINDS = ("variables", "overlays")


def steps(values):
    """A series of a value at every tick as the ticks where it changes:
    [(tick, value)], the first at tick 0. The chart holds and draws named
    variables and overlays as these, so that what they cost grows with what
    changed, not with every name at every tick."""
    if not values:
        return []
    return [(0, values[0])] + [(t, v) for t, (before, v) in enumerate(zip(values, itertools.islice(values, 1, None)), 1)
                               if v != before]


# A series as the bench writes it, one to a line.
SERIES_LINE = re.compile(r'^(    "(?:[^"\\]|\\.)*": )(\[.*\])(,?)$')
SECTION_LINE = re.compile(r'^  "(\w+)": \{$')


def load(path):
    """The run's data with each series of named variables and overlays as its
    steps. The bench's series are read one line at a time, so that a run's
    every value at every tick is never held at once; any other JSON is read
    whole."""
    series, kept, section = [], [], None
    with open(path, encoding="utf-8") as f:
        for line in f:
            opened = SECTION_LINE.match(line.rstrip("\n"))
            if opened or line.startswith("  }"):
                section = opened.group(1) if opened else None
            m = SERIES_LINE.match(line.rstrip("\n")) if section in STEPPED_KINDS else None
            if m:
                series.append(steps(json.loads(m.group(2))))
                line = f"{m.group(1)}{len(series) - 1}{m.group(3)}\n"  # its index in `series`
            kept.append(line)
    run = json.loads("".join(kept))
    for kind in STEPPED_KINDS:
        run[kind] = {k: series[v] if isinstance(v, int) else steps(v) for k, v in run[kind].items()}
    return run


def at_ticks(series, ticks):
    """A series' steps expanded to the value at each of `ticks` (rising)."""
    out, i = [], 0
    for t in ticks:
        while i + 1 < len(series) and series[i + 1][0] <= t:
            i += 1
        out.append(series[i][1])
    return out


def snap(vertices):
    """Whether a band is snapped to pixels, as matplotlib decides for one
    drawn through `vertices` points (a value at every tick), so that drawing
    it through its steps alone gives the same picture."""
    return False if vertices > 1024 else None


def event_ticks(run):
    """Every tick at which something happens in the run."""
    ticks = set(run["pictures"])
    ticks.update(k["tick"] for k in run["keys"])
    for s in run["sounds"]:
        ticks.update((s["start"], s["end"]))
    for values in run["readings"].values():
        ticks.update(t for t in range(1, len(values)) if values[t] != values[t - 1])
    for kind in STEPPED_KINDS:
        for series in run[kind].values():
            ticks.update(t for t, _ in series[1:])
    ticks.update((0, run["run_ticks"] - 1))
    return sorted(t for t in ticks if 0 <= t < run["run_ticks"])


class Layout:
    """The time axis: the stretches shown at full scale, the idle gaps cut
    between them, and the map from a run's seconds to the axis."""

    def __init__(self, run):
        rate = run["ticks_per_second"]
        pad, min_gap = PAD_SECONDS * rate, MIN_GAP_SECONDS * rate
        self.rate = rate
        self.stretches = []  # [start, end] ticks, shown at full scale
        for t in event_ticks(run):
            if self.stretches and t - self.stretches[-1][1] <= min_gap + 2 * pad:
                self.stretches[-1][1] = t
            else:
                self.stretches.append([t, t])
        last = max(run["run_ticks"] - 1, 0)
        self.stretches = [[max(0, a - pad), min(last + 1, b + pad)] for a, b in self.stretches] or [[0, last + 1]]
        self.gaps = [(a[1], b[0]) for a, b in zip(self.stretches, self.stretches[1:])]  # cut, in ticks
        cut = CUT_WIDTH_SECONDS * rate
        # The axis position (in ticks of the axis) where each stretch begins.
        self.starts, at = [], 0.0
        for a, b in self.stretches:
            self.starts.append(at)
            at += (b - a) + cut
        self.width = at - cut  # in axis ticks
        self.ends = [b for _, b in self.stretches]

    def x(self, seconds):
        """Where a time of the run lies on the axis (in axis seconds)."""
        tick, cut = max(seconds * self.rate, 0), CUT_WIDTH_SECONDS * self.rate
        # The first stretch that does not end before the tick.
        i = bisect.bisect_left(self.ends, tick)
        if i == len(self.stretches):
            return self.width / self.rate
        a = self.stretches[i][0]
        if tick < a:  # in the cut gap before this stretch: squeezed into the cut's width
            before = self.stretches[i - 1][1]
            return (self.starts[i] - cut + cut * (tick - before) / (a - before)) / self.rate
        return (self.starts[i] + tick - a) / self.rate

    def seconds(self, x):
        """The run's time at an axis position (for the tick labels)."""
        at, cut = max(x * self.rate, 0), CUT_WIDTH_SECONDS * self.rate
        for i, (a, b) in enumerate(self.stretches):
            if at < self.starts[i]:
                before = self.stretches[i - 1][1]
                return (before + (a - before) * (at - (self.starts[i] - cut)) / cut) / self.rate
            if at <= self.starts[i] + (b - a):
                return (a + at - self.starts[i]) / self.rate
        return self.stretches[-1][1] / self.rate

    def shown_fraction(self, start_seconds, end_seconds):
        """The share of the axis that a span of the run takes."""
        return (self.x(end_seconds) - self.x(start_seconds)) / (self.width / self.rate)


def merged(spans, resolution):
    """(start, width) spans with the ones less than `resolution` apart joined."""
    out = []
    for start, stop in sorted(spans):
        if out and start - out[-1][1] < resolution:
            out[-1][1] = max(out[-1][1], stop)
        else:
            out.append([start, stop])
    return [(a, b - a) for a, b in out]


def draw(run):
    """The chart of a run, as a matplotlib figure."""
    rate = run["ticks_per_second"]
    layout = Layout(run)
    seconds = [layout.x(t / rate) for t in range(run["run_ticks"])]
    end = layout.width / rate
    pixel = max(end, 1e-9) / AXIS_PIXELS

    fig, (ax_r, ax_v, ax_e) = plt.subplots(3, 1, figsize=(12, 9), sharex=True,
                                           gridspec_kw={"height_ratios": [3, 2, 2]})
    fig.suptitle(f"{run['scenario']}: {run['run_ticks']} ticks at {rate} a second")

    # Engine readings on the left scale; any other reading (a generator's
    # load, say) on a scale of its own at the right.
    engine_tokens = ("240", "170")
    others = [t for t in run["readings"] if t not in engine_tokens]
    ax_o = ax_r.twinx() if others and len(others) < len(run["readings"]) else ax_r
    lines = []
    for n, (token, values) in enumerate(sorted(run["readings"].items(), key=lambda kv: int(kv[0]))):
        ax = ax_o if token in others else ax_r
        lines += ax.plot(seconds, values, color=f"C{n}", label=f"host {token}" + (" (right)" if ax is not ax_r else ""))
    if any(t in run["readings"] for t in engine_tokens):
        lines.append(ax_r.axhline(8092, color="grey", linestyle="--", linewidth=0.8, label="8092"))
    ax_r.set_ylabel("reading")
    if lines:
        ax_r.legend(handles=lines, loc="upper left", fontsize="small")
    ax_r.grid(alpha=0.3)

    # One band a row: filled while the variable is not 0, or the overlay shown.
    rows = [(name, run["variables"][name]) for name in sorted(run["variables"])]
    rows += [(f"{alias}: overlay shown", values) for alias, values in run["overlays"].items()]
    for row, (name, series) in enumerate(rows):
        colour = f"C{row % 10}"
        # The steps and the last tick: the same band as a value at every tick
        # (and a tick between, as a level band at 0 is drawn apart with two).
        band = [step for step in series if step[0] < run["run_ticks"]]
        if band and band[-1][0] < run["run_ticks"] - 1:
            band.append((run["run_ticks"] - 1, at_ticks(series, [run["run_ticks"] - 1])[0]))
        if len(band) == 2 and run["run_ticks"] > 2:
            band.insert(1, (1, band[0][1]))
        ax_v.fill_between([seconds[t] for t, _ in band], row, [row + (0.8 if v else 0) for _, v in band], step="post",
                          color=colour, alpha=0.5, snap=snap(4 * run["run_ticks"] + 1))
        changes = [(t, v) for t, v in series if v not in (0, 1)]
        for t, v in changes[:MAX_VALUE_LABELS]:
            ax_v.annotate(str(v), (seconds[t], row + 0.4), fontsize="x-small")
        if len(changes) > MAX_VALUE_LABELS:
            ax_v.annotate(f"(+{len(changes) - MAX_VALUE_LABELS:,} more values)", (1.0, row + 0.4),
                          xycoords=("axes fraction", "data"), ha="right", fontsize="x-small")
    ax_v.set_yticks([row + 0.4 for row in range(len(rows))], [name for name, _ in rows], fontsize="small")
    ax_v.set_ylim(-0.2, max(len(rows), 1))
    ax_v.set_title("named variables (filled while not 0) and pictures (filled while the overlay shows)",
                   fontsize="small")
    ax_v.grid(alpha=0.3, axis="x")

    # One row for each module's key events, one for each sound it plays.
    labels = []
    for module in sorted({s["module"] for s in run["sounds"]} | {k["module"] for k in run["keys"]}):
        if any(k["module"] == module for k in run["keys"]):
            labels.append((module, None))
        for name in dict.fromkeys(s["name"] for s in run["sounds"] if s["module"] == module):
            labels.append((module, name))
    rows = {label: i for i, label in enumerate(reversed(labels))}
    # One set of bars a row and kind (looping or not), however many plays it holds.
    colours = {}
    bars = {}
    for s in run["sounds"]:
        colours.setdefault(s["name"], f"C{len(colours)}")
        start, stop = layout.x(s["start"] / rate), layout.x(max(s["end"], s["start"] + 1) / rate)
        bars.setdefault((s["module"], s["name"], s["looping"]), []).append((start, stop))
    for (module, name, looping), spans in bars.items():
        ax_e.broken_barh(merged(spans, pixel), (rows[(module, name)] - 0.35, 0.7), facecolors=colours[name],
                         hatch="//" if looping else None, edgecolor="black", linewidth=0.5)
    # One plot call a row, however many key events it holds, one mark a
    # pixel; each event is named once, at its first mark.
    marks = {}
    first = {}
    for k in run["keys"]:
        row = rows[(k["module"], None)]
        x = layout.x(k["tick"] / rate)
        marks.setdefault(row, set()).add(round(x / pixel))
        first.setdefault(k["event"], (x, row))
    for row, xs in marks.items():
        xs = sorted(xs)
        ax_e.plot([x * pixel for x in xs], [row] * len(xs), linestyle="none", marker="|", color="black", markersize=12)
    for event, where in first.items():
        ax_e.annotate(event, where, textcoords="offset points", xytext=(3, 5), fontsize="x-small")
    names = [f"{m} keys" if n is None else f"{m} {n}" for m, n in reversed(labels)]
    ax_e.set_yticks(range(len(names)), names, fontsize="small")
    ax_e.set_ylim(-0.7, max(len(names), 1) - 0.3)
    title = "sounds (bars, hatched: looping) and key events (marks)"
    if not run["sounds_visible"]:
        title = "key events (marks); sounds are not visible to this build"
    ax_e.set_title(title, fontsize="small")
    pictured = [layout.x(tick / rate) for tick in run["pictures"]]
    for ax in (ax_r, ax_v, ax_e):
        ax.vlines(pictured, 0, 1, transform=ax.get_xaxis_transform(), color="green", alpha=0.3, linewidth=0.8)
    label = "seconds (green lines: pictures)"
    for gap_start, gap_end in layout.gaps:
        x0, x1 = layout.x(gap_start / rate), layout.x(gap_end / rate)
        for ax in (ax_r, ax_v, ax_e):
            ax.axvspan(x0, x1, color="grey", alpha=0.25, hatch="////", linewidth=0)
        ax_r.annotate(f"{(gap_end - gap_start) / rate:,.0f} s idle", ((x0 + x1) / 2, 1.0), xycoords=("data", "axes fraction"),
                      rotation=90, ha="center", va="top", fontsize="x-small")
    if layout.gaps:
        label += f"; grey: idle stretches cut out ({len(layout.gaps)})"
        cuts = [(layout.x(a / rate), layout.x(b / rate)) for a, b in layout.gaps]
        ax_e.xaxis.set_major_formatter(FuncFormatter(
            lambda x, _: "" if any(x0 < x < x1 for x0, x1 in cuts) else f"{layout.seconds(x):,.1f}".rstrip("0").rstrip(".")))
    ax_e.set_xlabel(label)
    ax_e.set_xlim(0, end)
    ax_e.grid(alpha=0.3, axis="x")

    fig.tight_layout()
    return fig


def main(data_path, chart_path):
    fig = draw(load(data_path))
    # Through a new file of its own beside the chart (named as the bench
    # names its temporary files), renamed over it when whole: never through
    # a link in its place, never half a picture, gone on a failure or SIGTERM.
    fd, partial = tempfile.mkstemp(prefix="." + os.path.basename(chart_path) + ".partial-",
                                   dir=os.path.dirname(chart_path) or ".")
    try:
        os.fchmod(fd, 0o644)
        with os.fdopen(fd, "wb") as f:
            fig.savefig(f, dpi=100, format="png")
        os.replace(partial, chart_path)
    except BaseException:
        os.remove(partial)
        raise


def end_on_signal(signum, _frame):
    sys.exit(128 + signum)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, end_on_signal)
    main(sys.argv[1], sys.argv[2])
