#!/usr/bin/env python3
"""The software sound device judged by an outside suite: Wine 8.0's own
DirectSound conformance tests, written against Windows' DirectSound, run
against our dsound.dll by the suite's runner, once in Wine's default platform
mode and once held to Windows' answers (SUITE_PLATFORM=windows).

Fails on a suite that crashes or hangs (no summary line), on a suite below its
bar (95% of the checks it runs on Wine's builtin device, at most 0.5% of them
failing), and on any failing check not named in KNOWN below.

usage: outside_suite.py SUITE_DIR DSOUND_DLL CACHE_DIR

Without SUITE_DIR (CI clones the repository with ../shared beside it) the
test says so and exits 77, which CTest reports as skipped.
"""
import math
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

SKIPPED = 77
SUITES = ["dsound", "dsound8", "ds3d", "ds3d8", "propset", "capture", "duplex"]

# The checks each suite runs on Wine's builtin device on this machine (the
# suite's README); capture and duplex have no bar but must finish.
BUILTIN_EXECUTED = {"dsound": 3383, "dsound8": 5525, "ds3d": 869, "ds3d8": 763, "propset": 69}
SHARE_OF_BUILTIN = 0.95
MOST_FAILING = 0.005

# The failing checks we know of, each with why; "wine" is the default platform
# mode, "windows" SUITE_PLATFORM=windows. In the default mode a todo_wine
# check (a place where Wine 8 departs from Windows) that passes counts as a
# failure: there the device answers as Windows does.
AS_WINDOWS = "Wine 8 departs from Windows here (todo_wine); the device answers as Windows"
KNOWN = {
    "dsound.c:1597": ({"wine", "windows"},
                      "the device has no thread of its own: position notifications are signalled when its clock "
                      "moves, that is when the buffer is next asked or told something, so a program that only "
                      "waits sees none"),
    "dsound8.c:1071": ({"wine", "windows"},
                       "the enumeration's first device has the device's own id, not the system's default audio "
                       "endpoint's"),
    "dsound8.c:1763": ({"windows"}, "effects are made and kept but not run in the mix: no IMediaObject::Discontinuity"),
    "dsound8.c:1765": ({"windows"}, "effects are made and kept but not run in the mix: no IMediaObject::Process"),
    "dsound8.c:1769": ({"windows"}, "effects are made and kept but not run in the mix: no IMediaObject::Discontinuity"),
    "dsound8.c:1775": ({"windows"}, "effects are made and kept but not run in the mix: no IMediaObject::Discontinuity"),
    **{f"dsound8.c:{line}": ({"wine"}, AS_WINDOWS) for line in (1299, 1307, 1628, 1637, 1693, 1756, 1757, 1758, 1801, 1867)},
}

SUMMARY = re.compile(r"^(\w+):\s+(\d+) executed,\s+(\d+) failures?,\s+(\d+) skipped\s+\((.*)\)$")
FAILED = re.compile(r"^(\w+\.c:\d+): (?:.*: )?(Test failed|Test succeeded inside todo block)")


def run_mode(runner, dll, cache, mode):
    env = dict(os.environ, SUITES="all", SUITE_CACHE=str(cache))
    env.pop("SUITE_PLATFORM", None)
    if mode == "windows":
        env["SUITE_PLATFORM"] = "windows"
    done = subprocess.run([str(runner), str(dll)], env=env, capture_output=True, text=True, timeout=1500)
    print(done.stdout, end="")
    problems = []
    if done.returncode == 2:
        return [f"{mode}: the runner could not set up or bound the wrong dsound.dll:\n{done.stderr}"]
    logs = None
    figures = {}
    for line in done.stdout.splitlines():
        if line.startswith("logs: "):
            logs = Path(line[len("logs: "):])
        m = SUMMARY.match(line)
        if m:
            figures[m.group(1)] = (int(m.group(2)), int(m.group(3)), m.group(5))
    if logs is None:
        return [f"{mode}: the runner printed no logs folder:\n{done.stderr}"]
    for suite in SUITES:
        if suite not in figures:
            problems.append(f"{mode}: {suite}: no figures from the runner")
            continue
        executed, failures, note = figures[suite]
        if "NO SUMMARY LINE" in note:
            problems.append(f"{mode}: {suite} crashed or hung: {note}")
        bar = BUILTIN_EXECUTED.get(suite)
        if bar is not None:
            if executed < math.ceil(SHARE_OF_BUILTIN * bar):
                problems.append(f"{mode}: {suite} ran {executed} checks, under 95% of the builtin's {bar}")
            if failures > MOST_FAILING * executed:
                problems.append(f"{mode}: {suite} failed {failures} of {executed} checks, over 0.5%")
        unknown = []
        for line in (logs / f"{suite}.log").read_text(errors="replace").splitlines():
            m = FAILED.match(line.strip())
            if m is None:
                continue
            modes, _ = KNOWN.get(m.group(1), (set(), ""))
            if mode not in modes:
                unknown.append(line.strip())
        if unknown:
            problems.append(f"{mode}: {suite}: failing checks not known:\n    " + "\n    ".join(unknown))
    # A run that passed needs only its logs: its copies of the programs and
    # the dll (some 9 MB a run) go; a failed run keeps them to run again.
    if not problems and cache.resolve() in logs.resolve().parents:
        shutil.rmtree(logs / "bin", ignore_errors=True)
    return problems


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    suite_dir, dll, cache = (Path(a) for a in sys.argv[1:])
    runner = suite_dir / "run.sh"
    if not runner.is_file():
        print(f"SKIPPED: no outside DirectSound suite at {suite_dir} (its run.sh is missing); "
              "clone the shared folder beside the repository to run it")
        return SKIPPED
    problems = run_mode(runner, dll, cache, "wine") + run_mode(runner, dll, cache, "windows")
    for p in problems:
        print("FAILED:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
