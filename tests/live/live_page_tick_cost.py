#!/usr/bin/python3
"""Instructions per live tick on the server's thread, idle and while the roar
plays, with a page connected and without, counted by callgrind (one count a
thread): a benchmark, not a test.

usage: live_page_tick_cost.py --out DIR -- DRIVER MODULE_DIR

Each case is served twice in real time, SHORT and LONG seconds, and the
difference of the server thread's instructions over the difference of the
ticks run is the cost of one tick, without the connection's own.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

SHORT, LONG = 4, 12


def served(driver, work, seconds, state, page):
    for old in glob.glob(os.path.join(work, "cg.out*")):  # this script's own earlier dumps
        os.remove(old)
    run = subprocess.run(["valgrind", "--tool=callgrind", "--separate-threads=yes",
                          "--callgrind-out-file=" + os.path.join(work, "cg.out")] + driver + [str(seconds), state, page],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    ticks = re.search(r"^ticks (\d+)$", run.stdout, re.M)
    if run.returncode != 0 or not ticks:
        sys.exit(f"{' '.join(driver)} under callgrind failed ({run.returncode}):\n{run.stdout}")
    totals = {}
    for path in glob.glob(os.path.join(work, "cg.out-*")):
        with open(path) as f:
            totals[path.rsplit("-", 1)[1]] = next(int(line.split()[1]) for line in f if line.startswith("totals:"))
    if "02" not in totals:
        sys.exit("expected a dump of the server's thread (the second)")
    return int(ticks.group(1)), totals["02"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("driver", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    driver = args.driver[1:] if args.driver[:1] == ["--"] else args.driver
    os.makedirs(args.out, exist_ok=True)
    print(f"{'live tick, server thread':<28} {'no page':>10} {'a page':>10}")
    for state, label in (("idle", "idle"), ("roar", "the roar playing")):
        row = []
        for page in ("none", "page"):
            (t0, i0), (t1, i1) = (served(driver, args.out, s, state, page) for s in (SHORT, LONG))
            row.append((i1 - i0) / (t1 - t0))
        print(f"{label:<28} {row[0]:>10,.0f} {row[1]:>10,.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
