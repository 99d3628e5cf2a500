#!/usr/bin/python3
"""The release's notes as they stand in the source tree: the version, the
changelog and the README's panel section.

usage: check_notes.py
"""
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from checks import ROOT, check, expect, guarded

import panel


def versions_in(changelog):
    with open(changelog, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.startswith("## ")]


def main():
    with open(os.path.join(ROOT, "VERSION"), encoding="ascii") as f:
        version = f.read().strip()
    check(re.fullmatch(r"\d+\.\d+\.\d+", version), f"VERSION: expected a version as 1.2.3, found {version!r}")

    # Newest first, every entry dated, the top one this release's.
    heads = versions_in(os.path.join(ROOT, "CHANGELOG.md"))
    check(heads, "CHANGELOG.md: expected entries as '## 1.2.3 (YYYY-MM-DD)', found none")
    entries = []
    for head in heads:
        m = re.fullmatch(r"## (\d+)\.(\d+)\.(\d+) \(\d{4}-\d{2}-\d{2}\)", head)
        if check(m, f"CHANGELOG.md: expected '## <version> (YYYY-MM-DD)', found {head!r}"):
            entries.append((tuple(int(g) for g in m.groups()), head))
    if entries:
        expect("CHANGELOG.md's top entry", entries[0][0], tuple(int(p) for p in version.split(".")))
    for (newer, a), (older, b) in zip(entries, entries[1:]):
        check(newer > older, f"CHANGELOG.md: expected newest first, found {a!r} above {b!r}")

    # The README's panel section is what the install text is made of.
    result = subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools/release/panel.py"),
                             "--check-readme", os.path.join(ROOT, "README.md")], capture_output=True, text=True)
    check(result.returncode == 0, result.stdout + result.stderr)

    # The fragment with every shipped gauge: one line per gauge, in order, none over another.
    lines = panel.cfg_fragments()[panel.ALL_CFG].split("\r\n")
    expect("lines of " + panel.ALL_CFG, len([l for l in lines if l]), len(panel.GAUGES))
    boxes = [(g.gauge, g.at[0], g.at[1], g.at[0] + g.size[0], g.at[1] + g.size[1]) for g in panel.GAUGES]
    for i, a in enumerate(boxes):
        check(a[1] >= 0 and a[2] >= 0, f"{a[0]}: expected a place on the panel, found {a[1:3]}")
        for b in boxes[i + 1:]:
            apart = a[3] <= b[1] or b[3] <= a[1] or a[4] <= b[2] or b[4] <= a[2]
            check(apart, f"{panel.ALL_CFG}: expected {a[0]} and {b[0]} side by side, found them overlapping")


if __name__ == "__main__":
    guarded("release notes", main)
