#!/usr/bin/python3
"""Checks a built .gau the way the panel system will meet it.

Reads the file with pefile (Debian's python3-pefile), never by hand:
exports, imports, resources, the version block, and the records the host
reads in place (Linkage, the gauge header, the two elements, the mouse
areas), following their addresses through the image.

usage: check_gau.py FILE --export-name NAME --gauge NAME --lang 0xLLLL
         --bitmap-size WxH [--wave NAME=BYTES ...] [--dsound]
         [--switch] [--version-description TEXT]
Prints what it checked; exits 1 with one line per problem.
"""
import argparse
import sys

import pefile

from little_endian import unpack

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "dsound.dll"}
RT_BITMAP, RT_RCDATA, RT_VERSION = 2, 10, 16
IMAGE_SCN_CNT_CODE = 0x20000000
BITMAPINFOHEADER_BYTES, PALETTE_BYTES = 40, 256 * 4
OVERLAY_HIDDEN = 0x40000000


class Image:
    def __init__(self, pe):
        self.pe = pe
        self.base = pe.OPTIONAL_HEADER.ImageBase

    def words(self, va, count):
        data = self.pe.get_data(va - self.base, 4 * count)
        return list(unpack("%dI" % count, data))

    def string(self, va):
        return self.pe.get_string_at_rva(va - self.base).decode("ascii")

    def section_of(self, va):
        return self.pe.get_section_by_rva(va - self.base)


