#!/usr/bin/python3
"""The shipped modules are the same bytes wherever they are built: copies
the source tree to another path, builds the win32 modules there from the
win32 preset, and compares every .gau with the main build's.

usage: rebuild.py SOURCE MODULES WORK CMAKE TARGET...
  SOURCE   the source tree; MODULES its build's module folder (build/win32/modules)
  WORK     the test's own folder; CMAKE the cmake program; TARGETs the module targets
"""
import hashlib
import os
import shutil
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from checks import check, expect, fresh_dir, guarded, run

# Build outputs at the top of a source tree, left out of the copy.
OUTPUTS = {"build", "dist", "out", "release", ".git"}


def gau_files(folder):
    found = {}
    for parent, _, names in os.walk(folder):
        for n in names:
            if n.endswith(".gau"):
                path = os.path.join(parent, n)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, folder)] = f.read()
    return found


def rebuild(source, modules, work, cmake, *targets):
    fresh_dir(work)
    # Another folder, another path length, so that no path can hide in the bytes.
    copy = os.path.join(work, "elsewhere", "second-copy-of-the-gauges")
    shutil.copytree(source, copy, ignore=lambda d, names: OUTPUTS & set(names) if d == source else set(),
                    symlinks=True)
    # The build runs outside the caller's make: no jobserver to inherit.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    run([cmake, "--preset", "win32"], cwd=copy, env=env)
    run([cmake, "--build", "--preset", "win32", "-j", str(min(4, os.cpu_count() or 1)), "--target", *targets],
        cwd=copy, env=env)

    main, second = gau_files(modules), gau_files(os.path.join(copy, "build", "win32", "modules"))
    check(len(main) == len(targets), f"{modules}: expected {len(targets)} modules, found {sorted(main)}")
    expect("the modules of the second build", sorted(second), sorted(main))
    for name in sorted(main):
        a = hashlib.sha256(main[name]).hexdigest()
        b = hashlib.sha256(second.get(name, b"")).hexdigest()
        print(f"{a}  {name}  (second build: {'same' if a == b else b})")
        check(a == b, f"{name}: expected the same bytes from both builds, found sha256 {a} and {b}")


if __name__ == "__main__":
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    guarded("second build", rebuild, *sys.argv[1:])
