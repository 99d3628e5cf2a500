#!/usr/bin/python3
"""Wall time of whole bench runs against panel time: a benchmark, not a test.

usage: cost_benchmark.py BENCH WORK_DIR [SECONDS ...]   (default 100 1000 2200)
       cost_benchmark.py BENCH WORK_DIR --busy
       cost_benchmark.py BENCH WORK_DIR --most-data [WINE_SCRIPT]

--busy: the costliest hour a scenario file can hold instead: a click on the
starter every other tick (a start and a cancel over and over, each with its
sounds and key events), the whole run charted.

--most-data: the most data a run may record (its readings and named
variables at every tick, up to the bench's bound): 1000 named variables for
as long as the bound lets them run, and 150 for an hour; with the peak memory
of the run and its chart. With WINE_SCRIPT, BENCH is the win32 bench and each
run goes through the Wine run script.

Each run is the engine-4 panel with the fuel pump left off (its key event at
every update), a ramp of the generator load every ten seconds, a picture every
minute, and the chart and WAV written. Prints the median of three runs of each
length, and the time per 1000 s of panel time, which should stay flat.
"""
import os
import statistics
import subprocess
import sys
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
        command = [sys.argv[4], "--bench", bench] if len(sys.argv) > 4 else [bench]
        print(f"{'names':>6} {'panel s':>8} {'values':>11} {'median wall s':>14} {'peak MB':>8}   runs")
        bound, ticks_per_second = 10_000_000, 18
        for names in (1000, 150):
            recorded = names + 3  # and the lamp's gauge, its variable and its reading
            seconds = min(3600, bound // (recorded * ticks_per_second))
            lines = ["module lamp warnlamp"] + [f"own value{i}" for i in range(names)]
            lines += [f"at {t}s write value{t % names} {t}" for t in range(0, seconds, 5)] + [f"run {seconds}s"]
            timed(command, work, f"data-{names}", "\n".join(lines) + "\n", seconds,
                  f"{names:>6} {seconds:>8} {recorded * seconds * ticks_per_second:>11,}")
        return
    for seconds in [int(s) for s in sys.argv[3:]] or [100, 1000, 2200]:
        timed(bench, work, str(seconds), scenario(seconds), seconds)


def timed(bench, work, name, text, seconds, row=None):
    """The median wall time of three runs of one scenario, printed as a row
    (with `row`: after it, and the most memory a run and its chart took)."""
    command = bench if isinstance(bench, list) else [bench]
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, f"cost-{name}.txt")
    with open(path, "w") as f:
        f.write(text)
    walls, peaks = [], []
    for n in range(3):
        out = os.path.join(work, f"out-{name}-{n}")
        said = os.path.join(work, f"said-{name}.txt")
        started = time.monotonic()
        with open(said, "w") as f:
            child = subprocess.Popen(command + [path, "--out", out, "--quiet"], stdout=f, stderr=subprocess.STDOUT)
        # The run's own peak, or that of a process it waited for (the chart's, the bench's under Wine).
        _, status, usage = os.wait4(child.pid, 0)
        walls.append(time.monotonic() - started)
        peaks.append(usage.ru_maxrss / 1024)
        if status != 0:
            with open(said) as f:
                sys.exit(f"{' '.join(command)} {path} failed ({os.waitstatus_to_exitcode(status)}):\n{f.read()}")
    median = statistics.median(walls)
    runs = " ".join(f"{w:.2f}" for w in walls)
    if row is None:
        print(f"{seconds:>8} {median:>14.2f} {median * 1000 / seconds:>19.2f}   {runs}")
    else:
        print(f"{row} {median:>14.2f} {max(peaks):>8.0f}   {runs}")

if __name__ == "__main__":
    main()
