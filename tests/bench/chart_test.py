#!/usr/bin/python3
"""The chart's time axis (bench/outputs/chart.py): a long idle tail or gap does not
squeeze the events into a sliver, the idle gaps are cut and marked, a short
run keeps its plain axis, and the chart draws.  usage: chart_test.py OUT_DIR"""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench", "outputs"))
import chart  # noqa: E402

RATE = 18


def run_of(seconds, key_ticks=(), reading=None, sounds=()):
    """A run of `seconds` with key events at `key_ticks`, one reading's per-tick values, and sounds,
    with a value at every tick, as the bench writes it."""
    ticks = int(seconds * RATE)
    return {
        "scenario": "synthetic.txt", "ticks_per_second": RATE, "run_ticks": ticks, "pictures": [ticks - 1],
        "readings": {"240": reading or [0.0] * ticks},
        "variables": {"start4_light": [1 if 36 <= t < 254 else 0 for t in range(ticks)]},
        "overlays": {"starter": [1 if 36 <= t < 46 else 0 for t in range(ticks)]},
        "keys": [{"tick": t, "module": "starter", "event": "0x1019A"} for t in key_ticks],
        "sounds": [{"module": "starter", "name": n, "start": a, "end": b, "looping": False} for n, a, b in sounds],
        "sounds_visible": True,
    }


def as_steps(run):
    """A run as the chart holds it: each series of named variables and overlays as its steps."""
    return {**run, **{kind: {k: chart.steps(v) for k, v in run[kind].items()} for kind in chart.STEPPED_KINDS}}


def spin_up(ticks):
    return [min(9000.0, 120.0 * max(0, t - 138)) for t in range(ticks)]


class LongRuns(unittest.TestCase):
    def test_an_idle_tail_does_not_squeeze_the_start(self):
        ticks = 2200 * RATE
        layout = chart.Layout(as_steps(run_of(2200, key_ticks=[138], reading=spin_up(ticks), sounds=[("SPOOL", 36, 254)])))
        # The start (0 to 15 s) takes most of the axis, not the 0.7 % it would at full scale.
        self.assertGreater(layout.shown_fraction(0, 15), 0.6)
        self.assertEqual(len(layout.gaps), 1)
        gap_start, gap_end = layout.gaps[0]
        self.assertGreater((gap_end - gap_start) / RATE, 2100)
        # Every event lies in a stretch shown at full scale, and the map is monotonic and round-trips.
        for tick in (36, 138, 206, 254, ticks - 1):
            self.assertTrue(any(a <= tick <= b for a, b in layout.stretches), tick)
        xs = [layout.x(t / RATE) for t in range(0, ticks, 7)]
        self.assertEqual(xs, sorted(xs))
        for seconds in (1.0, 10.0, 2199.0):
            self.assertAlmostEqual(layout.seconds(layout.x(seconds)), seconds, places=6)

    def test_events_either_side_of_a_long_gap_both_read(self):
        ticks = 2200 * RATE
        late = 2100 * RATE
        layout = chart.Layout(as_steps(run_of(2200, key_ticks=[138, late])))
        self.assertGreater(layout.shown_fraction(0, 15), 0.3)
        self.assertGreater(layout.shown_fraction(late / RATE - 1, late / RATE + 1), 0.05)
        self.assertEqual(len(layout.gaps), 2)  # before the late event, and after it to the run's end
        self.assertLess(layout.x(late / RATE) - layout.x(15), 3 * chart.PAD_SECONDS + 2 * chart.CUT_WIDTH_SECONDS)
        self.assertTrue(any(a <= ticks - 1 <= b for a, b in layout.stretches))

    def test_a_short_run_keeps_its_plain_axis(self):
        ticks = 22 * RATE
        layout = chart.Layout(as_steps(run_of(22, key_ticks=[138], reading=spin_up(ticks), sounds=[("SPOOL", 36, 254)])))
        self.assertEqual(layout.gaps, [])
        for seconds in (0.0, 5.5, 21.9):
            self.assertAlmostEqual(layout.x(seconds), seconds)

    def test_only_gaps_past_the_bound_are_cut(self):
        quiet = int((chart.MIN_GAP_SECONDS + 2 * chart.PAD_SECONDS) * RATE)  # ticks between two events
        between = lambda layout, a, b: [g for g in layout.gaps if a < g[0] and g[1] < b]  # noqa: E731
        kept = chart.Layout(as_steps(run_of(200, key_ticks=[300, 300 + quiet])))
        self.assertEqual(between(kept, 300, 300 + quiet), [])
        cut = chart.Layout(as_steps(run_of(200, key_ticks=[300, 300 + quiet + 1])))
        self.assertEqual(len(between(cut, 300, 300 + quiet + 1)), 1)
        gap = between(cut, 300, 300 + quiet + 1)[0]
        self.assertEqual(gap, (300 + chart.PAD_SECONDS * RATE, 300 + quiet + 1 - chart.PAD_SECONDS * RATE))

    def test_the_long_chart_draws(self):
        out = sys.argv[1] if len(sys.argv) > 1 else "."
        os.makedirs(out, exist_ok=True)
        data, png = os.path.join(out, "long-run.json"), os.path.join(out, "long-chart.png")
        ticks = 2200 * RATE
        with open(data, "w") as f:
            json.dump(run_of(2200, key_ticks=[138], reading=spin_up(ticks), sounds=[("SPOOL", 36, 254)]), f)
        chart.main(data, png)
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class Steps(unittest.TestCase):
    """The chart holds each series as the ticks where it changes."""

    # A run.json as the bench writes it: a series a line.
    BENCH_TEXT = (
        '{\n  "scenario": "a \\"quoted\\" name.txt",\n  "ticks_per_second": 18,\n  "run_ticks": 5,\n  "sounds_visible": true,\n'
        '  "readings": {\n    "240": [0,0,120.5,null,null],\n    "241": [-0,0,0,7,7]\n  },\n'
        '  "variables": {\n    "a \\"b\\"": [0,0,0,0,0],\n    "pump4_ok": [1,1,2,2,1]\n  },\n'
        '  "overlays": {\n    "lamp": [0,1,1,0,0]\n  },\n  "sounds": [\n  ],\n  "keys": [\n'
        '    {"tick": 2, "module": "lamp", "event": "0x1019A"}\n  ],\n  "pictures": [4]\n}\n')

    def test_a_run_is_read_as_steps_whatever_its_layout(self):
        out = sys.argv[1] if len(sys.argv) > 1 else "."
        os.makedirs(out, exist_ok=True)
        whole = json.loads(self.BENCH_TEXT)
        expected = as_steps(whole)
        self.assertEqual(expected["variables"]["pump4_ok"], [(0, 1), (2, 2), (4, 1)])
        self.assertEqual(expected["readings"]["240"], [0, 0, 120.5, None, None])
        for name, text in (("bench-layout.json", self.BENCH_TEXT), ("one-line.json", json.dumps(whole))):
            path = os.path.join(out, name)
            with open(path, "w") as f:
                f.write(text)
            self.assertEqual(chart.load(path), expected, name)
        self.assertEqual(chart.at_ticks(expected["variables"]["pump4_ok"], range(5)), [1, 1, 2, 2, 1])

    def test_an_hour_of_many_level_names_draws_a_band_a_change(self):
        import matplotlib.pyplot as plt
        ticks = 3600 * RATE
        run = as_steps(run_of(10))
        run["run_ticks"], run["pictures"], run["readings"] = ticks, [ticks - 1], {"240": [0.0] * ticks}
        run["variables"] = {f"value{i}": [(0, 0)] if i % 2 else [(0, 0), (i * 100, i)] for i in range(200)}
        fig = chart.draw(run)
        bands = sound_bars(fig.axes[1])
        self.assertEqual(len(bands), 201)
        for band in bands:
            self.assertLess(len(band.get_paths()[0].vertices), 30, "a band through its steps, not every tick")
        plt.close(fig)


