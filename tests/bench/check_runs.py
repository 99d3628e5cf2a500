#!/usr/bin/python3
"""Runs the shipped scenarios through the bench and checks what a panel
builder gets: the start sequences at their tick offsets, and output files
that standard readers open; the cockpit mix loud but never clipping.

usage: check_runs.py native BENCH SCENARIO_DIR WORK_DIR SCENARIO
       check_runs.py wine RUN_SCRIPT WIN32_BENCH MODULE_DIR NATIVE_BENCH SCENARIO_DIR WORK_DIR SCENARIO
       check_runs.py readme README

"readme" checks that the README tells the start sequence's ticks and the
engine model's numbers as this file derives them from the constants.

"wine" runs the scenario under Wine (the real modules into the software sound
device) and natively, and requires the two timelines and the two cockpit.wav
files to be the same bytes, sounds and line ends included. Each run
writes into a folder of its own under WORK_DIR/SCENARIO, made afresh.
"""
import array
import json
import math
import os
import shutil
import subprocess
import sys
import wave

from PIL import Image

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import roster  # noqa: E402

RATE = 18

# The start sequence's delays, in ticks, the starter's own constants; and the
# engine model's spin-up: the reading climbs kSpinUp a tick from the roar, so
# it passes the starter's running threshold (8092) on the 68th.
STARTER = roster.by_target("crankswitch_engine4")
RELEASE, ROAR, DOWN = (int(STARTER.constant(k)) for k in ("kReleaseDelay", "kRoarDelay", "kSpoolDownDelay"))
RUNNING_ABOVE = STARTER.constant("kRunningAbove")
SPIN_UP_RATE = roster.source_constant(os.path.join(roster.ROOT, "bench", "core", "engine.h"), "kSpinUp")
SPIN_UP = math.floor(RUNNING_ABOVE / SPIN_UP_RATE) + 1
SPIN_DOWN_RATE = roster.source_constant(os.path.join(roster.ROOT, "bench", "core", "engine.h"), "kSpinDown")
# The generator lamp goes out once the load ramp (0 to 400 over ticks 216 to
# 252 in scenarios/engine4-start.txt) reaches its limit (328): at 245.5, seen at 246.
LAMP_LIMIT = roster.by_target("warnlamp").constant("kReadingLimit")
RAMP_FROM, RAMP_UNTIL, RAMP_TO = 216, 252, 400
LAMP_OUT = RAMP_FROM + math.ceil(LAMP_LIMIT * (RAMP_UNTIL - RAMP_FROM) / RAMP_TO)


# scenarios/engine4-start.txt clicks the pump at 1s and the starter at 2s.
PUMP_CLICK, START_CLICK = 18, 36


def engine4_landmarks():
    """The engine-4 start's ticks: engaged, roar, the reading past the running threshold, spool-down."""
    roar = START_CLICK + ROAR
    return {"engaged": START_CLICK, "roar": roar, "running": roar + SPIN_UP, "spool_down": roar + SPIN_UP + DOWN,
            "lamp_out": LAMP_OUT}


def engine4_start():
    pump, k = PUMP_CLICK, START_CLICK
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
        (r, "engine4", f"reading passes {roster.number_text(RUNNING_ABOVE)}"),
        (r, "starter", "writes start4_light = 0"),
        (LAMP_OUT, "lamp", "picture changed: overlay hidden"),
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
        (r, "engine2", f"reading passes {roster.number_text(RUNNING_ABOVE)}"),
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
        # spun up from the roar to the cancel, then down at the spin-down rate
        (cancel + math.ceil((cancel - roar) * SPIN_UP_RATE / SPIN_DOWN_RATE), "engine4", "stopped"),
    ]


EXPECTED = {"engine4-start": engine4_start, "engine2-start": engine2_start, "cancelled-start": cancelled_start}

failures = []

# The mix's peak stays under full scale, with this much headroom, and the
# sounds are heard (the loudest wave alone is far above the floor).
PEAK_CEILING_DBFS = -1.0
PEAK_FLOOR_DBFS = -20.0


