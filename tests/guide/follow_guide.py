#!/usr/bin/python3
"""docs/new-gauge.md followed as a builder follows it, in a scratch copy of the
tree: each block after a "guide:" comment, in order ("run": a bash script;
"serve": a server started, its page fetched, then stopped; "file PATH":
written there; "patch": applied; "roster": appended to the roster's modules;
"expect PATH": each of its lines found in that file; "archive": each entry,
and each "ENTRY: LINE" line, found in the release archive). Every sh block of
the page is one of them: native, win32 under Wine and the release. Then the
page itself: its roster entry has every field the roster's entries have, each
field is explained, and every tree path it names is there.

The builds and test runs inside take JOBS jobs at once (CMAKE_BUILD_PARALLEL_LEVEL,
CTEST_PARALLEL_LEVEL), the processors ctest gives this test.

usage: follow_guide.py SOURCE WORK JOBS
"""
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.request
import zipfile

GUIDE = os.path.join("docs", "new-gauge.md")
ROSTER = os.path.join("gauges", "roster.json")
# Build outputs at the top of a source tree, left out of a copy made without git.
OUTPUTS = {"build", "dist", "out", "release", ".git"}

# <!-- guide: KIND [ARG] --> on its own line, then a fenced block.
BLOCK = re.compile(r"^<!-- guide: (\w+)(?: (\S+))? -->\n```[^\n]*\n(.*?)^```$", re.M | re.S)
# A fenced block of shell commands, and the line before it.
SH_BLOCK = re.compile(r"^(.*)\n```sh\n", re.M)
# What the live bench prints once it serves its page.
SERVING = re.compile(r"serving (http://\S+)")
SERVE_WAIT = 120  # seconds for the server to come up, and again to stop
# The release archive the release target writes, as tools/release/make_release.py names it.
ARCHIVE = os.path.join("release", "vxr-engine-gauges-{version}.zip")
PATHS = re.compile(r"`((?:bench|cmake|docs|formats|frame|gauges|host|platform|scenarios|sound|tests|tools)/[\w./-]*\w)`")

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
    return ok


def copy_tree(source, tree):
    """The files git keeps or would keep (as they stand in the source tree, so that a change not yet
    committed is followed too), or the tree less its outputs without git."""
    r = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                       capture_output=True)
    if r.returncode != 0:
        shutil.copytree(source, tree, ignore=lambda d, names: OUTPUTS & set(names) if d == source else set())
        return
    for rel in r.stdout.decode().split("\0"):
        if rel and os.path.isfile(os.path.join(source, rel)):
            os.makedirs(os.path.join(tree, os.path.dirname(rel)), exist_ok=True)
            shutil.copy2(os.path.join(source, rel), os.path.join(tree, rel))


