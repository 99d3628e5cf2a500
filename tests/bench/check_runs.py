#!/usr/bin/python3
"""Runs the shipped scenarios through the bench and checks what a panel
builder gets: the start sequences at their tick offsets, and output files
that standard readers open.

usage: check_runs.py native BENCH SCENARIO_DIR WORK_DIR SCENARIO
       check_runs.py wine RUN_SCRIPT WIN32_BENCH MODULE_DIR NATIVE_BENCH SCENARIO_DIR WORK_DIR SCENARIO

"wine" runs the scenario under Wine and natively and requires the two
timelines to agree on every line both can see (all but the sound lines).
"""
import os
import subprocess
import sys
import wave

from PIL import Image

RATE = 18

# The start sequence's delays, in ticks, and the engine model's spin-up: the
# reading climbs 120 a tick from the roar, so it passes 8092 on the 68th.
RELEASE, ROAR, DOWN, SPIN_UP = 9, 102, 48, 68


def engine4_start():
    pump, k = 18, 36
    roar = k + ROAR
    r = roar + SPIN_UP
    return [
        (0, "pump", "key event 0x101D2, at every update until tick 17 (18 times)"),
        (pump, "pump", "clicked at"),
        (pump, "pump", "sound CLICK starts"),
        (pump, "pump", "picture changed: overlay shown"),
        (pump, "pump", "writes pump4_ok = 1"),
        (pump, "pump", "writes pump4_light = 1"),
        (k, "starter", "clicked at"),
        (k, "starter", "sound CLICK starts"),
        (k, "starter", "picture changed: overlay shown"),
        (k, "starter", "writes start4_light = 1"),
        (k, "starter", "sound SPOOL starts"),
        (k + RELEASE, "starter", "sound CLICK starts"),
        (k + RELEASE, "starter", "picture changed: overlay hidden"),
        (roar, "starter", "key event 0x1019A"),
        (roar, "engine4", "starter key 0x1019A: spins up"),
        (roar, "starter", "sound ROAR starts looping"),
        (r, "engine4", "reading passes 8092"),
        (r, "starter", "writes start4_light = 0"),
        # the load ramps 0 to 400 over ticks 216..252 and passes 328 at 245.5
        (246, "lamp", "picture changed: overlay hidden"),
        (r + DOWN, "starter", "sound ROAR stopped"),
        (r + DOWN, "starter", "sound DOWN starts"),
    ]


def engine2_start():
    k = 18
    roar = k + ROAR
    r = roar + SPIN_UP
    return [
        (k, "starter", "clicked at"),
        (k, "starter", "writes start2_light = 1"),
        (k, "starter", "sound SPOOL starts"),
        (k + RELEASE, "starter", "picture changed: overlay hidden"),
        (roar, "starter", "key event 0x1018E"),
        (roar, "engine2", "starter key 0x1018E: spins up"),
        (roar, "starter", "sound ROAR starts looping"),
        (r, "engine2", "reading passes 8092"),
        (r, "starter", "writes start2_light = 0"),
        (r + DOWN, "starter", "sound ROAR stopped"),
        (r + DOWN, "starter", "sound DOWN starts"),
    ]


def cancelled_start():
    k, cancel = 18, 135
    roar = k + ROAR
    return [
        (k, "starter", "writes start4_light = 1"),
        (k, "starter", "sound SPOOL starts"),
        (roar, "starter", "key event 0x1019A"),
        (roar, "starter", "sound ROAR starts looping"),
        (cancel, "starter", "clicked at"),
        (cancel, "starter", "writes start4_light = 0"),
        (cancel, "starter", "key event 0x10199"),
        (cancel, "engine4", "cancel key 0x10199: spins down"),
        (cancel, "starter", "sound SPOOL stopped"),
        (cancel, "starter", "sound ROAR stopped"),
        (cancel, "starter", "sound DOWN starts"),
        (cancel + RELEASE, "starter", "picture changed: overlay hidden"),
        # spun up 15 ticks to 1800, down 60 a tick
        (cancel + 30, "engine4", "stopped"),
    ]


EXPECTED = {"engine4-start": engine4_start, "engine2-start": engine2_start, "cancelled-start": cancelled_start}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read_timeline(path):
    """(tick, module, event) of every line, in order; comment lines dropped."""
    entries = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            tick, seconds, module, event = line.rstrip("\n").split(None, 3)
            check(abs(float(seconds) - int(tick) / RATE) < 0.001, f"{path}: seconds do not match the tick: {line!r}")
            entries.append((int(tick), module, event))
    return entries


