#!/usr/bin/python3
"""The differential run: seeded random scenarios over every module of the roster, each
played natively and by the real .gau files under Wine (into the software
sound device), whose timelines and cockpit.wav files must be the same bytes.

usage: differential.py --native-bench BENCH --wine-script RUN_SCRIPT --win32-bench EXE
                       --native-modules DIR --win32-modules DIR --work DIR
                       [--seed N] [--count N] [--alone N]

Scenario i of seed S comes from its own generator, seeded "S:i": the same
seed gives the same scenarios. Without --seed one is drawn and printed. Every
scenario runs in one bench process per target (bench --batch), each in its
own folder. --alone N also plays the last N scenarios natively one process
each and requires the same outputs as in the batch: a module's state must not
leak from one scenario into the next. A divergence prints its seed, index and
the smallest scenario that still diverges (lines deleted, the run halved,
while it does), and the run fails.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import roster  # noqa: E402

ROSTER = roster.modules()
MODULES = [(m.alias, m.file, *m.bench_at) for m in ROSTER]  # alias, path, panel position
# What each module registers (the scenario writes it) and what it binds (owned here, or not).
REGISTERS = {m.alias: m.registers for m in ROSTER}
BINDS = {m.alias: m.binds for m in ROSTER}
SIZES = {m.alias: m.size for m in ROSTER}
CLICKABLE = [m.alias for m in ROSTER if m.shape["mouse_areas"]]
TICK_TOKEN = 1
READINGS = {m.alias: [t for t in m.reads if t != TICK_TOKEN] for m in ROSTER}
# Power values: the two the gauges expect and others they must take as they come.
POWER = [0, 1, 1, 0, 2, -1, 7, 255, 65536, 2147483647, -2147483648]
# The readings' edges, each module's own thresholds on the reading it watches
# (the starter's 5000 and 8092, the lamp's 328).
EDGES = {}
for m in ROSTER:
    for token in READINGS[m.alias]:
        EDGES.setdefault(token, set()).update(m.constant(name) for name in m.edges)
EDGES = {token: sorted(int(v) if float(v).is_integer() else v for v in edges) for token, edges in EDGES.items()}
# The tokens the bench's engine model drives while it is on.
ENGINE_TOKENS = (240, 170)
RATE = 18


def reading(rng, token):
    edge = rng.choice(EDGES[token])
    pick = rng.random()
    if pick < 0.4:
        return edge + rng.choice([-1, 0, 0, 1])          # beside the edge, and exactly on it
    if pick < 0.5:
        return edge + rng.choice([-0.5, 0.5])
    if pick < 0.6:
        return rng.choice([0, -1, 9000, 1e9, -1e9])
    return rng.randint(0, 2 * edge)


def number(v):
    return str(int(v)) if float(v).is_integer() else repr(float(v))


def scenario(seed, index):
    """One scenario's text, from its own generator."""
    rng = random.Random(f"{seed}:{index}")
    run = rng.randint(40, 500)
    chosen = [m for m in MODULES if rng.random() < 0.85] or [rng.choice(MODULES)]
    aliases = [m[0] for m in chosen]
    lines = [f"# differential seed {seed}, scenario {index}"]
    lines += [f"module {a} {p} at {x} {y}" for a, p, x, y in chosen]
    registered = {name for a in aliases for name in REGISTERS[a]}
    for a in aliases:
        for name in BINDS[a]:
            if rng.random() < 0.8 and name not in registered:
                lines.append(f"own {name}")
    engine = rng.random() < 0.6
    if not engine:
        lines.append("engine off")
    # (tick, text) events, in an order that keeps kill/install and the engine readings legal.
    events = []
    for a in aliases:
        for name in REGISTERS[a]:
            events.append((0, f"write {name} {rng.choice([1, 1, 1, 0, 2])}"))
    # Starts early enough to reach the roar, the engine past 8092 and the spool-down.
    for a in CLICKABLE:
        if a in aliases and rng.random() < 0.5:
            events.append((rng.randrange(max(1, run // 3)), f"click {a}"))
    tokens = sorted({t for a in aliases for t in READINGS[a]}) or sorted(EDGES)
    for _ in range(rng.randint(3, 25)):
        tick = rng.randrange(run)
        what = rng.random()
        if what < 0.3:
            a = rng.choice(aliases)
            if rng.random() < 0.2:
                w, h = SIZES[a]
                events.append((tick, f"click {a} {rng.randint(0, w)} {rng.randint(0, h)}"))
            else:
                events.append((tick, f"click {a}"))
            if rng.random() < 0.25:
                events.append((tick, f"click {a}"))  # a double click in one tick
        elif what < 0.5:
            a = rng.choice(aliases)
            if REGISTERS[a]:
                events.append((tick, f"write {rng.choice(REGISTERS[a])} {rng.choice(POWER)}"))
        elif what < 0.75:
            events.append((tick, ("host", rng.choice(tokens))))
        elif what < 0.85:
            events.append((tick, f"skip {rng.choice(aliases)}"))
        elif what < 0.93:
            events.append((tick, ("kill", rng.choice(aliases))))
        else:
            events.append((tick, ("engine",)))
    events.sort(key=lambda e: e[0])
    out = []
    killed = {}  # alias -> the tick it is installed again (None: not in this run)
    for tick, what in events:
        for a in [a for a, back in killed.items() if back is not None and back <= tick]:
            del killed[a]  # back by now
        if isinstance(what, str):
            out.append(f"at {tick} {what}")  # a killed gauge's click or skip: the host ignores it
        elif what[0] == "kill":
            a = what[1]
            if a in killed:
                if killed[a] is None:
                    out.append(f"at {tick} install {a}")
                    del killed[a]
                continue  # its install is coming
            out.append(f"at {tick} kill {a}")
            back = tick + rng.randint(1, 60)
            if back < run and rng.random() < 0.7:
                out.append(f"at {back} install {a}")
                killed[a] = back
            else:
                killed[a] = None
        elif what[0] == "engine":
            engine = not engine
            out.append(f"at {tick} engine {'on' if engine else 'off'}")
        else:
            token = what[1]
            if token in ENGINE_TOKENS and engine:
                continue  # the model drives it
            if rng.random() < 0.5 and tick + 1 < run:
                edge = rng.choice(EDGES[token])
                lo, hi = edge - rng.randint(0, 400), edge + rng.randint(0, 400)
                a, b = (lo, hi) if rng.random() < 0.5 else (hi, lo)
                until = rng.randint(tick + 1, min(run - 1, tick + 80)) if tick + 1 < run else tick + 1
                # Ramps that end beyond an engine-on switch would be refused: keep them short of the next line.
                out.append(f"at {tick} host {token} ramp {a} to {b} until {until}")
            else:
                out.append(f"at {tick} host {token} {number(reading(rng, token))}")
    lines += out
    if rng.random() < 0.3:
        lines.append(f"picture {rng.randrange(run)}")
    lines.append(f"run {run}")
    return "\n".join(lines) + "\n"


def write_batch(folder, named_texts):
    """The scenarios as files in `folder`, and the list that names them."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "scenarios"))
    names = []
    for name, text in named_texts:
        with open(os.path.join(folder, "scenarios", name + ".txt"), "w") as f:
            f.write(text)
        names.append(name)
    with open(os.path.join(folder, "scenarios", "list.txt"), "w") as f:
        f.write("".join(n + ".txt\n" for n in names))
    return names


def outputs(folder, name):
    """(timeline lines, WAV bytes) of one scenario's run, or None when it wrote none."""
    try:
        with open(os.path.join(folder, name, "timeline.txt"), "rb") as f:
            timeline = f.read().split(b"\n")  # compared byte for byte, line ends too
        with open(os.path.join(folder, name, "cockpit.wav"), "rb") as f:
            wav = f.read()
    except OSError:
        return None
    return timeline, wav


class Runner:
    def __init__(self, args):
        self.args = args

    def run_batch(self, folder, named_texts):
        """Both targets over the scenarios; {name: divergence or None}."""
        names = write_batch(folder, named_texts)
        lst = os.path.join(folder, "scenarios", "list.txt")
        a = self.args
        native = subprocess.run([a.native_bench, "--modules", a.native_modules, "--batch", lst, "--out", os.path.join(folder, "native")],
                                capture_output=True, text=True)
        wine = subprocess.run([a.wine_script, "--bench", a.win32_bench, "--modules", a.win32_modules, "--batch", lst,
                               "--out", os.path.join(folder, "wine")], capture_output=True, text=True)
        for what, r in (("native", native), ("Wine", wine)):
            if r.returncode not in (0, 1) or "scenario(s)" not in r.stdout:
                sys.exit(f"FAILED: expected the {what} bench to run the list {lst}; it exited with {r.returncode}:\n"
                         f"{r.stdout[-3000:]}\n{r.stderr[-3000:]}")
        return {n: self.divergence(folder, n) for n in names}

    @staticmethod
    def divergence(folder, name):
        n, w = outputs(os.path.join(folder, "native"), name), outputs(os.path.join(folder, "wine"), name)
        if n is None and w is None:
            return None  # refused alike (a shrunk scenario that no longer parses)
        if n is None or w is None:
            return f"only the {'Wine' if n is None else 'native'} bench ran it"
        for i in range(max(len(n[0]), len(w[0]))):
            x = n[0][i] if i < len(n[0]) else None
            y = w[0][i] if i < len(w[0]) else None
            if x != y:
                return f"timelines part at line {i + 1}: expected (native) {x!r}, found (Wine) {y!r}"
        if n[1] != w[1]:
            at = next((i for i, (x, y) in enumerate(zip(n[1], w[1])) if x != y), min(len(n[1]), len(w[1])))
            return f"the cockpit.wav files differ from byte {at} (native {len(n[1])} bytes, Wine {len(w[1])})"
        return None

    def shrink(self, text, folder):
        """The smallest variant of `text` that still diverges: lines deleted
        (halves, quarters, ... down to one at a time) and the run halved, each
        round trying every candidate in one batch per target."""
        while True:
            lines = text.splitlines()
            body = [i for i, l in enumerate(lines) if l.startswith(("at ", "own ", "picture ", "module ", "engine "))]
            candidates = []
            size = max(1, len(body) // 2)
            while True:
                for start in range(0, len(body), size):
                    drop = set(body[start:start + size])
                    candidates.append("\n".join(l for i, l in enumerate(lines) if i not in drop) + "\n")
                if size == 1:
                    break
                size //= 2
            run_line = next((i for i, l in enumerate(lines) if l.startswith("run ")), None)
            if run_line is not None:
                ticks = int(lines[run_line].split()[1])
                if ticks > 1:
                    half = ticks // 2
                    kept = [l for l in lines if not (l.startswith("at ") and int(l.split()[1]) >= half)
                            and not (" until " in l and int(l.split()[-1]) >= half)]
                    kept = [f"run {half}" if l.startswith("run ") else l for l in kept]
                    candidates.append("\n".join(kept) + "\n")
                # The run cut just past its last line.
                last = max([int(l.split()[1]) for l in lines if l.startswith("at ")] +
                           [int(l.split()[-1]) for l in lines if " until " in l] +
                           [int(l.split()[1]) for l in lines if l.startswith("picture ")] + [0])
                if last + 1 < ticks:
                    candidates.append("\n".join(f"run {last + 1}" if l.startswith("run ") else l for l in lines) + "\n")
            verdicts = self.run_batch(folder, [(f"c{i:04d}", c) for i, c in enumerate(candidates)])
            smaller = [candidates[int(n[1:])] for n, d in verdicts.items() if d is not None]
            smaller = [c for c in smaller if len(c) < len(text)]
            if not smaller:
                return text
            text = min(smaller, key=len)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("--native-bench", "--wine-script", "--win32-bench", "--native-modules", "--win32-modules", "--work"):
        p.add_argument(name, required=True)
    p.add_argument("--seed", type=int)
    p.add_argument("--count", type=int, default=1000)
    p.add_argument("--alone", type=int, default=0)
    args = p.parse_args()
    for name in ("native_bench", "wine_script", "win32_bench", "native_modules", "win32_modules"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    print(f"differential: seed {seed}, {args.count} scenarios")
    sys.stdout.flush()
    work = os.path.abspath(args.work)
    runner = Runner(args)
    named = [(f"s{i:05d}", scenario(seed, i)) for i in range(args.count)]
    verdicts = runner.run_batch(os.path.join(work, "all"), named)
    diverged = [(n, d) for n, d in verdicts.items() if d is not None]
    ran = sum(1 for n, _ in named if outputs(os.path.join(work, "all", "native"), n) is not None)
    failures = []
    if ran < len(named):
        failures.append(f"expected every generated scenario to run; {len(named) - ran} did not "
                        f"(see {os.path.join(work, 'all')}): the generator wrote a scenario the bench refuses")
    # What a module does beyond its roster entry's declarations, on either target.
    undeclared = []
    for target in ("native", "wine"):
        for name, _ in named:
            got = outputs(os.path.join(work, "all", target), name)
            lines = [l.decode("utf-8", "replace") for l in got[0]] if got else []
            undeclared += [f"{target}, scenario {int(name[1:])}: {l.strip()}" for l in lines if "  undeclared: " in l]
    if undeclared:
        failures.append(f"seed {seed}: {len(undeclared)} call(s) the modules' roster entries do not declare, first:\n"
                        + "\n".join(undeclared[:5]))
    for name, why in diverged[:3]:
        index = int(name[1:])
        small = runner.shrink(dict(named)[name], os.path.join(work, "shrink"))
        failures.append(f"seed {seed}, scenario {index}: {why}\nsmallest scenario that still diverges:\n{small}")
    if len(diverged) > 3:
        failures.append(f"{len(diverged) - 3} more scenarios diverged: {', '.join(n for n, _ in diverged[3:20])}")
    # A module's state must not outlive its scenario: the last few, alone.
    for name, text in named[len(named) - min(args.alone, len(named)):]:
        folder = os.path.join(work, "alone", name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        path = os.path.join(folder, name + ".txt")
        with open(path, "w") as f:
            f.write(text)
        subprocess.run([args.native_bench, "--modules", args.native_modules, path, "--out", folder, "--quiet"],
                       capture_output=True)
        alone = outputs(os.path.dirname(folder), name)
        batch = outputs(os.path.join(work, "all", "native"), name)
        if alone is None or batch is None or alone[0][1:] != batch[0][1:] or alone[1] != batch[1]:
            failures.append(f"seed {seed}, scenario {int(name[1:])}: expected the same run alone as in the batch; it differs "
                            f"(see {folder}): state leaks from one scenario into the next")
    for f in failures:
        print("FAILED:", f)
    print(f"differential: seed {seed}: {len(named)} scenarios, {ran} ran on both targets, "
          f"{len(diverged)} diverged{'' if not failures else ', ' + str(len(failures)) + ' failure(s)'}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