def sound_bars(ax):
    """The filled shapes of an axis (the bars of sounds, the bands of values)."""
    from matplotlib.collections import PolyCollection
    return [c for c in ax.collections if isinstance(c, PolyCollection)]


class Cost(unittest.TestCase):
    """What the chart draws is bounded whatever the run: an hour with a key
    event, a sound and a new value at every tick draws no more than a pixel's
    worth of each a row, where drawing each one took over half an hour."""

    def busy_hour(self):
        ticks = 3600 * RATE
        run = run_of(3600, key_ticks=range(ticks), sounds=[("CLICK", t, t + 1) for t in range(ticks)])
        run["variables"]["tone"] = [t % 7 for t in range(ticks)]
        run["pictures"] = list(range(0, ticks, ticks // 1000))[:1000]
        return run

    def test_a_busy_hour_draws_a_bounded_chart(self):
        import matplotlib.pyplot as plt
        from matplotlib.text import Text
        fig = chart.draw(as_steps(self.busy_hour()))
        _, ax_v, ax_e = fig.axes[:3]
        texts = fig.findobj(Text)
        self.assertLess(len(texts), 200, "one label a value change")
        self.assertTrue(any("more values" in t.get_text() for t in ax_v.texts), "the values not named are not counted")
        for bars in sound_bars(ax_e):
            self.assertLessEqual(len(bars.get_paths()), chart.AXIS_PIXELS + 1, "one bar a play")
        for marks in ax_e.lines:
            self.assertLessEqual(len(marks.get_xdata()), chart.AXIS_PIXELS + 1, "one mark a key event")
        plt.close(fig)

    def test_plays_apart_by_more_than_a_pixel_stay_apart(self):
        import matplotlib.pyplot as plt
        run = run_of(22, sounds=[("CLICK", 36, 37), ("CLICK", 45, 46), ("CLICK", 46, 47)])
        fig = chart.draw(as_steps(run))
        bars = sound_bars(fig.axes[2])
        self.assertEqual(len(bars), 1)
        self.assertEqual(len(bars[0].get_paths()), 2, "the plays half a second apart are two bars, the touching ones one")
        plt.close(fig)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
