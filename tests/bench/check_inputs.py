#!/usr/bin/python3
"""The bench against bad and costly inputs, as a new user would try them:
each is refused with a message naming what is wrong, an output that cannot be
written is a failed run, and nothing lands outside --out.

usage: check_inputs.py BENCH MODULE_DIR WORK_DIR
       check_inputs.py --wine-script SCRIPT WIN32_BENCH MODULE_DIR WORK_DIR
(the second: the Wine run script held to the bench's rules)
"""
import fcntl
import json
import os
import shutil
import subprocess
import sys

PANEL = "module lamp warnlamp\nmodule pump feedswitch at 72 0\nown pump4_ok\nown pump4_light\n"

# (what, scenario text, message the bench must print)
REFUSED = [
    ("a reading beyond a double's integers", PANEL + "at 0 host 241 1e300\nrun 10\n",
     't.txt:5: expected a reading within -1e9 to 1e9; got "1e300"'),
    ("a ramp across every double", PANEL + "at 0 host 241 ramp -1e308 to 1e308 until 9\nrun 10\n",
     't.txt:5: expected a reading within -1e9 to 1e9; got "-1e308"'),
    ("the same module twice", PANEL + "module lamp2 warnlamp at 0 100\nrun 10\n",
     "t.txt:5: module warnlamp is on the panel already (line 1)"),
    ("pictures far out on the panel", "module lamp warnlamp at 4096 4096\n" + "".join(f"picture {t}\n" for t in range(10)) + "run 10\n",
     "t.txt: 10 picture(s) of the 4177 by 4177 panel come to 174473290 pixels; a run writes at most 100000000"),
    ("more than an hour", PANEL + "run 3601s\n", 't.txt:5: expected a run length'),
    ("1600 named variables for an hour", PANEL + "".join(f"own v{i}\n" for i in range(1600)) + "run 3600s\n",
     "t.txt: 1607 readings, named variables and gauges over 64800 ticks come to 104133600 recorded values; "
     "a run records at most 100000000"),
    ("just past the bound", PANEL + "".join(f"own v{i}\n" for i in range(9993)) + "run 10001\n",
     "t.txt: 10000 readings, named variables and gauges over 10001 ticks come to 100010000 recorded values"),
    ("a thousand readings for an hour", PANEL + "".join(f"at 0 host {1000 + i} 1\n" for i in range(1000)) + "run 3600s\n",
     "t.txt: 1000 readings over 64800 ticks come to 64800000 recorded readings; a run records at most 10000000, "
     "which the chart draws at every tick"),
    ("just past the readings' bound", PANEL + "".join(f"at 0 host {1000 + i} ramp 0 to 1 until 9\n" for i in range(1000)) + "run 10001\n",
     "t.txt: 1000 readings over 10001 ticks come to 10001000 recorded readings"),
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def bench(exe, modules, scenario_text, out, work, env=None):
    path = os.path.join(work, "t.txt")
    with open(path, "w") as f:
        f.write(scenario_text)
    return subprocess.run([exe, "t.txt", "--modules", modules, "--out", out, "--quiet"], cwd=work,
                          capture_output=True, text=True, env=env)


def wine_script(script, exe, modules, work):
    """The Wine run script against the same kind of inputs."""
    def run(*args, timeout=120):
        try:
            return subprocess.run([script, "--bench", exe, "--modules", modules, *args], cwd=work,
                                  capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return subprocess.CompletedProcess(args, "timeout", "", "")

    with open(os.path.join(work, "t.txt"), "w") as f:
        f.write(PANEL + "picture 3\nrun 5\n")
    with open(os.path.join(work, "bad.txt"), "w") as f:
        f.write(PANEL + "run 0\n")

    for what, args, message in [("--out with no value", ["t.txt", "--out"], "--out needs a value"),
                                ("--out ending in a newline", ["t.txt", "--out", "named\n"], "holds a control character")]:
        r = run(*args)
        check(r.returncode == 2 and message in r.stderr, f"{what}: exit {r.returncode}, expected 2 and {message!r}; got {r.stderr!r}")
    check(not os.path.exists(os.path.join(work, "named")), "--out ending in a newline: the run wrote into named/")

    # A run list that is not a plain file of the folder's own is not read,
    # even when the bench refused the scenario.
    for what, plant in [("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p)), ("a FIFO", os.mkfifo)]:
        out = os.path.join(work, "planted")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        plant(os.path.join(out, ".bench-run"))
        r = run("bad.txt", "--out", out, "--quiet", timeout=60)
        check(r.returncode == 1 and "bad.txt:5: expected a run length" in r.stderr and "Traceback" not in r.stderr,
              f"a run list that is {what}: exit {r.returncode}: {r.stderr!r}")

    # A batch converts the pictures of its own folders only, not of one a
    # link under --out reaches; names that differ only in case are refused.
    outside = os.path.join(work, "outside")
    os.makedirs(outside)
    with open(os.path.join(outside, "panel-t0001.ppm"), "wb") as f:
        f.write(b"P6 1 1 255\n\0\0\0")
    with open(os.path.join(outside, ".bench-run"), "w") as f:
        f.write("panel-t0001.ppm\n")
    out = os.path.join(work, "batch")
    os.makedirs(out)
    os.symlink(outside, os.path.join(out, "linked"))
    shutil.copy(os.path.join(work, "t.txt"), os.path.join(work, "T2.txt"))
    for listed, code, message in [("t.txt\n", 0, ""), ("t.txt\nT2.txt\nt2.txt\n", 1, "two scenarios named T2 and t2 would share a folder")]:
        with open(os.path.join(work, "list.txt"), "w") as f:
            f.write(listed)
        r = run("--batch", "list.txt", "--out", out)
        check(r.returncode == code and message in r.stderr, f"the batch {listed!r}: exit {r.returncode}, expected {code}: {r.stderr!r}")
    check(sorted(os.listdir(outside)) == [".bench-run", "panel-t0001.ppm"], f"a batch reached through a link: {os.listdir(outside)}")
    check(os.path.exists(os.path.join(out, "t", "panel-t0003.png")), "the batch's own picture was not converted")

    # A chart temporary a killed run left goes; a run into a folder another
    # run holds is refused and changes nothing.
    out = os.path.join(work, "single")
    os.makedirs(out)
    with open(os.path.join(out, ".chart.png.partial-chart"), "w") as f:
        f.write("left\n")
    r = run("t.txt", "--out", out, "--quiet")
    check(r.returncode == 0 and sorted(os.listdir(out)) == [".bench-run", "chart.png", "cockpit.wav", "panel-t0003.png", "run.json",
                                                             "timeline.txt"],
          f"a run after a killed one: exit {r.returncode}: {sorted(os.listdir(out))}: {r.stderr!r}")
    before = sorted(os.listdir(out))
    held = os.open(out, os.O_RDONLY)
    try:
        fcntl.flock(held, fcntl.LOCK_EX)
        r = run("t.txt", "--out", out, "--quiet")
    finally:
        os.close(held)
    check(r.returncode == 1 and "another bench run is writing into " + out in r.stderr, f"a run into a held folder: exit {r.returncode}: {r.stderr!r}")
    check(sorted(os.listdir(out)) == before, "the refused run changed the folder")
    r = run("t.txt", "--out", out, "--quiet")
    check(r.returncode == 0, f"a run after the lock was let go (Wine must not keep it): exit {r.returncode}: {r.stderr!r}")


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--wine-script":
        script, exe, modules, work = (os.path.abspath(a) for a in sys.argv[2:])
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        wine_script(script, exe, modules, work)
        for f in failures:
            print("FAILED:", f)
        print(f"the Wine script's inputs: {'ok' if not failures else str(len(failures)) + ' failure(s)'}")
        sys.exit(1 if failures else 0)
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    exe, modules, work = (os.path.abspath(a) for a in sys.argv[1:])
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    for what, text, message in REFUSED:
        out = os.path.join(work, "refused")
        r = bench(exe, modules, text, out, work)
        check(r.returncode == 1, f"{what}: exit {r.returncode}, expected 1")
        check(message in r.stderr, f"{what}: expected {message!r} in the errors; got {r.stderr!r}")
        written = os.listdir(out) if os.path.exists(out) else []
        check(written == [], f"{what}: files written: {written}")

    # Scenario files the bench does not read: each refused at once by name
    # (a FIFO with no writer would block a plain open).
    fifo = os.path.join(work, "fifo.txt")
    os.mkfifo(fifo)
    big = os.path.join(work, "big.txt")
    with open(big, "w") as f:
        f.write("# " + "x" * (1024 * 1024) + "\n")
    for what, path, message in [("a device", "/dev/zero", "/dev/zero: not a regular file"),
                                ("a FIFO", fifo, "fifo.txt: not a regular file"),
                                ("a folder", work, "it is a folder"),
                                ("more than 1 MiB", big, "big.txt: larger than 1024 KiB"),
                                ("a missing file", os.path.join(work, "none.txt"), "none.txt: no such file")]:
        try:
            r = subprocess.run([exe, path, "--modules", modules, "--out", os.path.join(work, "unread"), "--quiet"],
                               cwd=work, capture_output=True, text=True, timeout=60)
        except subprocess.TimeoutExpired:
            check(False, f"{what}: the bench still waits after 60 s")
            continue
        check(r.returncode == 2 and message in r.stderr, f"{what}: exit {r.returncode}, expected 2 and {message!r}; got {r.stderr!r}")
    check(not os.path.exists(os.path.join(work, "unread")), "a scenario that was not read made its output folder")

    # The output folder: a file in its place is refused and kept; a link
    # planted in an output's place is replaced, not written through; the
    # files of the run before are removed, and nothing a user put there.
    taken = os.path.join(work, "taken")
    with open(taken, "w") as f:
        f.write("mine\n")
    r = bench(exe, modules, PANEL + "run 5\n", taken, work)
    check(r.returncode == 1 and "the output folder " + taken + " is a file" in r.stderr, f"--out a file: exit {r.returncode}: {r.stderr!r}")
    with open(taken) as f:
        check(f.read() == "mine\n", "--out a file: the file changed")

    out = os.path.join(work, "again")
    elsewhere = os.path.join(work, "elsewhere.txt")
    with open(elsewhere, "w") as f:
        f.write("keep\n")
    r = bench(exe, modules, PANEL + "picture 3\npicture 4\nrun 5\n", out, work)
    check(r.returncode == 0 and os.path.exists(os.path.join(out, "panel-t0004.png")), f"the first run: exit {r.returncode}: {r.stderr}")
    for name in ("notes.txt", "panel-t0001.png"):  # a user's, in names like the bench's own
        with open(os.path.join(out, name), "w") as f:
            f.write("a user's\n")
    os.makedirs(os.path.join(out, "older"))
    with open(os.path.join(out, "older", "panel-t0002.ppm"), "w") as f:
        f.write("a user's\n")
    os.remove(os.path.join(out, "timeline.txt"))
    os.symlink(elsewhere, os.path.join(out, "timeline.txt"))
    r = bench(exe, modules, PANEL + "picture 2\nrun 5\n", out, work)
    check(r.returncode == 0, f"the second run: exit {r.returncode}: {r.stderr}")
    found = sorted(os.listdir(out))
    expected = [".bench-run", "chart.png", "cockpit.wav", "notes.txt", "older", "panel-t0001.png", "panel-t0002.png", "run.json",
                "timeline.txt"]
    check(found == expected, f"after a second run into one folder: expected {expected}; found {found}")
    with open(elsewhere) as f:
        check(f.read() == "keep\n", "the run wrote through a link planted in timeline.txt's place")
    check(not os.path.islink(os.path.join(out, "timeline.txt")), "timeline.txt is still the planted link")
    check(os.path.exists(os.path.join(out, "older", "panel-t0002.ppm")), "a user's file in a subfolder was removed")

    # A module reached under a second name is the same module: the host refuses it.
    aliased = os.path.join(work, "modules")
    os.makedirs(aliased)
    for name in ("warnlamp", "lamp_again"):
        os.symlink(os.path.join(modules, "warnlamp.so"), os.path.join(aliased, name + ".so"))
    r = bench(exe, aliased, "module a warnlamp\nmodule b lamp_again\nrun 5\n", os.path.join(work, "aliased"), work)
    check(r.returncode == 1 and "t.txt:2: module lamp_again does not load" in r.stderr and
          "is already on the panel as gauge 0" in r.stderr, f"a module under two names: exit {r.returncode}: {r.stderr!r}")

    # A batch list: each scenario into a folder of its own under --out, a bad
    # one reported while the rest run, and no entry that names a folder out of --out.
    with open(os.path.join(work, "one.txt"), "w") as f:
        f.write(PANEL + "run 5\n")
    with open(os.path.join(work, "bad.txt"), "w") as f:
        f.write(PANEL + "run 0\n")
    before = set(os.listdir(work))
    for listed, code, message, folders in [
            ("one.txt\nbad.txt\n", 1, "bad.txt:5: expected a run length", ["one"]),
            ("one.txt\nsub/..\n", 1, "sub/.. names no scenario file", ["one"]),
            ("one.txt\n./one.txt\n", 1, "two scenarios named one would share a folder", ["one"]),
            ("one.txt\nONE.txt\n", 1, "two scenarios named one and ONE would share a folder", ["one"]),
            ("\ufeff# from a Windows editor\r\n  one.txt \r\n", 0, "", ["one"]),
            ("# an old Mac's\rone.txt\r", 0, "", ["one"]),
            ("# nothing listed\n\n", 1, "list.txt names no scenario file", []),
            ("one.txt\nno\x1b[31mne.txt\n", 1, "no\\x1b[31mne.txt: no such file", ["one"])]:
        with open(os.path.join(work, "list.txt"), "w", newline="") as f:
            f.write(listed)
        out = os.path.join(work, "batch")
        shutil.rmtree(out, ignore_errors=True)
        r = subprocess.run([exe, "--batch", "list.txt", "--modules", modules, "--out", out], cwd=work, capture_output=True, text=True)
        what = f"the batch list {listed!r}"
        check(r.returncode == code, f"{what}: exit {r.returncode}, expected {code}")
        check(message in r.stderr and "\x1b" not in r.stderr, f"{what}: expected {message!r} in the errors; got {r.stderr!r}")
        found = sorted(os.listdir(out)) if os.path.exists(out) else []
        check(found == folders, f"{what}: expected the folders {folders} under --out; found {found}")
        check(not folders or "timeline.txt" in (os.listdir(os.path.join(out, "one")) if "one" in found else []),
              f"{what}: expected one/timeline.txt")
    beside = sorted(set(os.listdir(work)) - before - {"list.txt", "batch"})
    check(beside == [], f"a batch wrote beside --out: {beside}")

    # The temporary files of a run killed while writing (the chart's, the
    # WAV's, the Wine script's) go with the next run; another bench writing
    # into the folder (its lock held) has the run refused, the folder as it was.
    out = os.path.join(work, "killed")
    os.makedirs(out)
    stale = [".chart.png.partial-chart", ".cockpit.wav.partial-0", ".panel-t0004.png.partial-wine1x2"]
    kept = [".notes.txt.partial-0", "cockpit.wav.partial-0"]  # not named as a bench output's
    for name in stale + kept:
        with open(os.path.join(out, name), "w") as f:
            f.write("left\n")
    r = bench(exe, modules, PANEL + "picture 4\nrun 5\n", out, work)
    check(r.returncode == 0, f"a run after a killed one: exit {r.returncode}: {r.stderr}")
    left = sorted(n for n in os.listdir(out) if ".partial-" in n)
    check(left == sorted(kept), f"after a killed run: expected {sorted(kept)} of the temporary names; found {left}")
    before = sorted(os.listdir(out))
    held = os.open(out, os.O_RDONLY)
    try:
        fcntl.flock(held, fcntl.LOCK_EX)
        r = bench(exe, modules, PANEL + "run 5\n", out, work)
    finally:
        os.close(held)
    check(r.returncode == 1 and "another bench run is writing into " + out in r.stderr,
          f"a run into a folder another run writes: exit {r.returncode}: {r.stderr!r}")
    check(sorted(os.listdir(out)) == before, f"the refused run changed the folder: {sorted(os.listdir(out))}")

    # A file name that is not UTF-8, and one with mathtext's "$": the data is
    # JSON and the chart is drawn, the name shown as the timeline shows it.
    for name, shown in [(b"caf\xe9.txt", "caf\\xe9.txt"), (b"cost$^$.txt", "cost$^$.txt")]:
        with open(os.path.join(os.fsencode(work), name), "w") as f:
            f.write(PANEL + "run 5\n")
        out = os.path.join(work, "named")
        r = subprocess.run([os.fsencode(exe), name, b"--modules", os.fsencode(modules), b"--out", os.fsencode(out), b"--quiet"],
                           cwd=work, capture_output=True)
        check(r.returncode == 0, f"the scenario {name!r}: exit {r.returncode}: {r.stderr!r}")
        try:
            with open(os.path.join(out, "run.json"), encoding="utf-8") as f:
                check(json.load(f)["scenario"] == shown, f"the scenario {name!r} in run.json")
        except (OSError, ValueError, KeyError) as e:
            check(False, f"the scenario {name!r}: run.json is not the run's data: {e}")
        check(os.path.exists(os.path.join(out, "chart.png")), f"the scenario {name!r}: no chart")

    # Each output that cannot be written (a folder stands in its place) fails the run, by name.
    good = PANEL + "at 0 host 241 ramp -1e9 to 1e9 until 9\nat 1 host 241 0.1\npicture 9\nrun 10\n"
    for name, message in [("timeline.txt", "cannot write"), ("run.json", "cannot write"), ("cockpit.wav", "cannot write"),
                          ("panel-t0009.png", "cannot write"), ("chart.png", "chart not drawn")]:
        out = os.path.join(work, "blocked-" + name)
        os.makedirs(os.path.join(out, name))
        r = bench(exe, modules, good, out, work)
        check(r.returncode == 1, f"{name} not writable: exit {r.returncode}, expected 1")
        check(message in r.stderr and name in r.stderr, f"{name} not writable: expected {message!r} naming it; got {r.stderr!r}")

    # A good run with readings at the bound: the data is JSON, and nothing is
    # written outside --out (matplotlib's settings included).
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "MPLCONFIGDIR"}
    env["HOME"] = home
    out = os.path.join(work, "good")
    r = bench(exe, modules, good, out, work, env)
    check(r.returncode == 0, f"a good run: exit {r.returncode}: {r.stderr}")
    try:
        with open(os.path.join(out, "run.json")) as f:
            data = json.load(f, parse_constant=lambda c: failures.append(f"run.json holds {c}"))
        check(data["readings"]["241"][:3] == [-1e9, 0.1, -1e9 + 2e9 * 2 / 9], f"readings: {data['readings']['241'][:3]}")
    except (OSError, ValueError, KeyError) as e:
        check(False, f"run.json is not the run's data: {e}")
    check(os.listdir(home) == [], f"the run wrote into HOME: {os.listdir(home)}")
    check(sorted(os.listdir(out)) == [".bench-run", "chart.png", "cockpit.wav", "panel-t0009.png", "run.json", "timeline.txt"],
          f"the output folder holds {sorted(os.listdir(out))}")

    for f in failures:
        print("FAILED:", f)
    print(f"bench inputs: {'ok' if not failures else str(len(failures)) + ' failure(s)'}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
