#!/usr/bin/python3
"""The roster's CMake reading (cmake/roster.cmake) on scratch rosters: an
entry whose folder, source or resource is missing stops the configure with a
message naming the entry and the file; the roster as it stands configures,
handing every entry's files to the module build.

Each case is a small scratch project: a copy of gauges/ and of the roster's
CMake files, a roster changed as the case says, and a top-level
CMakeLists.txt with no compiler that records what add_gauge_module() is given
in place of building it.

usage: check_roster_cmake.py SOURCE WORK CMAKE
"""
import json
import os
import shutil
import subprocess
import sys

PROJECT = r"""cmake_minimum_required(VERSION 3.25)
project(roster_check NONE)
# Records each module the roster asks for, one line: target, then its arguments.
function(add_gauge_module target)
    cmake_parse_arguments(PARSE_ARGV 1 M "" "OUTPUT_NAME;SUBDIR;LANGUAGE;RC_EXTRA"
                          "SOURCES;BITMAP_SIZE;BITMAPS;WAVES;DEFINES;LIBS")
    add_custom_target(${target})
    file(APPEND ${CMAKE_BINARY_DIR}/modules.txt
         "${target}|${M_OUTPUT_NAME}|${M_SUBDIR}|${M_SOURCES}|${M_BITMAPS}|${M_WAVES}|${M_RC_EXTRA}\n")
endfunction()
include(cmake/roster.cmake)
vxr_add_roster_modules()
file(WRITE ${CMAKE_BINARY_DIR}/lists.json
     "{\"all\": \"${VXR_MODULE_TARGETS}\", \"shipped\": \"${VXR_SHIPPED_TARGETS}\", \"extra\": \"${VXR_EXTRA_TARGETS}\"}")
"""


def entry(roster, target):
    return next(m for m in roster["modules"] if m["target"] == target)


def missing_folder(roster, gauges):
    new = dict(entry(roster, "indicator_start2"), target="hydlamp", folder="hydlamp")
    roster["modules"].append(new)


def missing_bitmap(roster, gauges):
    entry(roster, "crankswitch_engine2")["bitmaps"]["0x2000"] = "res/lever_upp.bmp"


def missing_wave(roster, gauges):
    os.remove(os.path.join(gauges, "feedswitch", "res", "down.wav"))


def missing_source(roster, gauges):
    os.remove(os.path.join(gauges, "warnlamp", "warnlamp.cpp"))


def missing_resource_script(roster, gauges):
    os.remove(os.path.join(gauges, "warnlamp", "version.rc"))


def listed_twice(roster, gauges):
    roster["modules"].append(dict(entry(roster, "feedswitch")))


# (name, change to the scratch copy, the message the configure must stop with; None: it configures)
CASES = [
    ("as it stands", None, None),
    ("missing folder", missing_folder, "module hydlamp: its folder gauges/hydlamp is missing"),
    ("missing bitmap", missing_bitmap, "module crankswitch_engine2: its bitmap 0x2000 res/lever_upp.bmp is missing"),
    ("missing wave", missing_wave, "module feedswitch: its wave DOWN res/down.wav is missing"),
    ("missing source", missing_source, "module warnlamp: its source warnlamp.cpp is missing"),
    ("missing resource script", missing_resource_script, "module warnlamp: its resource script version.rc is missing"),
    ("listed twice", listed_twice, "module feedswitch is listed twice"),
]

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
    return ok


def scratch_project(source, work):
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(os.path.join(source, "gauges"), os.path.join(work, "gauges"))
    os.makedirs(os.path.join(work, "cmake"))
    shutil.copy2(os.path.join(source, "cmake", "roster.cmake"), os.path.join(work, "cmake"))
    os.makedirs(os.path.join(work, "tools"), exist_ok=True)
    shutil.copy2(os.path.join(source, "tools", "roster.py"), os.path.join(work, "tools"))
    shutil.copytree(os.path.join(source, "cmake", "roster_folder"), os.path.join(work, "cmake", "roster_folder"))
    with open(os.path.join(work, "CMakeLists.txt"), "w", encoding="utf-8") as f:
        f.write(PROJECT)


