#!/usr/bin/python3
"""Runs the instruction driver under callgrind and prints, per routine and
state, the instructions executed inside the module's own file against the
hand-minimal version's, and their ratio. The host stub and the software
sound device live in other files and are not counted.

usage: count_instructions.py --out DIR -- DRIVER MODULE_DIR MINIMAL_DIR
Figures only: exits 1 only when the driver fails or a case has no count.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

TARGET = 1.05
NAMED = re.compile(r"^(c?ob|c?f[lie]|c?fn)=\((\d+)\)(?: (.*))?$")


def own_instructions(path):
    """The dump's label and its instructions per object file (self cost only)."""
    label, names, per_object = None, {}, {}
    obj, skip_next = None, False
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("desc: Trigger: Client Request: "):
                label = line[len("desc: Trigger: Client Request: "):]
                continue
            m = NAMED.match(line)
            if m:
                kind, ident, name = m.groups()
                if kind == "ob":
                    if name is not None:
                        names[ident] = name
                    obj = names.get(ident)
                elif kind == "cob" and name is not None:
                    names[ident] = name
                continue
            if line.startswith("calls="):
                skip_next = True  # the next cost line is the callee's, inclusive
                continue
            if line and (line[0].isdigit() or line[0] in "+-*"):
                if skip_next:
                    skip_next = False
                    continue
                fields = line.split()
                if len(fields) >= 2 and obj is not None:
                    per_object[obj] = per_object.get(obj, 0) + int(fields[1])
    return label, per_object


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="folder for the callgrind dumps (in the build tree)")
    parser.add_argument("driver", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    driver = args.driver[1:] if args.driver[:1] == ["--"] else args.driver
    os.makedirs(args.out, exist_ok=True)
    for old in glob.glob(os.path.join(args.out, "cg.out*")):  # this script's own earlier dumps
        os.remove(old)
    env = dict(os.environ, LD_BIND_NOW="1")  # no lazy binding inside a measured call
    run = subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
                          "--callgrind-out-file=" + os.path.join(args.out, "cg.out")] + driver,
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stdout)
        return 1

    counts = {}  # (module, routine, state) -> {"module": n, "minimal": n}
    order = []
    for path in sorted(glob.glob(os.path.join(args.out, "cg.out.*")), key=lambda p: int(p.rsplit(".", 1)[1])):
        label, per_object = own_instructions(path)
        if label is None or label.count("|") != 4:
            continue
        variant, module, routine, state, obj = label.split("|")
        key = (module, routine, state)
        if key not in counts:
            counts[key] = {}
            order.append(key)
        counts[key][variant] = per_object.get(obj, 0)

    missing = [k for k in order if not counts[k].get("module") or not counts[k].get("minimal")]
    width = max(len(f"{m} {r}: {s}") for m, r, s in order)
    print(f"{'instructions in the module file per call':<{width}}  module  minimal  ratio")
    worst = 0.0
    for key in order:
        module, routine, state = key
        c = counts[key]
        ours, least = c.get("module", 0), c.get("minimal", 0)
        ratio = ours / least if least else float("inf")
        worst = max(worst, ratio)
        flag = "  over %.2fx" % TARGET if ratio > TARGET else ""
        print(f"{module + ' ' + routine + ': ' + state:<{width}}  {ours:6d}  {least:7d}  {ratio:5.2f}x{flag}")
    print(f"worst ratio {worst:.2f}x (target {TARGET}x)")
    for key in missing:
        print("no count for %s %s: %s" % key, file=sys.stderr)
    return 1 if missing or not order else 0


if __name__ == "__main__":
    sys.exit(main())