def add_to_roster(tree, text):
    path = os.path.join(tree, ROSTER)
    with open(path, encoding="utf-8") as f:
        roster = f.read()
    head, sep, tail = roster.rpartition("\n    }\n  ]")
    if not check(sep, f"{ROSTER}: expected its modules list to end with an entry and '  ]'"):
        return None
    with open(path, "w", encoding="utf-8") as f:
        f.write(head + "\n    },\n" + text.rstrip("\n") + "\n  ]" + tail)
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def serve(tree, env, body):
    """The block's one command, a server: up within SERVE_WAIT, its page served, stopped by SIGINT."""
    print(f"--- serve:\n{body}", flush=True)
    server = subprocess.Popen(["bash", "-e", "-c", "exec " + body.strip()], cwd=tree, env=env, text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    lines = queue.Queue()

    def read():
        for line in server.stdout:
            print(line, end="", flush=True)
            lines.put(line)
        lines.put(None)

    threading.Thread(target=read, daemon=True).start()
    url = None
    try:
        while url is None:
            line = lines.get(timeout=SERVE_WAIT)
            if line is None:
                break
            m = SERVING.search(line)
            url = m.group(1) if m else None
    except queue.Empty:
        pass
    try:
        if not check(url, f"the command\n{body}printed no address within {SERVE_WAIT} s (exit {server.poll()})"):
            return False
        with urllib.request.urlopen(url, timeout=30) as page:
            html = page.read().decode("utf-8", "replace")
            return check(page.status == 200 and "<html" in html.lower(), f"{url} answered {page.status}, not the page")
    finally:
        if server.poll() is None:
            os.killpg(server.pid, signal.SIGINT)
        try:
            rc = server.wait(timeout=SERVE_WAIT)
            check(rc == 0, f"the command\n{body}exited {rc} at SIGINT")
        except subprocess.TimeoutExpired:
            os.killpg(server.pid, signal.SIGKILL)
            server.wait()
            check(False, f"the command\n{body}did not stop at SIGINT")


def line_pattern(line):
    """A line as the page expects it: `gaugeNN=` stands for the two digits of its place among the window's lines."""
    return re.compile(re.escape(line).replace("gaugeNN=", r"gauge\d\d="))


def archive(tree, body):
    """Each line an entry under the archive's top folder, or "ENTRY: LINE", a line that entry holds."""
    with open(os.path.join(tree, "VERSION"), encoding="utf-8") as f:
        version = f.read().strip()
    path = os.path.join(tree, ARCHIVE.format(version=version))
    if not check(os.path.isfile(path), f"expected {os.path.relpath(path, tree)} after the page's commands"):
        return False
    with zipfile.ZipFile(path) as z:
        top = os.path.basename(path)[:-len(".zip")] + "/"
        names = set(z.namelist())
        for want in body.splitlines():
            entry, sep, line = want.partition(": ")
            if check(top + entry in names, f"{os.path.basename(path)}: expected {top + entry}, found:\n"
                     + "\n".join(sorted(names))) and sep:
                lines = z.read(top + entry).decode("utf-8").splitlines()
                pattern = line_pattern(line)
                check(any(pattern.fullmatch(held) for held in lines),
                      f"{top + entry}: expected the line {line!r}, found:\n" + "\n".join(lines))
    return True


def step(tree, env, kind, arg, body):
    """One block of the page; False stops the walk."""
    if kind == "run":
        print(f"--- run:\n{body}", flush=True)
        r = subprocess.run(["bash", "-e", "-c", body], cwd=tree, env=env)
        return check(r.returncode == 0, f"the commands\n{body}exited {r.returncode}")
    if kind == "serve":
        return serve(tree, env, body)
    if kind == "archive":
        return archive(tree, body)
    if kind == "file":
        path = os.path.join(tree, arg)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(body)
        return True
    if kind == "patch":
        r = subprocess.run(["patch", "-p1", "--batch", "--forward", "--no-backup-if-mismatch"], input=body,
                           text=True, cwd=tree, capture_output=True)
        return check(r.returncode == 0, f"the page's patch does not apply: {r.stdout}{r.stderr}")
    if kind == "roster":
        roster = add_to_roster(tree, body)
        if roster is None:
            return False
        entry = json.loads(body)
        known = set().union(*(m.keys() for m in roster["modules"][:-1]))
        check(roster["modules"][-1] == entry, "the page's entry is not the roster's last after adding it")
        check(entry["shape"] in roster["shapes"], f"the page's entry has shape {entry['shape']!r}, not in the roster")
        # Every field an entry may have: those the example leaves out ("version") are explained all the same.
        check(set(entry) <= known, f"the page's entry has fields no roster entry has: {sorted(set(entry) - known)}")
        step.fields = known | set(entry) | set(entry["bench"]) | set(entry["tests"])
        return True
    if kind == "expect":
        path = os.path.join(tree, arg)
        if not check(os.path.isfile(path), f"expected {arg} after the page's commands"):
            return False
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for want in body.splitlines():
            check(want in lines, f"{arg}: expected the line {want!r}, found:\n" + "\n".join(lines))
        return True
    return check(False, f"a guide block of unknown kind {kind!r}")


step.fields = set()


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, work = (os.path.abspath(a) for a in sys.argv[1:3])
    jobs = sys.argv[3]
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "tree")
    copy_tree(source, tree)
    with open(os.path.join(tree, GUIDE), encoding="utf-8") as f:
        guide = f.read()

    blocks = BLOCK.findall(guide)
    kinds = [k for k, _, _ in blocks]
    check("roster" in kinds, "expected a roster block in the page, found none")
    check("run" in kinds and "expect" in kinds, f"expected commands and what they show in the page, found {kinds}")
    check(guide.count("<!-- guide: ") == len(blocks), "a 'guide:' comment not followed by a fenced block")
    for before in SH_BLOCK.findall(guide):
        check(before.startswith("<!-- guide: "), f"a sh block that no 'guide:' comment runs, after {before!r}")

    # The builds run outside the caller's make: no jobserver to inherit.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    env.update(CMAKE_BUILD_PARALLEL_LEVEL=jobs, CTEST_PARALLEL_LEVEL=jobs)
    for kind, arg, body in blocks:
        started = time.monotonic()
        followed = step(tree, env, kind, arg, body)
        print(f"--- {kind}: {time.monotonic() - started:.1f} s", flush=True)  # where the test's minutes go
        if not followed:
            break
    else:
        for field in sorted(step.fields):
            check(f"`{field}`" in guide, f"the page does not explain the roster field `{field}`")
        for rel in sorted(set(PATHS.findall(guide))):
            check(os.path.exists(os.path.join(tree, rel)), f"the page names {rel}, which is not in the tree")

    for f in failures:
        print("FAILED:", f)
    print(f"{GUIDE}: {len(blocks)} blocks followed, {len(failures)} failure(s)")
    if not failures:
        # The Wine server of the scratch prefix saves its registry there as it exits: wait for it first.
        prefix = os.path.join(tree, "build", "win32", "wineprefix")
        if os.path.isdir(prefix):
            subprocess.run(["wineserver", "-w"], env=dict(env, WINEPREFIX=prefix), timeout=SERVE_WAIT)
        shutil.rmtree(tree)  # a build of its own, a few hundred MB; kept when it failed, to look into
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
