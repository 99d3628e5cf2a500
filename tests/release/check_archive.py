#!/usr/bin/python3
"""The release archive as a panel builder downloads it.

usage: check_archive.py archive MODULES WORK   build it twice and check what it holds
       check_archive.py next MODULES WORK      a release of the next minor version, from a scratch
                                               VERSION and changelog, with the same modules
       check_archive.py unpack MODULES WORK TOP
                                    build it and unpack it into WORK/unpacked, where
                                    its one folder must be TOP

MODULES is the build's module folder (build/win32/modules); WORK is the
test's own folder.
"""
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from checks import ROOT, check, expect, fresh_dir, guarded

import gau_records
import make_release
import panel
import roster

MAKE_RELEASE = os.path.join(ROOT, "tools", "release", "make_release.py")

# What a panel builder finds of the shipped modules in the archive: each
# module and its panel.cfg fragment as its roster entry names them.
SHIPPED_FILES = (["CHANGELOG.md", "INSTALL.txt", f"{panel.CFG_DIR}/{panel.ALL_CFG}"] +
                 [f"{panel.CFG_DIR}/{g.cfg}" for g in panel.GAUGES] +
                 [f"{panel.PANEL_DIR}/{g.gau}" for g in panel.GAUGES])


def extras_files():
    """The optional gauges' files: extras/panel/ and extras/panel-cfg/, from the roster."""
    top = panel.EXTRAS_DIR
    return ([f"{top}/{panel.PANEL_DIR}/{g.gau}" for g in panel.EXTRAS] +
            [f"{top}/{panel.CFG_DIR}/{name}" for name in panel.extras_cfg_fragments()])


def entries():
    """Every entry, in the archive's order: the top folder, each folder before any file
    (by name), the files by path, SHA256SUMS last."""
    files = sorted(SHIPPED_FILES + extras_files())
    folders = sorted({"/".join(f.split("/")[:i]) for f in files for i in range(1, f.count("/") + 1)})
    return [""] + [f + "/" for f in folders] + files + ["SHA256SUMS"]


CFG_LINE = re.compile(r"^gauge(\d\d)=([^!]+)!([^,]+), (\d+), (\d+), (\d+), (\d+)$")


def declared_block(g):
    """The version block a module's roster entry declares, as make_release.version_block reads it; None for none."""
    v = g.module_version
    return (f"{v}.0", f"{v}.0", v, v) if v else None


def version():
    return make_release.read_version(os.path.join(ROOT, "VERSION"))


def release(modules, out, *extra, umask=None):
    """Runs the release script as `make release` does; (exit code, its output)."""
    def set_umask():
        if umask is not None:
            os.umask(umask)
    result = subprocess.run([sys.executable, MAKE_RELEASE, "--modules", modules, "--out", out, *extra],
                            capture_output=True, text=True, preexec_fn=set_umask)
    return result.returncode, result.stdout + result.stderr


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def gauge_facts(path):
    """(export directory name, gauge name, background picture size) of a .gau, read as the host reads it."""
    image = gau_records.GauImage(path)
    header = image.record(gau_records.GAUGE_HEADER, image.linkage().header)
    background = image.resources().get((gau_records.RT_BITMAP, gau_records.BACKGROUND_BITMAP))
    size = gau_records.bitmap_size(background[1]) if background else None
    return image.export_name, image.string(header.name), size


def check_fragments(top, folder, gauges):
    """Every panel.cfg line of FOLDER/panel-cfg names a module of FOLDER/panel under its gauge name, at its size."""
    cfg_dir = os.path.join(top, folder, panel.CFG_DIR)
    used = set()
    for cfg in sorted(os.listdir(cfg_dir)):
        text = read_bytes(os.path.join(cfg_dir, cfg)).decode("ascii")
        check(text.endswith("\r\n") and "\n" not in text.replace("\r\n", ""),
              f"{cfg}: expected Windows line ends (CRLF) on every line")
        lines = text.split("\r\n")[:-1]
        expect(f"{cfg}: the gaugeNN numbers", [int(CFG_LINE.match(l).group(1)) if CFG_LINE.match(l) else l
                                               for l in lines], list(range(len(lines))))
        for line in lines:
            m = CFG_LINE.match(line)
            if not check(m, f"{cfg}: expected 'gaugeNN=module!gauge name, x, y, w, h', found {line!r}"):
                continue
            module, name, w, h = m.group(2), m.group(3), int(m.group(6)), int(m.group(7))
            file = os.path.join(top, folder, panel.PANEL_DIR, *module.split("\\")) + ".gau"
            if not check(os.path.isfile(file), f"{cfg}: {module} names no module of the archive ({file})"):
                continue
            used.add(file)
            export_name, gauge_name, size = gauge_facts(file)
            expect(f"{cfg}: the gauge name in {module}.gau", gauge_name, name)
            expect(f"{cfg}: the size of {module}.gau's pictures", size, (w, h))
            expect(f"{module}.gau's export directory name", export_name, os.path.basename(file))
    expect(f"modules the fragments of {folder or 'the top folder'} use", len(used), len(gauges))