class Stop(Exception):
    """A check that cannot go on: its message says what was expected."""


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read_timeline(path):
    """(tick, module, event) of every line, in order; comment lines dropped."""
    if not os.path.exists(path):
        raise Stop(f"expected the bench to write {path}; it is not there")
    entries = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split(None, 3)
            if len(parts) != 4 or not parts[0].isdigit():
                check(False, f"{path}: expected 'tick seconds module event', found {line!r}")
                continue
            tick, seconds, module, event = parts
            check(abs(float(seconds) - int(tick) / RATE) < 0.001, f"{path}: seconds do not match the tick: {line!r}")
            entries.append((int(tick), module, event))
    return entries


def check_sequence(name, entries, sounds_visible):
    """The timeline runs forward, and every expected line is there at its tick
    (within one tick the gauges' doings may come in any order)."""
    ticks = [e[0] for e in entries]
    check(ticks == sorted(ticks), f"{name}: expected the timeline to run forward; it does not")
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
        raise Stop(f"expected {' '.join(command)} to exit with 0, got {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result.stdout


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def peak_dbfs(samples):
    peak = max((abs(v) for v in samples), default=0)
    return peak, (20 * math.log10(peak / 32768) if peak else -math.inf)


def check_outputs(name, out, stdout, run_ticks):
    """The pictures, the chart and the WAV as standard readers see them; the
    WAV's samples, for the comparison."""
    pictures = [line.split(None, 1)[1].strip() for line in stdout.splitlines() if line.startswith("picture:")]
    check(pictures, f"{name}: expected a picture named in the bench's summary; none is")
    sizes = set()
    for p in pictures:
        with Image.open(p) as img:
            check(img.format == "PNG", f"{p}: expected a PNG, found {img.format}")
            sizes.add(img.size)
            check(len(set(img.convert("RGB").getdata())) > 2, f"{p}: expected a picture of the panel, found a blank one")
    check(len(sizes) <= 1, f"{name}: expected the panel pictures to have one size, found {sizes}")
    chart = os.path.join(out, "chart.png")
    if check(os.path.exists(chart), f"{name}: expected {chart}; it is not there"):
        with Image.open(chart) as img:
            check(img.format == "PNG" and img.size[0] > 400, f"{name}: expected chart.png to be a chart, found {img.format} {img.size}")
    path = os.path.join(out, "cockpit.wav")
    if not os.path.exists(path):
        raise Stop(f"{name}: expected {path}; it is not there")
    with wave.open(path) as w:
        width, rate, frames = w.getsampwidth(), w.getframerate(), w.readframes(w.getnframes())
    if not check(width == 2, f"{name}: expected a 16-bit WAV, found {8 * width}-bit"):
        return
    seconds = len(frames) / 2 / rate
    check(abs(seconds - run_ticks / RATE) < 0.01, f"{name}: expected the WAV to last the run, {run_ticks / RATE:.2f} s; it lasts {seconds:.2f} s")
    samples = array.array("h", frames)
    if sys.byteorder != "little":
        samples.byteswap()
    peak, db = peak_dbfs(samples)
    check(db <= PEAK_CEILING_DBFS, f"{name}: expected the mix to peak at or below {PEAK_CEILING_DBFS} dBFS; it peaks at {peak} ({db:.2f} dBFS)")
    check(db >= PEAK_FLOOR_DBFS, f"{name}: expected the sounds to be heard, a peak above {PEAK_FLOOR_DBFS} dBFS; it peaks at {peak} ({db:.2f} dBFS)")
    print(f"{name}: cockpit.wav peaks at {peak} ({db:.2f} dBFS)")


def run_ticks_of(name, entries_path):
    with open(entries_path) as f:
        first = f.readline()
    try:
        return int(first.split(": ")[1].split()[0])
    except (IndexError, ValueError):
        raise Stop(f"{name}: expected the timeline's first line to give the run's ticks, found {first!r}")


def native(bench, scenario_dir, work, name):
    out = fresh_dir(os.path.join(work, name, "native"))
    stdout = run([bench, os.path.join(scenario_dir, name + ".txt"), "--out", out])
    timeline = os.path.join(out, "timeline.txt")
    check_sequence(name, read_timeline(timeline), sounds_visible=True)
    check_outputs(name, out, stdout, run_ticks_of(name, timeline))
    check_without_pictures(bench, scenario_dir, work, name, out)


def check_without_pictures(bench, scenario_dir, work, name, pictured):
    """--no-pictures writes no picture and names none in run.json; the
    timeline and the WAV are the pictured run's, byte for byte."""
    out = fresh_dir(os.path.join(work, name, "no-pictures"))
    stdout = run([bench, os.path.join(scenario_dir, name + ".txt"), "--out", out, "--quiet", "--no-pictures"])
    written = sorted(f for f in os.listdir(out) if f.startswith("panel-"))
    check(not written, f"{name}: expected no picture with --no-pictures, found {written}")
    check("picture:" not in stdout, f"{name}: expected the summary to name no picture with --no-pictures:\n{stdout}")
    with open(os.path.join(out, "run.json")) as f:
        pictures = json.load(f)["pictures"]
    check(pictures == [], f"{name}: expected run.json to list no picture with --no-pictures, found {pictures}")
    for file in ("timeline.txt", "cockpit.wav"):
        check(read_bytes(os.path.join(out, file)) == read_bytes(os.path.join(pictured, file)),
              f"{name}: expected {file} with --no-pictures to be the pictured run's, byte for byte")


def first_difference(a, b):
    """The first line where two timelines part, or None."""
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else None
        y = b[i] if i < len(b) else None
        if x != y:
            return i, x, y
    return None


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def under_wine(script, win32_bench, modules, native_bench, scenario_dir, work, name):
    if not os.path.exists(native_bench):
        print(f"no native bench at {native_bench}: build the native preset to compare")
        sys.exit(77)
    scenario = os.path.join(scenario_dir, name + ".txt")
    # Each run's files in a folder of its own: nothing shared with the other scenarios' runs.
    wine_out = fresh_dir(os.path.join(work, name, "wine"))
    native_out = fresh_dir(os.path.join(work, name, "native"))
    # A user's files beside the run, in names like the run's own: kept as they are.
    users = ["panel-t0001.png", "notes.txt", os.path.join("older", "panel-t0002.ppm")]
    os.makedirs(os.path.join(wine_out, "older"))
    for user in users:
        with open(os.path.join(wine_out, user), "w") as f:
            f.write("a user's\n")
    stdout = run([script, "--bench", win32_bench, "--modules", modules, scenario, "--out", wine_out])
    for user in users:
        path = os.path.join(wine_out, user)
        if check(os.path.isfile(path), f"{name}: the Wine run removed a user's {user}"):
            with open(path) as f:
                check(f.read() == "a user's\n", f"{name}: the Wine run changed a user's {user}")
    leftovers = [f for f in os.listdir(wine_out) if f.endswith((".ppm", ".raw")) or ".partial" in f]
    check(not leftovers, f"{name}: the Wine run left {leftovers} in --out")
    with open(os.path.join(wine_out, ".bench-run")) as f:
        listed = [line for line in f.read().splitlines() if not line.startswith("#")]
    made = sorted(f for f in os.listdir(wine_out) if f not in ("older", "notes.txt", "panel-t0001.png", ".bench-run"))
    check(sorted(listed) == made, f"{name}: expected the run list to name what the run made, {made}; it names {sorted(listed)}")
    run([native_bench, scenario, "--out", native_out, "--quiet"])
    wine_lines = read_timeline(os.path.join(wine_out, "timeline.txt"))
    check_sequence(name, wine_lines, sounds_visible=True)
    # The same bytes, line ends included; a difference is shown as the first line that parts.
    native_text = read_bytes(os.path.join(native_out, "timeline.txt"))
    wine_text = read_bytes(os.path.join(wine_out, "timeline.txt"))
    part = first_difference(native_text.split(b"\n"), wine_text.split(b"\n"))
    if part is not None:
        i, n, w = part
        check(False, f"{name}: expected the Wine timeline to be the native one byte for byte; they part at line {i + 1}: "
                     f"expected (native) {n!r}, found (Wine) {w!r}")
    check(b"\r" not in read_bytes(os.path.join(wine_out, "run.json")), f"{name}: expected LF line ends in the Wine run.json")
    check_outputs(name, wine_out, stdout, run_ticks_of(name, os.path.join(wine_out, "timeline.txt")))
    with open(os.path.join(native_out, "cockpit.wav"), "rb") as f:
        native_wav = f.read()
    with open(os.path.join(wine_out, "cockpit.wav"), "rb") as f:
        wine_wav = f.read()
    if native_wav != wine_wav:
        at = next((i for i, (x, y) in enumerate(zip(native_wav, wine_wav)) if x != y), min(len(native_wav), len(wine_wav)))
        check(False, f"{name}: expected the two cockpit.wav files to be the same bytes; native {len(native_wav)} bytes, "
                     f"Wine {len(wine_wav)} bytes, first different byte at {at}")


def ordinal(n):
    return f"{n}{'th' if 10 <= n % 100 <= 20 else {1: 'st', 2: 'nd', 3: 'rd'}.get(n % 10, 'th')}"


def readme_numbers(path):
    """The README's start sequence and engine model, in the numbers the constants give."""
    with open(path, encoding="utf-8") as f:
        text = " ".join(f.read().split())
    t = engine4_landmarks()
    n = roster.number_text
    engine_model = roster.source_constant(os.path.join(roster.ROOT, "bench", "core", "engine.h"), "kRunning")
    wanted = [
        f"the start engages at tick {t['engaged']}, the roar comes at {t['roar']}, the engine passes "
        f"{n(RUNNING_ABOVE)} at {t['running']}, the roar gives way to the spool-down at {t['spool_down']}, "
        f"the generator takes the load and the lamp goes out at {t['lamp_out']}",
        f"spins the reading up from 0 by {n(SPIN_UP_RATE)} a tick (past {n(RUNNING_ABOVE)} on the "
        f"{ordinal(SPIN_UP)} tick) to {n(engine_model)}",
        f"spin it down by {n(SPIN_DOWN_RATE)} a tick to 0",
        f"(a second click during the roar, below {n(STARTER.constant('kSoundsStopBelow'))})",
    ]
    for sentence in wanted:
        check(sentence in text, f"{path}: expected it to say {sentence!r} (from the modules' constants)")


def main():
    if sys.argv[1:2] == ["readme"] and len(sys.argv) == 3:
        readme_numbers(sys.argv[2])
        for f in failures:
            print("FAILED:", f)
        print(f"README numbers: {'ok' if not failures else str(len(failures)) + ' failure(s)'}")
        sys.exit(1 if failures else 0)
    modes = {"native": (native, 4), "wine": (under_wine, 7)}
    if len(sys.argv) < 2 or sys.argv[1] not in modes or len(sys.argv) - 2 != modes[sys.argv[1]][1]:
        sys.exit(__doc__)
    test, _ = modes[sys.argv[1]]
    name = sys.argv[-1]
    try:
        if name not in EXPECTED:
            raise Stop(f"expected one of the shipped scenarios {sorted(EXPECTED)}, got {name!r}")
        test(*sys.argv[2:])
    except Stop as e:
        failures.append(str(e))
    except Exception as e:  # noqa: BLE001 - any error ends the test as a named failure, not a traceback
        failures.append(f"stopped by {type(e).__name__}: {e}")
    for f in failures:
        print("FAILED:", f)
    print(f"{name}: {'ok' if not failures else str(len(failures)) + ' failure(s)'}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