def configure(cmake, work):
    build = os.path.join(work, "build")
    r = subprocess.run([cmake, "-S", work, "-B", build], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr, build


def check_configured(name, roster, work, build):
    """Every entry reached the module build, in roster order, with its own files, each there."""
    with open(os.path.join(build, "modules.txt"), encoding="utf-8") as f:
        lines = [line.split("|") for line in f.read().splitlines()]
    targets = [m["target"] for m in roster["modules"]]
    check([line[0] for line in lines] == targets, f"{name}: modules built {[l[0] for l in lines]}, roster {targets}")
    for m, (target, output, subdir, sources, bitmaps, waves, rc) in zip(roster["modules"], lines):
        folder = os.path.join(work, "gauges", m["folder"])
        path = lambda rel: os.path.normpath(os.path.join(folder, rel))
        check(os.path.join(subdir, output) == m["file"], f"{name}: {target} built as {subdir}/{output}")
        check(sources.split(";") == [path(s) for s in m["sources"]], f"{name}: {target}'s sources {sources}")
        want_bitmaps = [x for id, rel in m["bitmaps"].items() for x in (id, path(rel))]
        check(bitmaps.split(";") == want_bitmaps, f"{name}: {target}'s bitmaps {bitmaps}")
        want_waves = [str(x) for name_, rel, bits in m["waves"] for x in (name_, path(rel), bits)]
        check((waves.split(";") if waves else []) == want_waves, f"{name}: {target}'s waves {waves}")
        check(rc == (path(m["rc_extra"]) if m["rc_extra"] else ""), f"{name}: {target}'s resource script {rc!r}")
        for f in sources.split(";") + bitmaps.split(";")[1::2] + (waves.split(";")[1::3] if waves else []):
            check(os.path.isfile(f), f"{name}: {target} was handed {f}, which is not there")
    with open(os.path.join(build, "lists.json"), encoding="utf-8") as f:
        lists = {k: v.split(";") if v else [] for k, v in json.load(f).items()}
    check(lists["all"] == targets, f"{name}: VXR_MODULE_TARGETS {lists['all']}")
    check(lists["shipped"] == [m["target"] for m in roster["modules"] if m["ships"]], f"{name}: shipped {lists['shipped']}")
    check(lists["extra"] == [m["target"] for m in roster["modules"] if not m["ships"]], f"{name}: extras {lists['extra']}")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, work, cmake = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
    for name, change, message in CASES:
        case = os.path.join(work, name.replace(" ", "_"))
        scratch_project(source, case)
        roster_path = os.path.join(case, "gauges", "roster.json")
        with open(roster_path, encoding="utf-8") as f:
            roster = json.load(f)
        if change:
            change(roster, os.path.join(case, "gauges"))
        with open(roster_path, "w", encoding="utf-8") as f:
            json.dump(roster, f, indent=2)
        rc, output, build = configure(cmake, case)
        if message is None:
            if check(rc == 0, f"{name}: the configure failed:\n{output}"):
                check_configured(name, roster, case, build)
        else:
            check(rc != 0, f"{name}: the configure went through; expected it to stop with {message!r}")
            # CMake wraps long messages: compare with the line breaks and indents taken out.
            flat = " ".join(output.split())
            check(f"{roster_path}: {message}" in flat,
                  f"{name}: expected the configure to stop with\n  {roster_path}: {message}\ngot:\n{output}")
            check(not os.path.exists(os.path.join(build, "Makefile")), f"{name}: the failed configure wrote a build")
    for f in failures:
        print("FAILED:", f)
    print(f"{len(CASES)} rosters configured, {len(failures)} failure(s)")
    if not failures:
        shutil.rmtree(work)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
