#!/usr/bin/python3
"""Reads the three switch modules as the panel system and Windows will.

usage: check_switch_modules.py MODULE_DIR

For feedswitch.gau, engine4/crankswitch.gau and engine2/crankswitch.gau:
the export directory's name, exactly the two data exports, imports from
Windows system DLLs only with DSOUND.dll bound by ordinal 1 alone, the two
bitmaps and the waves (RCDATA, exact sizes) all marked 0x0809 and nothing
else among the resources, and the gauge name the header points at.
Prints one line per module; exits 1 with one line per problem.
"""
import os
import struct
import sys

import pefile

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "dsound.dll"}
RT_BITMAP, RT_RCDATA = 2, 10
LANG = 0x0809
CODE = 0x20000000  # IMAGE_SCN_MEM_EXECUTE

CRANK_WAVES = {"CLICK": 496, "SPOOL": 352646, "ROAR": 70880, "DOWN": 312550}
MODULES = [
    ("feedswitch.gau", "feedswitch.gau", "VXR Jet Engine 4 Fuel Pump", {"CLICK": 496, "DOWN": 312538}),
    ("engine4/crankswitch.gau", "crankswitch.gau", "VXR Jet Engine 4 Starter", CRANK_WAVES),
    ("engine2/crankswitch.gau", "crankswitch.gau", "VXR Jet Engine 2 Starter", CRANK_WAVES),
]


def check(path, export_name, gauge_name, waves):
    problems = []
    pe = pefile.PE(path)
    base = pe.OPTIONAL_HEADER.ImageBase

    def expect(what, found, wanted):
        if found != wanted:
            problems.append(f"{what}: found {found!r}, expected {wanted!r}")

    exports = pe.DIRECTORY_ENTRY_EXPORT
    expect("export directory name", exports.name.decode(), export_name)
    expect("exports", sorted(str(s.name.decode()) if s.name else s.ordinal for s in exports.symbols),
           ["ImportTable", "Linkage"])
    records = {}
    for s in exports.symbols:
        section = pe.get_section_by_rva(s.address)
        if section is None or section.Characteristics & CODE:
            problems.append(f"export {s.name!r} is not data")
        if s.name:
            records[s.name.decode()] = s.address

    dlls = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dlls[entry.dll.decode().lower()] = [(i.ordinal, i.name) for i in entry.imports]
    expect("imported DLLs outside the system's", sorted(set(dlls) - SYSTEM_DLLS), [])
    expect("DSOUND.dll imports", dlls.get("dsound.dll"), [(1, None)])

    found = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for res in rtype.directory.entries:
            key = res.name.string.decode() if res.name else res.id
            for leaf in res.directory.entries:
                found[(rtype.id, key, leaf.id)] = leaf.data.struct.Size
    wanted = {(RT_BITMAP, 0x1000, LANG), (RT_BITMAP, 0x2000, LANG)}
    wanted |= {(RT_RCDATA, name, LANG) for name in waves}
    expect("resources (type, name, language)", sorted(map(str, found)), sorted(map(str, wanted)))
    for name, size in waves.items():
        expect(f"wave {name} bytes", found.get((RT_RCDATA, name, LANG)), size)

    if "Linkage" in records:
        linkage = pe.get_data(records["Linkage"], 32)
        header = struct.unpack_from("<I", linkage, 24)[0]
        name_va = struct.unpack_from("<I", pe.get_data(header - base, 8), 4)[0]
        expect("gauge name", pe.get_string_at_rva(name_va - base).decode("ascii"), gauge_name)
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for relative, export_name, gauge_name, waves in MODULES:
        path = os.path.join(sys.argv[1], relative)
        problems = check(path, export_name, gauge_name, waves)
        print(f"{relative}: {'ok' if not problems else 'FAILED'}")
        for p in problems:
            print(f"  {p}")
        failed |= bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
