#!/usr/bin/python3
"""Wall time of whole bench runs against panel time: a benchmark, not a test.

usage: cost_benchmark.py BENCH WORK_DIR [SECONDS ...]   (default 100 1000 2200)
       cost_benchmark.py BENCH WORK_DIR --busy

--busy: the costliest hour a scenario file can hold instead: a click on the
starter every other tick (a start and a cancel over and over, each with its
sounds and key events), the whole run charted.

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
    print(f"{'panel s':>8} {'median wall s':>14} {'s per 1000 panel s':>19}   runs")
    if sys.argv[3:] == ["--busy"]:
        timed(bench, work, "busy", busy_hour(), 3600)
        return
    for seconds in [int(s) for s in sys.argv[3:]] or [100, 1000, 2200]:
        timed(bench, work, str(seconds), scenario(seconds), seconds)


def timed(bench, work, name, text, seconds):
    """The median wall time of three runs of one scenario, printed as a row."""
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, f"cost-{name}.txt")
    with open(path, "w") as f:
        f.write(text)
    walls = []
    for n in range(3):
        out = os.path.join(work, f"out-{name}-{n}")
        started = time.monotonic()
        result = subprocess.run([bench, path, "--out", out, "--quiet"], capture_output=True, text=True)
        walls.append(time.monotonic() - started)
        if result.returncode != 0:
            sys.exit(f"{bench} {path} failed ({result.returncode}):\n{result.stdout}{result.stderr}")
    median = statistics.median(walls)
    print(f"{seconds:>8} {median:>14.2f} {median * 1000 / seconds:>19.2f}   " + " ".join(f"{w:.2f}" for w in walls))

if __name__ == "__main__":
    main()
