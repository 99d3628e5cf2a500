#!/usr/bin/python3
"""A module that does what its roster entry does not declare fails the run,
natively and under Wine, with the module, the tick and the fact: here the
GEN lamp's file is the PUMP light's build, which registers "pump4_light"
where the lamp's entry declares "gen4_on" and "aclamp4_off".

usage: check_declared.py native BENCH MODULE_DIR WORK
       check_declared.py wine RUN_UNDER_WINE WIN32_BENCH MODULE_DIR WORK
"""
import os
import shutil
import subprocess
import sys

SCENARIO = "module lamp warnlamp at 0 0\nrun 5\n"
EXPECTED = ('      0    0.000  lamp       undeclared: registers "pump4_light", which its roster entry does not '
            'declare (its registers: "aclamp4_off", "gen4_on")')


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode not in ("native", "wine") or len(args) != (3 if mode == "native" else 4):
        sys.exit(__doc__)
    modules, work = args[-2], args[-1]
    extension = ".so" if mode == "native" else ".gau"
    shutil.rmtree(work, ignore_errors=True)
    panel = os.path.join(work, "modules")
    os.makedirs(panel)
    shutil.copy(os.path.join(modules, "pumplight" + extension), os.path.join(panel, "warnlamp" + extension))
    scenario = os.path.join(work, "lamp.txt")
    with open(scenario, "w") as f:
        f.write(SCENARIO)
    out = os.path.join(work, "out")
    command = ([args[0], "--modules", panel] if mode == "native" else
               [args[0], "--bench", args[1], "--modules", panel]) + [scenario, "--out", out]
    r = subprocess.run(command, capture_output=True, text=True)
    problems = []
    if r.returncode != 1:
        problems.append(f"expected exit 1, got {r.returncode}")
    if f"{scenario}: {EXPECTED}" not in r.stderr.splitlines():
        problems.append(f"expected on stderr the line\n  {scenario}: {EXPECTED}")
    if "call(s) the modules' roster entries do not declare" not in r.stderr:
        problems.append("expected the summary naming the roster entries")
    timeline = os.path.join(out, "timeline.txt")
    if not os.path.isfile(timeline) or EXPECTED not in open(timeline).read().splitlines():
        problems.append(f"expected {timeline} to hold the line too")
    if problems:
        sys.exit("FAILED: " + "\n".join(problems) + f"\n--- stdout:\n{r.stdout[-2000:]}\n--- stderr:\n{r.stderr[-2000:]}")
    shutil.rmtree(work)
    print("a module doing what its entry does not declare fails the run, with the line")


if __name__ == "__main__":
    main()