def check_archive(modules, work):
    fresh_dir(work)
    v = version()
    top = f"{make_release.NAME}-{v}"
    expect("the release name", top, "vxr-engine-gauges-" + v)

    # Each module's version block is its own, the one its roster entry declares.
    for g in panel.GAUGES + panel.EXTRAS:
        expect(f"{g.gau}'s version block", make_release.version_block(os.path.join(modules, g.gau)),
               declared_block(g))

    # Twice: from the build, and from a copy of the modules with other times and
    # permissions, into another folder under another umask.
    first, second = os.path.join(work, "first"), os.path.join(work, "second")
    code, out = release(modules, first)
    if not check(code == 0, f"make_release.py: expected an archive, it said:\n{out}"):
        return
    copy = os.path.join(work, "modules-copy")
    shutil.copytree(modules, copy)
    for folder, _, names in os.walk(copy):
        for n in names:
            os.chmod(os.path.join(folder, n), 0o600)
            os.utime(os.path.join(folder, n), (1e9, 1e9))
    code, out = release(copy, second, umask=0o077)
    check(code == 0, f"make_release.py on the copy: expected an archive, it said:\n{out}")
    archive = os.path.join(first, top + ".zip")
    for name in (top + ".zip", top + ".zip.sha256"):
        check(read_bytes(os.path.join(first, name)) == read_bytes(os.path.join(second, name)),
              f"{name}: expected the same bytes from the two runs, found them different")

    # The listing: fixed order, one date (the changelog's), fixed permissions.
    date = make_release.changelog_date(os.path.join(ROOT, "CHANGELOG.md"), v)
    with zipfile.ZipFile(archive) as z:
        check(z.testzip() is None, f"{archive}: a member fails its CRC")
        infos = z.infolist()
        expect("the archive's entries", [i.filename for i in infos], [f"{top}/{e}" for e in entries()])
        for i in infos:
            mode = 0o40755 if i.filename.endswith("/") else 0o100644
            expect(f"{i.filename}: date", i.date_time, date)
            expect(f"{i.filename}: permissions", oct(i.external_attr >> 16), oct(mode))
            expect(f"{i.filename}: made on", i.create_system, 3)
    with open(archive + ".sha256", encoding="ascii") as f:
        expect(archive + ".sha256", f.read(), f"{hashlib.sha256(read_bytes(archive)).hexdigest()}  {top}.zip\n")

    unpacked = os.path.join(work, "unpacked")
    with zipfile.ZipFile(archive) as z:
        z.extractall(unpacked)
    top_dir = os.path.join(unpacked, top)

    # The modules are the build's, byte for byte; the notes are the tree's.
    for folder, gauges in (("", panel.GAUGES), (panel.EXTRAS_DIR, panel.EXTRAS)):
        for g in gauges:
            inside = os.path.join(folder, panel.PANEL_DIR, g.gau)
            check(read_bytes(os.path.join(top_dir, inside)) == read_bytes(os.path.join(modules, g.gau)),
                  f"{inside}: expected the build's {g.gau}, found other bytes")
    expect("CHANGELOG.md in the archive", read_bytes(os.path.join(top_dir, "CHANGELOG.md")),
           read_bytes(os.path.join(ROOT, "CHANGELOG.md")))
    readme = read_bytes(os.path.join(ROOT, "README.md")).decode("utf-8")
    section = readme[readme.find(panel.README_BEGIN) + len(panel.README_BEGIN):readme.find(panel.README_END)].strip()
    install = read_bytes(os.path.join(top_dir, "INSTALL.txt")).decode("utf-8")
    check(section and section in install,
          "INSTALL.txt: expected the README's panel section word for word, found other text")
    check(install.startswith(f"VXR engine gauges {v}"), f"INSTALL.txt: expected it to name release {v}")

    # SHA256SUMS names every other file, and sha256sum agrees with it.
    with open(os.path.join(top_dir, "SHA256SUMS"), encoding="ascii") as f:
        listed = sorted(line.split("  ", 1)[1].rstrip("\n") for line in f)
    expect("files in SHA256SUMS", listed, sorted(e for e in entries() if e and not e.endswith("/") and e != "SHA256SUMS"))
    result = subprocess.run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=top_dir,
                            capture_output=True, text=True)
    check(result.returncode == 0, f"sha256sum --check SHA256SUMS: expected every file OK, it said:\n"
                                  f"{result.stdout}{result.stderr}")

    check_fragments(top_dir, "", panel.GAUGES)
    if panel.EXTRAS:
        check_fragments(top_dir, panel.EXTRAS_DIR, panel.EXTRAS)
    check_refusals(modules, work, v)


