#!/usr/bin/python3
"""Each module's bytes beyond its pictures and waves, against a floor DLL.

usage: gau_sizes.py --floor DLL [--floor DLL ...] MODULE...

A module's own bytes are its file size less the data of its resources. Each
module is compared with the floor that imports the same DLLs (a DLL of only
the start-up code and an entry routine, linked like the modules: see
tools/size_floor/). Prints one line per module; exits 1 when a module has no
floor of its import set. Reads the files with pefile.
"""
import argparse
import os
import sys

import pefile


def resource_bytes(pe):
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return 0
    return sum(leaf.data.struct.Size
               for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries
               for res in rtype.directory.entries
               for leaf in res.directory.entries)


def measure(path):
    pe = pefile.PE(path)
    imports = frozenset(e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    size = os.path.getsize(path)
    return size, resource_bytes(pe), imports


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--floor", action="append", required=True)
    parser.add_argument("modules", nargs="+")
    args = parser.parse_args()

    floors = {}
    for path in args.floor:
        size, _, imports = measure(path)
        floors[imports] = (os.path.basename(path), size)

    top = os.path.commonpath([os.path.dirname(os.path.abspath(m)) for m in args.modules])
    status = 0
    print(f"{'module':<28} {'file':>8} {'resources':>10} {'own':>7} {'floor':>7}  ratio")
    for path in args.modules:
        size, resources, imports = measure(path)
        name = os.path.relpath(os.path.abspath(path), top)
        if imports not in floors:
            print(f"{name}: no floor imports {', '.join(sorted(imports))}", file=sys.stderr)
            status = 1
            continue
        floor_name, floor = floors[imports]
        own = size - resources
        print(f"{name:<28} {size:>8} {resources:>10} {own:>7} {floor:>7}  {own / floor:.2f} ({floor_name})")
    return status


if __name__ == "__main__":
    sys.exit(main())
