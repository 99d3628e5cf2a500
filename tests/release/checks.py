"""What the release tests share: a list of failures that each names what was
expected, commands whose failure shows their output, and the release's own
tools (and the .gau record layout, tools/gau_records.py) on the import path."""
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "release"))
sys.path.insert(0, os.path.join(ROOT, "tools"))

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def expect(what, found, wanted):
    return check(found == wanted, f"{what}: expected {wanted!r}, found {found!r}")


def run(command, **kw):
    """Runs a command; a failure ends the test with its output."""
    result = subprocess.run(command, capture_output=True, text=True, **kw)
    if result.returncode != 0:
        sys.exit(f"FAILED: {' '.join(command)} exited with {result.returncode}, expected 0:\n"
                 f"{result.stdout}\n{result.stderr}")
    return result.stdout


def guarded(name, test, *args):
    """Runs a test and reports its failures; an error that stops it midway is one
    more failure, named, not a bare traceback."""
    try:
        test(*args)
    except Exception as e:  # noqa: BLE001 - any error ends the test as a failure
        failures.append(f"stopped by {type(e).__name__}: {e}")
    finish(name)


def finish(name):
    for f in failures:
        print("FAILED:", f)
    print(f"{name}: {'ok' if not failures else str(len(failures)) + ' failure(s)'}")
    sys.exit(1 if failures else 0)


def fresh_dir(path):
    """An empty folder of the test's own."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path