def patched_copy(modules, folder, gau, change):
    """A copy of the modules in which `gau`'s bytes are change(bytes)."""
    copy = os.path.join(folder, "modules")
    shutil.copytree(modules, copy)
    path = os.path.join(copy, gau)
    with open(path, "rb") as f:
        data = change(f.read())
    with open(path, "wb") as f:
        f.write(data)
    return copy


def fixed_version_plus_one(data):
    """A module's bytes with its fixed file version's last word one higher (1.0.0.0 to 1.0.0.1)."""
    at = data.index(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
    ls = struct.unpack_from("<I", data, at + 12)[0]
    return data[:at + 12] + struct.pack("<I", ls + 1) + data[at + 16:]


def other_version(declared):
    """A version of the same length as `declared`, its last digit changed."""
    return declared[:-1] + ("1" if declared[-1] != "1" else "2")


def version_strings_changed(declared):
    """A change of a version block's strings: each `declared` (UTF-16, as the block holds it) becomes
    other_version(declared)."""
    other = other_version(declared)

    def change(data):
        old, new = declared.encode("utf-16-le") + b"\0\0", other.encode("utf-16-le") + b"\0\0"
        check(old in data, f"expected the version strings {declared!r} in the module")
        return data.replace(old, new)
    return change


def check_refusals(modules, work, v):
    """A release whose version disagrees with the changelog, with a module whose version block is not
    the roster's, or that lacks a module, is not written."""
    wrong = os.path.join(work, "refused")
    fresh_dir(wrong)
    with open(os.path.join(wrong, "VERSION-short"), "w") as f:
        f.write("1.0\n")
    with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as f:
        log = f.read()
    with open(os.path.join(wrong, "CHANGELOG-old.md"), "w", encoding="utf-8") as f:
        f.write(log.replace(f"## {v} (", "## 0.9.0 (", 1))
    partial = os.path.join(wrong, "partial")
    shutil.copytree(modules, partial)
    os.remove(os.path.join(partial, "engine2", "crankswitch.gau"))
    lamp, pump = roster.by_target("warnlamp"), roster.by_target("feedswitch")
    lv = lamp.module_version
    with open(os.path.join(modules, lamp.gau), "rb") as f:
        lamp_bytes = f.read()
    cases = [
        ("version 1.0", modules, ["--version-file", os.path.join(wrong, "VERSION-short")], "expected a version as 1.2.3"),
        ("changelog topped by 0.9.0", modules, ["--changelog", os.path.join(wrong, "CHANGELOG-old.md")],
         "the top entry is '## 0.9.0"),
        ("no engine-2 starter", partial, [], "engine2/crankswitch.gau: missing; build the win32 preset first"),
        ("warnlamp's fixed version one higher",
         patched_copy(modules, os.path.join(wrong, "fixed"), lamp.gau, fixed_version_plus_one), [],
         f"{lamp.gau}: its version block says file {lv}.1, product {lv}.0"),
        ("warnlamp's version strings changed",
         patched_copy(modules, os.path.join(wrong, "strings"), lamp.gau, version_strings_changed(lv)), [],
         f"\"{other_version(lv)}\", \"{other_version(lv)}\"; the roster declares {lv}, so expected file {lv}.0"),
        ("a version block where the roster declares none",
         patched_copy(modules, os.path.join(wrong, "undeclared"), pump.gau, lambda _: lamp_bytes), [],
         f"{pump.gau}: its version block says file {lv}.0, product {lv}.0, \"{lv}\", \"{lv}\"; "
         "the roster declares no version, so expected none"),
    ]
    for what, mods, extra, said in cases:
        out_dir = os.path.join(wrong, re.sub(r"\W+", "-", what))
        code, out = release(mods, out_dir, *extra)
        check(code != 0 and said in out, f"{what}: expected a refusal saying {said!r}, found exit {code}: {out.strip()}")
        left = os.listdir(out_dir) if os.path.exists(out_dir) else []
        expect(f"{what}: files written", left, [])


def next_version(v):
    major, minor, _ = (int(p) for p in v.split("."))
    return f"{major}.{minor + 1}.0"


def check_next(modules, work):
    """The next minor release, from a scratch VERSION and changelog and the same modules: named and
    dated by its own number, each module still carrying its own version."""
    fresh_dir(work)
    v = version()
    new = next_version(v)
    scratch = os.path.join(work, "scratch")
    os.makedirs(scratch)
    version_file, changelog = os.path.join(scratch, "VERSION"), os.path.join(scratch, "CHANGELOG.md")
    with open(version_file, "w", encoding="ascii") as f:
        f.write(new + "\n")
    with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as f:
        log = f.read()
    with open(changelog, "w", encoding="utf-8") as f:
        f.write(log.replace(f"## {v} (", f"## {new} (2027-03-04)\n\nThe next.\n\n## {v} (", 1))
    out = os.path.join(work, "out")
    code, said = release(modules, out, "--version-file", version_file, "--changelog", changelog)
    if not check(code == 0, f"make_release.py for {new}: expected an archive, it said:\n{said}"):
        return
    top = f"vxr-engine-gauges-{new}"
    expect(f"release {new}: files written", sorted(os.listdir(out)), [top + ".zip", top + ".zip.sha256"])
    with zipfile.ZipFile(os.path.join(out, top + ".zip")) as z:
        expect(f"release {new}: the archive's entries", [i.filename for i in z.infolist()],
               [f"{top}/{e}" for e in entries()])
        expect(f"release {new}: the entries' dates", {i.date_time for i in z.infolist()}, {(2027, 3, 4, 0, 0, 0)})
        install = z.read(f"{top}/INSTALL.txt").decode("utf-8")
        z.extractall(os.path.join(work, "unpacked"))
    with open(os.path.join(out, top + ".zip.sha256"), encoding="ascii") as f:
        check(f.read().endswith(f"  {top}.zip\n"), f"{top}.zip.sha256: expected it to name {top}.zip")
    check(install.startswith(f"VXR engine gauges {new}: "),
          f"INSTALL.txt: expected it to name release {new}, found {install.splitlines()[0]!r}")
    # Each module's own version: in its row of the install text, and in its block, untouched.
    for folder, gauges in (("", panel.GAUGES), (panel.EXTRAS_DIR, panel.EXTRAS)):
        for g in gauges:
            row = f"| {g.label} | `{g.gau}` | \"{g.gauge}\" | {g.size[0]} x {g.size[1]} | {g.module_version or 'none'} |"
            check(row in install.splitlines(), f"INSTALL.txt: expected the row {row!r}")
            inside = os.path.join(work, "unpacked", top, folder, panel.PANEL_DIR, g.gau)
            expect(f"release {new}: {g.gau}'s version block", make_release.version_block(inside), declared_block(g))
    lamp = roster.by_target("warnlamp")
    check(lamp.module_version and lamp.module_version != new,
          f"warnlamp: expected a version of its own, not the release's {new}, found {lamp.module_version!r}")


def unpack(modules, work, top):
    """The archive unpacked into an empty folder, as a user meets it; prints its top folder."""
    fresh_dir(work)
    code, out = release(modules, os.path.join(work, "download"))
    if not check(code == 0, f"make_release.py: expected an archive, it said:\n{out}"):
        return
    name = f"{make_release.NAME}-{version()}.zip"
    with zipfile.ZipFile(os.path.join(work, "download", name)) as z:
        z.extractall(os.path.join(work, "unpacked"))
    expect(f"the folder {name} unpacks into", os.listdir(os.path.join(work, "unpacked")), [top])
    # The aircraft's panel folder as a user fills it from panel/ and the
    # optional gauges of extras/panel/, for the tests of the optional gauges.
    aircraft = os.path.join(work, "aircraft-panel")
    shutil.copytree(os.path.join(work, "unpacked", top, panel.PANEL_DIR), aircraft)
    extras = os.path.join(work, "unpacked", top, panel.EXTRAS_DIR, panel.PANEL_DIR)
    if os.path.isdir(extras):
        shutil.copytree(extras, aircraft, dirs_exist_ok=True)
    print("unpacked:", os.path.join(work, "unpacked", top))


def main():
    modes = {"archive": (check_archive, 2), "next": (check_next, 2), "unpack": (unpack, 3)}
    if len(sys.argv) < 2 or sys.argv[1] not in modes or len(sys.argv) - 2 != modes[sys.argv[1]][1]:
        sys.exit(__doc__)
    test, _ = modes[sys.argv[1]]
    guarded(f"release {sys.argv[1]}", test, *sys.argv[2:])


if __name__ == "__main__":
    main()
