#!/usr/bin/python3
"""The unpacked release run through the panel host under Wine, by the win32
bench: each panel.cfg fragment's gauges loaded from their unpacked place,
and the default scenario played on the unpacked modules.

usage: check_unpacked.py fragment RUN_SCRIPT WIN32_BENCH TOP WORK CFG
       check_unpacked.py default RUN_SCRIPT WIN32_BENCH TOP NATIVE_BENCH WORK

TOP is the unpacked archive's top folder, WORK the test's own folder, CFG a
fragment's path inside TOP (panel-cfg/NAME or extras/panel-cfg/NAME), whose
modules are in the panel/ folder beside it.
"""
import os
import shutil
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from checks import check, expect, fresh_dir, guarded, run

import panel
import roster
from check_archive import CFG_LINE


def timeline(path):
    """(tick, module, event) of every line of a bench timeline."""
    entries = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            tick, _, module, event = line.rstrip("\n").split(None, 3)
            entries.append((int(tick), module, event))
    return entries


def fragment(script, bench, top, work, cfg):
    """The bench loads every gauge of a fragment as the panel configuration names it."""
    fresh_dir(work)
    with open(os.path.join(top, cfg), encoding="ascii") as f:
        lines = [CFG_LINE.match(line.rstrip("\r\n")) for line in f]
    check(all(lines), f"{cfg}: expected 'gaugeNN=module!gauge name, x, y, w, h' on every line")
    gauges = [(f"g{m.group(1)}", m.group(2).replace("\\", "/"), m.group(3), int(m.group(4)), int(m.group(5)))
              for m in lines if m]
    scenario = os.path.join(work, "panel.txt")
    with open(scenario, "w") as f:
        for alias, module, _, x, y in gauges:
            f.write(f"module {alias} {module} at {x} {y}\n")
        f.write("run 1\n")
    out = os.path.join(work, "out")
    modules = os.path.join(top, os.path.dirname(os.path.dirname(cfg)), panel.PANEL_DIR)
    run([script, "--bench", bench, "--modules", modules, scenario, "--out", out, "--quiet"])
    loaded = [(m, e.split(", overlay ")[0]) for _, m, e in timeline(os.path.join(out, "timeline.txt"))
              if e.startswith("loaded ")]
    expect(f"{cfg}: the gauges the panel host loaded", loaded,
           [(alias, f'loaded {module}: "{name}" at ({x}, {y})') for alias, module, name, x, y in gauges])


# Landmarks of the default run (the engine-4 start), as the README tells them:
# the start engages at tick 36, the roar comes the starter's roar delay later,
# the engine passes its threshold the engine model's spin-up after that, and
# the lamp goes out when the load ramp reaches its limit.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
import check_runs  # noqa: E402

ENGAGED = 36
LANDMARKS = [
    (ENGAGED, "starter", "writes start4_light = 1"),
    (ENGAGED + check_runs.ROAR, "starter", "key event 0x1019A"),
    (ENGAGED + check_runs.ROAR + check_runs.SPIN_UP, "starter", "writes start4_light = 0"),
    (check_runs.LAMP_OUT, "lamp", "picture changed: overlay hidden"),
]


def default(script, bench, top, native_bench, work):
    """The default scenario on the unpacked modules under Wine runs as it does natively,
    sound for sound (the software sound device beside the win32 bench)."""
    if not os.path.exists(native_bench):
        print(f"no native bench at {native_bench}: build the native preset to compare")
        sys.exit(77)
    fresh_dir(work)
    # The aircraft's panel folder as a user fills it: panel/, and the
    # optional gauges of extras/panel/ that the default panel shows.
    modules = os.path.join(work, "aircraft-panel")
    shutil.copytree(os.path.join(top, panel.PANEL_DIR), modules)
    extras = os.path.join(top, panel.EXTRAS_DIR, panel.PANEL_DIR)
    if os.path.isdir(extras):
        shutil.copytree(extras, modules, dirs_exist_ok=True)
    wine_out, native_out = os.path.join(work, "wine"), os.path.join(work, "native")
    run([script, "--bench", bench, "--modules", modules, "--default", "--out", wine_out, "--quiet"])
    run([native_bench, "--default", "--out", native_out, "--quiet"])
    wine = timeline(os.path.join(wine_out, "timeline.txt"))
    loaded = sorted(e[2].split(":")[0] for e in wine if e[2].startswith("loaded "))
    expect("modules the default scenario loaded", loaded, sorted(f"loaded {m.file}" for m in roster.default_panel()))
    for tick, module, event in LANDMARKS:
        check(any(e[0] == tick and e[1] == module and e[2].startswith(event) for e in wine),
              f"expected at tick {tick}: {module} {event!r}, not in the Wine run's timeline")
    # The same bytes, line ends included; a difference is shown as the first line that parts.
    with open(os.path.join(wine_out, "timeline.txt"), "rb") as f:
        wine_lines = f.read().split(b"\n")
    with open(os.path.join(native_out, "timeline.txt"), "rb") as f:
        native_lines = f.read().split(b"\n")
    for i, (w, n) in enumerate(zip(wine_lines + [None] * len(native_lines), native_lines + [None] * len(wine_lines))):
        if w != n:
            check(False, f"the timelines part at line {i + 1}: expected (native) {n!r}, found (unpacked, Wine) {w!r}")
            break


def main():
    modes = {"fragment": (fragment, 5), "default": (default, 5)}
    if len(sys.argv) < 2 or sys.argv[1] not in modes or len(sys.argv) - 2 != modes[sys.argv[1]][1]:
        sys.exit(__doc__)
    test, _ = modes[sys.argv[1]]
    what = sys.argv[-1] if sys.argv[1] == "fragment" else "the default scenario"
    guarded(f"unpacked release: {what}", test, *sys.argv[2:])


if __name__ == "__main__":
    main()
