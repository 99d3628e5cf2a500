#!/usr/bin/python3
"""Wall time of whole bench runs against panel time: a benchmark, not a test.

usage: cost_benchmark.py BENCH WORK_DIR [SECONDS ...]   (default 100 1000 2200)
       cost_benchmark.py BENCH WORK_DIR --busy
       cost_benchmark.py BENCH WORK_DIR --most-data [--wine WINE_SCRIPT] [--against OLD_BENCH OLD_CHART]

--busy: the costliest hour a scenario file can hold instead: a click on the
starter every other tick (a start and a cancel over and over, each with its
sounds and key events), the whole run charted.

--most-data: the most data a run may record, each for an hour: the most
named variables the bound on values lets run (a write every 5 s), 1000 of
them, and the most readings the bound on readings lets run, each ramped the
whole hour (a new value at every tick). The run (no chart, as --batch runs)
and its chart (bench/chart.py) are timed apart, each with its peak memory.
With --wine, BENCH is the win32 bench, run through the Wine run script (the
chart is drawn natively, as the script draws it). With --against, each case
the old bench takes runs with it and its chart too, and the ratio is printed.

Each run is the engine-4 panel with the fuel pump left off (its key event at
every update), a ramp of the generator load every ten seconds, a picture every
minute, and the chart and WAV written. Prints the median of three runs of each
length, and the time per 1000 s of panel time, which should stay flat.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def scenario(seconds):
    lines = [
        "module starter engine4/crankswitch at 0 0",
        "module pump feedswitch at 72 0",
        "module lamp warnlamp at 144 14",
        "own start4_light", "own pump4_ok", "own pump4_light",
        "at 0 write startvolts4_on 1", "at 0 write gen4_on 1", "at 0 write aclamp4_off 1",
        "at 2s click starter",
    ]
    for t in range(0, seconds - 10, 10):
        lines.append(f"at {t}s host 241 ramp 0 to 400 until {t + 5}s")
    for t in range(0, seconds, 60):
        lines.append(f"picture {t}s")
    lines.append(f"run {seconds}s")
    return "\n".join(lines) + "\n"


def busy_hour():
    lines = ["module starter engine4/crankswitch at 0 0", "own start4_light", "at 0 write startvolts4_on 1"]
    lines += [f"at {t} click starter" for t in range(1, 3600 * 18, 2)]
    return "\n".join(lines + ["run 3600s"]) + "\n"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bench, work = sys.argv[1], sys.argv[2]
    if sys.argv[3:4] != ["--most-data"]:
        print(f"{'panel s':>8} {'median wall s':>14} {'s per 1000 panel s':>19}   runs")
    if sys.argv[3:] == ["--busy"]:
        timed(bench, work, "busy", busy_hour(), 3600)
        return
    if sys.argv[3:4] == ["--most-data"]:
        most_data(bench, work, sys.argv[4:])
        return
    for seconds in [int(s) for s in sys.argv[3:]] or [100, 1000, 2200]:
        timed(bench, work, str(seconds), scenario(seconds), seconds)


CHART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "chart.py")
# The bench's bounds on one run's data (bench/scenario.h).
MOST_VALUES, MOST_READINGS, TICKS_PER_SECOND = 100_000_000, 10_000_000, 18


def most_data(bench, work, args):
    wine = args[args.index("--wine") + 1] if "--wine" in args else None
    against = args[args.index("--against") + 1:args.index("--against") + 3] if "--against" in args else None
    run_with = (lambda exe: [wine, "--bench", exe]) if wine else (lambda exe: [exe])
    hour = 3600 * TICKS_PER_SECOND
    cases = []  # (what, seconds, values, scenario lines)
    # The most values for an hour; the hour of 1000; the most the old bound of 10 million let run.
    for names, seconds in ((MOST_VALUES // hour - 3, 3600), (1000, 3600), (1000, 550), (150, 3600)):
        lines = ["module lamp warnlamp"] + [f"own value{i}" for i in range(names)]  # and the lamp's gauge, name, reading
        lines += [f"at {t}s write value{t % names} {t}" for t in range(0, seconds, 5)]
        cases.append((f"{names} names", seconds, (names + 3) * seconds * TICKS_PER_SECOND, lines))
    readings = MOST_READINGS // hour  # the lamp's among them
    lines = ["module lamp warnlamp"] + [f"at 0 host {1000 + i} ramp 0 to {i + 1}000 until {hour - 1}" for i in range(readings - 1)]
    cases.append((f"{readings} readings", 3600, (readings + 2) * hour, lines))
    print(f"{'case':>14} {'panel s':>7} {'values':>12} {'':>7} {'run s':>7} {'run MB':>7} {'chart s':>8} {'chart MB':>9}   (medians of 3; MB: peaks)")
    for what, seconds, values, lines in cases:
        text = "\n".join(lines + [f"run {seconds}s"]) + "\n"
        name = f"{what.replace(' ', '-')}-{seconds}"
        after = run_and_chart(run_with(bench), CHART, work, name, text)
        print(f"{what:>14} {seconds:>7} {values:>12,} {'new' if against else '':>7} " + " ".join(f"{f:>{w}.{p}f}" for f, w, p in zip(after, (7, 7, 8, 9), (1, 0, 1, 0))))
        if not against:
            continue
        before = run_and_chart(run_with(against[0]), against[1], work, name + "-before", text, refused_ok=True)
        if before is None:
            print(f"{'':>14} {'':>7} {'':>12} {'old':>7}   refused")
            continue
        print(f"{'':>14} {'':>7} {'':>12} {'old':>7} " + " ".join(f"{f:>{w}.{p}f}" for f, w, p in zip(before, (7, 7, 8, 9), (1, 0, 1, 0))))
        print(f"{'':>14} {'':>7} {'':>12} {'old/new':>7} " + " ".join(f"{b / a:>{w}.1f}x" for a, b, w in zip(after, before, (6, 6, 7, 8))))


def run_and_chart(command, chart, work, name, text, refused_ok=False):
    """(run s, run MB, chart s, chart MB): the medians of three runs and
    charts of one scenario, and their peaks; None when the bench refuses it."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, f"cost-{name}.txt")
    with open(path, "w") as f:
        f.write(text)
    listed = os.path.join(work, f"cost-{name}.list")
    with open(listed, "w") as f:
        f.write(os.path.basename(path) + "\n")
    runs, charts = [], []
    for n in range(3):
        out = os.path.join(work, f"out-{name}-{n}")
        status, wall, peak, said = measured(command + ["--batch", listed, "--out", out])
        if status != 0:
            if refused_ok and ("recorded values" in said or "recorded readings" in said):
                return None
            sys.exit(f"{' '.join(command)} {path} failed ({status}):\n{said}")
        runs.append((wall, peak))
        data = os.path.join(out, f"cost-{name}", "run.json")
        status, wall, peak, said = measured([sys.executable, chart, data, os.path.join(out, "chart.png")],
                                            {"MPLCONFIGDIR": os.path.join(work, "matplotlib")})
        if status != 0:
            sys.exit(f"{chart} {data} failed ({status}):\n{said}")
        charts.append((wall, peak))
    return (statistics.median(w for w, _ in runs), max(p for _, p in runs),
            statistics.median(w for w, _ in charts), max(p for _, p in charts))


def measured(command, env=None):
    """(exit status, wall s, peak MB, what it said) of one command."""
    started = time.monotonic()
    with tempfile.TemporaryFile() as said:
        child = subprocess.Popen(command, stdout=said, stderr=subprocess.STDOUT, env={**os.environ, **(env or {})})
        # Its own peak, or that of a process it waited for (the bench's under Wine).
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - started
        said.seek(0)
        return os.waitstatus_to_exitcode(status), wall, usage.ru_maxrss / 1024, said.read().decode(errors="replace")


def timed(bench, work, name, text, seconds):
    """The median wall time of three runs of one scenario, printed as a row."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, f"cost-{name}.txt")
    with open(path, "w") as f:
        f.write(text)
    walls = []
    for n in range(3):
        status, wall, _, said = measured([bench, path, "--out", os.path.join(work, f"out-{name}-{n}"), "--quiet"])
        walls.append(wall)
        if status != 0:
            sys.exit(f"{bench} {path} failed ({status}):\n{said}")
    median = statistics.median(walls)
    runs = " ".join(f"{w:.2f}" for w in walls)
    print(f"{seconds:>8} {median:>14.2f} {median * 1000 / seconds:>19.2f}   {runs}")


if __name__ == "__main__":
    main()
