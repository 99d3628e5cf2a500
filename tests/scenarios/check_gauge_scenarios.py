#!/usr/bin/python3
"""Each module build's own scenarios, as its roster entry names them: the
scenario file (in the gauge's folder) run by the bench, whose timeline must
show every line the entry lists, at the tick it gives. The ticks are written
out as the gauge's documentation states them (a roar at 138, not 36 plus a
constant), so that a wrong constant fails here however the code and the
switch tables agree; the run itself also fails on anything the entry does not
declare.

usage: check_gauge_scenarios.py native BENCH MODULE_DIR WORK
       check_gauge_scenarios.py wine RUN_UNDER_WINE WIN32_BENCH MODULE_DIR WORK
       check_gauge_scenarios.py unpacked RUN_UNDER_WINE WIN32_BENCH UNPACKED WORK
(unpacked: the shipped modules from UNPACKED/panel, the optional ones from
UNPACKED/extras/panel, as the release archive holds them)
"""
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import roster  # noqa: E402

# "    138    7.667  starter    key event 0x1019A"
TIMELINE_LINE = re.compile(r"^\s*(\d+)\s+\d+\.\d+\s+(\S+)\s+(.*)$")


def shown(timeline):
    """{(tick, module, text)} of a timeline file."""
    with open(timeline, encoding="utf-8") as f:
        return {(int(m.group(1)), m.group(2), m.group(3)) for m in map(TIMELINE_LINE.match, f) if m}


def expected(line):
    tick, module, text = line.split(" ", 2)
    return int(tick), module, text


def main():
    mode, args = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 1 else ("", [])
    if mode not in ("native", "wine", "unpacked") or len(args) != (3 if mode == "native" else 4):
        sys.exit(__doc__)
    work = args[-1]
    shutil.rmtree(work, ignore_errors=True)
    failures, ran = [], 0
    for m in roster.modules():
        for case in getattr(m, "scenarios", []):
            scenario = os.path.join(m.folder_path, case["file"])
            name = f"{m.target}: {case['file']}"
            modules = args[-2]
            if mode == "unpacked":
                modules = os.path.join(modules, "panel") if m.ships else os.path.join(modules, "extras", "panel")
            out = os.path.join(work, m.target, os.path.splitext(os.path.basename(case["file"]))[0])
            command = ([args[0]] if mode == "native" else [args[0], "--bench", args[1]])
            r = subprocess.run(command + ["--modules", modules, scenario, "--out", out, "--quiet"],
                               capture_output=True, text=True)
            ran += 1
            if r.returncode != 0:
                failures.append(f"{name}: the bench exited {r.returncode}:\n{r.stderr[-3000:]}")
                continue
            seen = shown(os.path.join(out, "timeline.txt"))
            for line in case["shows"]:
                tick, module, text = expected(line)
                if (tick, module, text) in seen:
                    continue
                near = sorted(f"{t} {mod} {x}" for t, mod, x in seen if mod == module and x == text)
                failures.append(f"{name}: expected the line \"{line}\"; " +
                                (f"it came at {', '.join(near)}" if near else "no such line at any tick") +
                                f" (see {os.path.join(out, 'timeline.txt')})")
    for f in failures:
        print("FAILED:", f)
    print(f"{ran} scenario(s) of the roster's entries, {len(failures)} failure(s)")
    if ran == 0:
        sys.exit("FAILED: no roster entry names a scenario")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