def check(args):
    problems = []
    pe = pefile.PE(args.file)
    image = Image(pe)

    def expect(what, found, wanted):
        if found != wanted:
            problems.append(f"{what}: found {found!r}, expected {wanted!r}")

    # Exports: exactly the two data records, under the module's own name.
    exports = pe.DIRECTORY_ENTRY_EXPORT
    expect("export directory name", exports.name.decode(), args.export_name)
    names = sorted(s.name.decode() for s in exports.symbols if s.name)
    expect("exported names", names, ["ImportTable", "Linkage"])
    expect("exports without a name", [s.ordinal for s in exports.symbols if not s.name], [])
    records = {}
    for s in exports.symbols:
        section = pe.get_section_by_rva(s.address)
        if section is None or section.Characteristics & IMAGE_SCN_CNT_CODE:
            problems.append(f"export {s.name.decode()} is not data")
        records[s.name.decode()] = image.base + s.address

    # Imports: Windows system DLLs only; DSOUND only as DirectSoundCreate, ordinal 1.
    imported = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode()
        imported[dll.lower()] = entry
        if dll.lower() not in SYSTEM_DLLS:
            problems.append(f"imports {dll}, which is not a Windows system DLL")
    if args.dsound:
        entry = imported.get("dsound.dll")
        if entry is None:
            problems.append("does not import DSOUND.dll")
        else:
            found = [(i.ordinal, i.name) for i in entry.imports]
            expect("DSOUND.dll imports", found, [(1, None)])
    elif "dsound.dll" in imported:
        problems.append("imports DSOUND.dll though it makes no sound")

    # Resources.
    lang = int(args.lang, 16)
    width, height = (int(v) for v in args.bitmap_size.split("x"))
    found = {}
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for res in rtype.directory.entries:
            key = res.name.string.decode() if res.name else res.id
            for leaf in res.directory.entries:
                data = pe.get_data(leaf.data.struct.OffsetToData, leaf.data.struct.Size)
                found[(rtype.id, key)] = (leaf.id, data)
    for bitmap in (0x1000, 0x2000):
        if (RT_BITMAP, bitmap) not in found:
            problems.append(f"no bitmap resource {bitmap:#x}")
            continue
        leaf_lang, dib = found.pop((RT_BITMAP, bitmap))
        expect(f"bitmap {bitmap:#x} language", hex(leaf_lang), hex(lang))
        size, w, h, planes, bits, compression = unpack("IiiHHI", dib)
        colors = unpack("I", dib, 32)[0] or 256
        expect(f"bitmap {bitmap:#x} header", (size, w, h, planes, bits, compression, colors),
               (BITMAPINFOHEADER_BYTES, width, height, 1, 8, 0, 256))
        stride = (width + 3) & ~3
        expect(f"bitmap {bitmap:#x} bytes", len(dib), BITMAPINFOHEADER_BYTES + PALETTE_BYTES + stride * height)
    for wave in args.wave:
        name, size = wave.split("=")
        if (RT_RCDATA, name) not in found:
            problems.append(f"no RCDATA resource {name}")
            continue
        leaf_lang, data = found.pop((RT_RCDATA, name))
        expect(f"wave {name} language", hex(leaf_lang), hex(lang))
        expect(f"wave {name} bytes", len(data), int(size))
        expect(f"wave {name} form", (data[0:4], data[8:12]), (b"RIFF", b"WAVE"))
    if args.version_description:
        if (RT_VERSION, 1) not in found:
            problems.append("no version block")
        else:
            leaf_lang, _ = found.pop((RT_VERSION, 1))
            expect("version block language", hex(leaf_lang), hex(lang))
            fixed = pe.VS_FIXEDFILEINFO[0]
            expect("file version", (fixed.FileVersionMS, fixed.FileVersionLS), (0x10000, 0))
            expect("product version", (fixed.ProductVersionMS, fixed.ProductVersionLS), (0x10000, 0))
            expect("file OS", hex(fixed.FileOS), "0x10004")
            expect("file type", fixed.FileType, 1)
            strings, translations = {}, []
            for info in pe.FileInfo[0]:
                if info.Key == b"StringFileInfo":
                    for table in info.StringTable:
                        expect("string table", table.LangID.decode().upper(), "040904B0")
                        strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
                if info.Key == b"VarFileInfo":
                    for var in info.Var:
                        translations.append(var.entry.get(b"Translation", var.entry.get("Translation")))
            expect("version strings", strings, {"FileDescription": args.version_description,
                                                "FileVersion": "1.0.0", "ProductVersion": "1.0.0"})
            expect("translation", [str(t, "ascii") if isinstance(t, bytes) else t for t in translations],
                   ["0x0409 0x04b0"])
    leftovers = sorted(str(k) for k in found)
    expect("other resources", leftovers, [])

    # The records the host reads in place.
    linkage, imports = records.get("Linkage"), records.get("ImportTable")
    if linkage and imports:
        module_id, init, deinit, r0, r1, r2, header, end = image.words(linkage, 8)
        expect("Linkage module id", module_id, 0x13)
        expect("Linkage reserved words and list end", (r0, r1, r2, end), (0, 0, 0, 0))
        for what, va in (("ModuleInit", init), ("ModuleDeinit", deinit)):
            section = image.section_of(va)
            if section is None or not section.Characteristics & IMAGE_SCN_CNT_CODE:
                problems.append(f"Linkage {what} is not code")
        if args.switch:
            expect("one routine for ModuleInit and ModuleDeinit", init == deinit, True)
        else:
            expect("separate ModuleInit and ModuleDeinit", init != deinit, True)
        expect("ImportTable", image.words(imports, 4), [0x0F, 0, 0, 0])

        h = image.words(header, 22)
        expect("gauge version", h[0], 610)
        expect("gauge name", image.string(h[1]), args.gauge)
        expect("gauge words +40, +44, +48..+84", (h[10], h[11], h[12:]), (0, 57, [0] * 10))
        routines = h[3:10]
        for index, va in enumerate(routines):
            section = image.section_of(va)
            if section is None or not section.Characteristics & IMAGE_SCN_CNT_CODE:
                problems.append(f"gauge routine {index} is not code")
        root = image.words(h[2], 1)[0]
        bg = image.words(root, 20)
        expect("background kind, bitmap", bg[0:2], [0, 0x1000])
        expect("background header", bg[8], header)
        expect("background image flags", bg[12], 1 if args.switch else 3)
        expect("background failures", bg[11], 0)
        expect("background picture record and the rest", bg[2:8] + [bg[9]] + bg[13:20], [0] * 14)
        child_list = image.words(bg[10], 2)
        expect("child list end", child_list[1], 0)
        ov = image.words(child_list[0], 33)
        expect("overlay kind, bitmap", ov[0:2], [4, 0x2000])
        expect("overlay header", ov[8], header)
        expect("overlay children", ov[10], 0)
        expect("overlay image flags", hex(ov[12]), hex(OVERLAY_HIDDEN | 3 if args.switch else 7))
        expect("overlay source token", ov[15], 0 if args.switch else 136)
        expect("overlay word +112", ov[28], 2 if args.switch else 1)
        expect("overlay zero words", ov[2:8] + [ov[9]] + ov[13:15] + ov[16:28] + ov[29:33], [0] * 25)
        if args.switch:
            expect("overlay failures", ov[11], 0)
        else:
            expect("overlay failure list", image.words(ov[11], 4), [1, 2, 0, 0])
    for p in problems:
        print(f"{args.file}: {p}", file=sys.stderr)
    if not problems:
        print(f"{args.file}: exports, imports, resources and records as expected")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--export-name", required=True)
    parser.add_argument("--gauge", required=True)
    parser.add_argument("--lang", required=True)
    parser.add_argument("--bitmap-size", required=True)
    parser.add_argument("--wave", action="append", default=[])
    parser.add_argument("--dsound", action="store_true")
    parser.add_argument("--switch", action="store_true")
    parser.add_argument("--version-description")
    sys.exit(check(parser.parse_args()))


if __name__ == "__main__":
    main()
