#!/usr/bin/python3
"""`make clean` in a scratch copy of the tree's Makefile, among a user's
files: it removes what the build made (build/, dist/, this version's
archive and checksum) and nothing a user put beside them.

usage: check_clean.py SOURCE_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, work = (os.path.abspath(a) for a in sys.argv[1:])
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "tree")
    os.makedirs(tree)
    for name in ("Makefile", "VERSION"):
        shutil.copy(os.path.join(source, name), tree)
    with open(os.path.join(tree, "VERSION")) as f:
        version = f.read().strip()
    archive = f"release/vxr-engine-gauges-{version}.zip"
    made = ["build/native/bench/bench", "build/native/default-run/timeline.txt", "dist/warnlamp.gau",
            archive, archive + ".sha256"]
    users = ["out/timeline.txt", "out/wine/notes.txt", "release/notes.txt",
             "release/vxr-engine-gauges-0.9.0.zip", "release/vxr-engine-gauges-0.9.0.zip.sha256", "notes.txt"]
    for path in made + users:
        os.makedirs(os.path.dirname(os.path.join(tree, path)) or tree, exist_ok=True)
        with open(os.path.join(tree, path), "w") as f:
            f.write(path + "\n")

    r = subprocess.run(["make", "clean"], cwd=tree, capture_output=True, text=True)
    failures = []
    if r.returncode != 0:
        failures.append(f"make clean: exit {r.returncode}: {r.stdout}{r.stderr}")
    for path in made:
        if os.path.exists(os.path.join(tree, path)):
            failures.append(f"make clean left {path}, which the build made")
    for d in ("build", "dist"):
        if os.path.exists(os.path.join(tree, d)):
            failures.append(f"make clean left {d}/")
    for path in users:
        full = os.path.join(tree, path)
        if not os.path.isfile(full):
            failures.append(f"make clean removed a user's {path}")
        else:
            with open(full) as f:
                if f.read() != path + "\n":
                    failures.append(f"make clean changed a user's {path}")

    # With nothing of the user's in release/, the folder the build made goes too.
    for path in users:
        if path.startswith("release/"):
            os.remove(os.path.join(tree, path))
    os.makedirs(os.path.join(tree, "release"), exist_ok=True)
    for path in (archive, archive + ".sha256"):
        with open(os.path.join(tree, path), "w") as f:
            f.write("made\n")
    subprocess.run(["make", "clean"], cwd=tree, capture_output=True, text=True)
    if os.path.exists(os.path.join(tree, "release")):
        failures.append(f"make clean left an empty release/: {os.listdir(os.path.join(tree, 'release'))}")

    for f in failures:
        print("FAILED:", f)
    print(f"make clean: {'ok' if not failures else str(len(failures)) + ' failure(s)'}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
