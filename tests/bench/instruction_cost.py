#!/usr/bin/python3
"""Instructions the command-line bench executes per panel second, counted by
callgrind: a benchmark, not a test.

usage: instruction_cost.py BENCH WORK_DIR [SHORT LONG]   (seconds; default 60 360)

Runs the default scenario twice, its run lengthened to SHORT and to LONG
seconds, with its pictures and with --no-pictures, and prints the
instructions of each run and their difference per panel second and per tick:
what a longer run costs, without the start-up and the pictures, which do not
grow with it. The chart is drawn by a program of its own and is not counted.
Counts are exact: the same build and folders give the same figures.
"""
import os
import re
import subprocess
import sys

TICKS_PER_SECOND = 18
COLLECTED = re.compile(r"Collected : (\d+)")


def instructions(bench, scenario, out, extra):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                             bench, scenario, "--quiet", "--out", out] + extra,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    found = COLLECTED.search(result.stdout)
    if result.returncode != 0 or not found:
        sys.exit(f"{bench} {scenario} under callgrind failed ({result.returncode}):\n{result.stdout}")
    return int(found.group(1))


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    bench, work = sys.argv[1], sys.argv[2]
    short, long = (int(s) for s in sys.argv[3:5]) if len(sys.argv) == 5 else (60, 360)
    if not 0 < short < long:
        sys.exit("SHORT and LONG: seconds, SHORT below LONG")
    os.makedirs(work, exist_ok=True)
    default = subprocess.run([bench, "--print-default"], stdout=subprocess.PIPE, text=True, check=True).stdout
    if not re.search(r"^run \S+", default, re.M):
        sys.exit("expected the default scenario to end with a run line")
    print(f"{'default scenario':<22} {f'run {short} s':>14} {f'run {long} s':>14} {'per panel s':>12} {'per tick':>10}")
    for label, extra in (("with its pictures", []), ("--no-pictures", ["--no-pictures"])):
        counts = []
        for seconds in (short, long):
            scenario = os.path.join(work, f"default-{seconds}s.txt")
            with open(scenario, "w") as f:
                f.write(re.sub(r"^run \S+", f"run {seconds}s", default, flags=re.M))
            counts.append(instructions(bench, scenario, os.path.join(work, f"out-{seconds}s"), extra))
        per_second = (counts[1] - counts[0]) / (long - short)
        print(f"{label:<22} {counts[0]:>14,} {counts[1]:>14,} {per_second:>12,.0f} {per_second / TICKS_PER_SECOND:>10,.0f}")


if __name__ == "__main__":
    main()