def check_sequence(name, entries, sounds_visible):
    """The timeline runs forward, and every expected line is there at its tick
    (within one tick the gauges' doings may come in any order)."""
    ticks = [e[0] for e in entries]
    check(ticks == sorted(ticks), f"{name}: the timeline does not run forward")
    for tick, module, start in EXPECTED[name]():
        if start.startswith("sound ") and not sounds_visible:
            continue
        if not any(e[0] == tick and e[1] == module and e[2].startswith(start) for e in entries):
            anywhere = [e for e in entries if e[1] == module and e[2].startswith(start)]
            check(False, f"{name}: expected at tick {tick}: {module} {start!r}; "
                         f"{'found ' + str(anywhere[0]) if anywhere else 'not in the timeline'}")


def run(command, **kw):
    result = subprocess.run(command, capture_output=True, text=True, **kw)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result.stdout


def check_outputs(name, out, stdout, sounds_heard):
    run_ticks = None
    with open(os.path.join(out, "timeline.txt")) as f:
        first = f.readline()
        run_ticks = int(first.split(": ")[1].split()[0])
    pictures = [line.split(None, 1)[1].strip() for line in stdout.splitlines() if line.startswith("picture:")]
    check(pictures, f"{name}: no picture named in the bench's summary")
    sizes = set()
    for p in pictures:
        with Image.open(p) as img:
            check(img.format == "PNG", f"{p}: not a PNG")
            sizes.add(img.size)
            check(len(set(img.convert("RGB").getdata())) > 2, f"{p}: a blank picture")
    check(len(sizes) == 1, f"{name}: the panel pictures differ in size: {sizes}")
    with Image.open(os.path.join(out, "chart.png")) as img:
        check(img.format == "PNG" and img.size[0] > 400, f"{name}: chart.png is not a chart")
    with wave.open(os.path.join(out, "cockpit.wav")) as w:
        seconds = w.getnframes() / w.getframerate()
        frames = w.readframes(w.getnframes())
    check(w.getsampwidth() == 2, f"{name}: the WAV is not 16-bit")
    if sounds_heard == "exact":
        check(abs(seconds - run_ticks / RATE) < 0.01, f"{name}: the WAV lasts {seconds:.2f} s, the run {run_ticks / RATE:.2f} s")
    loud = max((abs(int.from_bytes(frames[i:i + 2], "little", signed=True)) for i in range(0, len(frames), 2)), default=0)
    check(loud > 1000, f"{name}: the WAV is silent (peak {loud})")


def native(bench, scenario_dir, work, name):
    out = os.path.join(work, "native-" + name)
    stdout = run([bench, os.path.join(scenario_dir, name + ".txt"), "--out", out])
    entries = read_timeline(os.path.join(out, "timeline.txt"))
    check_sequence(name, entries, sounds_visible=True)
    check_outputs(name, out, stdout, sounds_heard="exact")


def under_wine(script, win32_bench, modules, native_bench, scenario_dir, work, name):
    if not os.path.exists(native_bench):
        print(f"no native bench at {native_bench}: build the native preset to compare")
        sys.exit(77)
    scenario = os.path.join(scenario_dir, name + ".txt")
    wine_out = os.path.join(work, "wine-" + name)
    native_out = os.path.join(work, "native-for-wine-" + name)
    stdout = run([script, "--bench", win32_bench, "--modules", modules, scenario, "--out", wine_out])
    run([native_bench, scenario, "--out", native_out, "--quiet"])
    wine_lines = read_timeline(os.path.join(wine_out, "timeline.txt"))
    native_lines = [e for e in read_timeline(os.path.join(native_out, "timeline.txt")) if not e[2].startswith("sound ")]
    check_sequence(name, wine_lines, sounds_visible=False)
    if wine_lines != native_lines:
        for i, (w, n) in enumerate(zip(wine_lines + [None] * len(native_lines), native_lines + [None] * len(wine_lines))):
            if w != n:
                check(False, f"{name}: timelines part at line {i}: Wine {w}, native {n}")
                break
    check_outputs(name, wine_out, stdout, sounds_heard="captured")


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "native":
        native(*args)
    elif mode == "wine":
        under_wine(*args)
    else:
        sys.exit(__doc__)
    for f in failures:
        print("FAILED:", f)
    print(f"{sys.argv[-1]}: {'ok' if not failures else str(len(failures)) + ' failure(s)'}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
