#!/usr/bin/python3
"""Instructions per live tick of the target over the core (no page), per
state, counted by callgrind: a benchmark, not a test.

usage: live_tick_cost.py --out DIR -- DRIVER MODULE_DIR
"""
import argparse
import glob
import os
import subprocess
import sys


def dump(path):
    label, total = None, None
    with open(path) as f:
        for line in f:
            if line.startswith("desc: Trigger: Client Request: "):
                label = line.split("Client Request: ", 1)[1].strip()
            elif line.startswith("totals:"):
                total = int(line.split()[1])
    return label, total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("driver", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    driver = args.driver[1:] if args.driver[:1] == ["--"] else args.driver
    os.makedirs(args.out, exist_ok=True)
    for old in glob.glob(os.path.join(args.out, "cg.out*")):  # this script's own earlier dumps
        os.remove(old)
    run = subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                          "--callgrind-out-file=" + os.path.join(args.out, "cg.out")] + driver,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stdout)
        return 1
    print(f"{'live tick, no page':<52} {'per tick':>10}")
    found = 0
    for path in sorted(glob.glob(os.path.join(args.out, "cg.out.*")), key=lambda p: int(p.rsplit(".", 1)[1])):
        label, total = dump(path)
        if label is None or "|" not in label or total is None:
            continue
        state, ticks = label.rsplit("|", 1)
        print(f"{state:<52} {total / int(ticks):>10,.0f}")
        found += 1
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
