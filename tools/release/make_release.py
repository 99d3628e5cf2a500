#!/usr/bin/python3
"""Writes the release archive a panel builder installs from.

usage: make_release.py --modules DIR --out DIR [--version-file FILE] [--changelog FILE]

Takes the built win32 modules from DIR (build/win32/modules), the version
from the VERSION file and the date from the changelog's top entry, and
writes OUT/vxr-engine-gauges-<version>.zip and its .sha256. The archive is
the same bytes whenever the inputs are: its entries come in a fixed order
with the release's date and fixed permissions.

The release's version is its own: a module keeps the version its roster
entry declares (warnlamp's version block), whatever the release is called.
It refuses to write a release whose version disagrees with the changelog's
top entry, or with a module whose version block is not what its roster
entry declares (or that has one where its entry declares none).
"""
import argparse
import hashlib
import os
import re
import sys
import zipfile

import pefile

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import panel

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAME = "vxr-engine-gauges"
TOP_ENTRY = re.compile(r"^## (\d+)\.(\d+)\.(\d+) \((\d{4})-(\d{2})-(\d{2})\)$")
FILE_MODE, DIR_MODE = 0o100644, 0o040755


class ReleaseError(Exception):
    pass


def read_version(path):
    with open(path, encoding="ascii") as f:
        text = f.read().strip()
    if not re.fullmatch(r"\d+\.\d+\.\d+", text):
        raise ReleaseError(f"{path}: expected a version as 1.2.3, found {text!r}")
    return text


def changelog_date(path, version):
    """The date of the changelog's top entry, which must be this version's."""
    with open(path, encoding="utf-8") as f:
        heads = [line.rstrip("\n") for line in f if line.startswith("## ")]
    if not heads:
        raise ReleaseError(f"{path}: no entry (a line '## {version} (YYYY-MM-DD)')")
    m = TOP_ENTRY.match(heads[0])
    if not m or ".".join(m.groups()[:3]) != version:
        raise ReleaseError(f"{path}: the top entry is {heads[0]!r}; expected '## {version} (YYYY-MM-DD)'")
    return tuple(int(g) for g in m.groups()[3:]) + (0, 0, 0)


def version_block(path):
    """(numeric file version, product version, "FileVersion", "ProductVersion") of a module's
    version block, or None when it has none."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        return None
    fixed = pe.VS_FIXEDFILEINFO[0]

    def four(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    strings = {}
    for info in getattr(pe, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return (four(fixed.FileVersionMS, fixed.FileVersionLS), four(fixed.ProductVersionMS, fixed.ProductVersionLS),
            strings.get("FileVersion"), strings.get("ProductVersion"))


def block_for(version):
    """The version block a module declaring `version` ("1.2.3") carries."""
    return (version + ".0", version + ".0", version, version)


def describe(block):
    return "none" if block is None else f"file {block[0]}, product {block[1]}, \"{block[2]}\", \"{block[3]}\""


def check_module_versions(modules, gauges):
    """Each module's version block is the one its roster entry declares, not the release's."""
    for g in gauges:
        path = os.path.join(modules, g.gau)
        found = version_block(path)
        wanted = block_for(g.module_version) if g.module_version else None
        if found != wanted:
            raise ReleaseError(f"{path}: its version block says {describe(found)}; the roster declares "
                               f"{g.module_version or 'no version'}, so expected {describe(wanted)}")


def contents(modules, version, changelog):
    """[(path inside the top folder, bytes)] of every file, SHA256SUMS last."""
    files = []
    # The shipped modules in panel/, the optional ones in extras/panel/, each
    # with its panel.cfg fragments beside.
    for top, gauges, fragments in (("", panel.GAUGES, panel.cfg_fragments()),
                                   (panel.EXTRAS_DIR + "/", panel.EXTRAS, panel.extras_cfg_fragments())):
        for g in gauges:
            path = os.path.join(modules, g.gau)
            if not os.path.isfile(path):
                raise ReleaseError(f"{path}: missing; build the win32 preset first (make win32)")
            with open(path, "rb") as f:
                files.append((f"{top}{panel.PANEL_DIR}/{g.gau}", f.read()))
        for name, text in sorted(fragments.items()):
            files.append((f"{top}{panel.CFG_DIR}/{name}", text.encode("ascii")))
    files.append(("INSTALL.txt", panel.install_text(version).encode("utf-8")))
    with open(changelog, "rb") as f:
        files.append(("CHANGELOG.md", f.read()))
    files.sort()
    sums = "".join(f"{hashlib.sha256(data).hexdigest()}  {path}\n" for path, data in files)
    files.append(("SHA256SUMS", sums.encode("ascii")))
    return files


def write_zip(path, top, files, date_time):
    """Entries in a fixed order (each folder before its files), with one date and fixed permissions."""
    def entry(name, mode):
        info = zipfile.ZipInfo(f"{top}/{name}", date_time)
        info.create_system = 3  # Unix, so that the permissions below are read
        info.external_attr = mode << 16 | (0x10 if mode == DIR_MODE else 0)
        return info

    folders = sorted({"/".join(p.split("/")[:i]) for p, _ in files for i in range(1, p.count("/") + 1)})
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        z.writestr(entry("", DIR_MODE), b"")
        for folder in folders:
            z.writestr(entry(folder + "/", DIR_MODE), b"")
        for name, data in files:
            info = entry(name, FILE_MODE)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data, compresslevel=9)
    os.replace(tmp, path)


def make_release(modules, out, version_file, changelog):
    version = read_version(version_file)
    date_time = changelog_date(changelog, version)
    files = contents(modules, version, changelog)
    check_module_versions(modules, panel.GAUGES + panel.EXTRAS)
    top = f"{NAME}-{version}"
    os.makedirs(out, exist_ok=True)
    archive = os.path.join(out, top + ".zip")
    write_zip(archive, top, files, date_time)
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(archive + ".sha256", "w", encoding="ascii") as f:
        f.write(f"{digest}  {top}.zip\n")
    return archive, digest, files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--modules", required=True, help="the built win32 modules (build/win32/modules)")
    parser.add_argument("--out", required=True, help="where the archive goes")
    parser.add_argument("--version-file", default=os.path.join(ROOT, "VERSION"))
    parser.add_argument("--changelog", default=os.path.join(ROOT, "CHANGELOG.md"))
    args = parser.parse_args()
    try:
        archive, digest, files = make_release(args.modules, args.out, args.version_file, args.changelog)
    except (ReleaseError, OSError, pefile.PEFormatError) as e:
        sys.exit(f"make_release: {e}")
    for name, data in files:
        print(f"{len(data):9d}  {name}")
    print(f"{archive}\nsha256 {digest}")


if __name__ == "__main__":
    main()
