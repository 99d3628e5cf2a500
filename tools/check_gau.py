#!/usr/bin/python3
"""Checks a built .gau the way the panel system will meet it.

Reads the file with pefile (Debian's python3-pefile), never by hand:
exports, imports, resources, the version block, and the records the host
reads in place (Linkage, the gauge header, the two elements, laid out in
gau_records.py), following their addresses through the image. What each is
expected to hold comes from its roster entry (gauges/roster.json): its name,
language, picture size, waves, shape and version block. Each wave resource
must be the file the roster names.

usage: check_gau.py FILE --target TARGET [--roster ROSTER]
Prints what it checked; exits 1 with one line per problem.
"""
import argparse
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import gau_records as gr
import roster
from little_endian import unpack

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "msvcrt.dll", "dsound.dll"}
BITMAPINFOHEADER_BYTES, PALETTE_BYTES = 40, 256 * 4


def version_words(version):
    """(most, least significant word) of a version block's numeric "1.2.3.0"."""
    a, b, c = (int(v) for v in version.split("."))
    return (a << 16 | b, c << 16)


def check(file, module):
    problems = []
    shape = module.shape
    image = gr.GauImage(file)
    pe = image.pe

    def expect(what, found, wanted):
        if found != wanted:
            problems.append(f"{what}: found {found!r}, expected {wanted!r}")

    def expect_unnamed_zero(record):
        expect(f"{record.layout.name} words beyond its fields", [(at, w) for at, w in record.unnamed() if w], [])

    # Exports: exactly the two data records, under the module's own name.
    expect("export directory name", image.export_name, module.gau.split("/")[-1])
    records = image.exports()
    expect("exported names", sorted(records), ["ImportTable", "Linkage"])
    expect("exports without a name", [s.ordinal for s in image.symbols if not s.name], [])
    for name, va in records.items():
        if pe.get_section_by_rva(va - image.base) is None or image.is_code(va):
            problems.append(f"export {name} is not data")

    # Imports: Windows system DLLs only; DSOUND only as DirectSoundCreate, ordinal 1.
    imported = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode()
        imported[dll.lower()] = entry
        if dll.lower() not in SYSTEM_DLLS:
            problems.append(f"imports {dll}, which is not a Windows system DLL")
    if module.waves:
        entry = imported.get("dsound.dll")
        if entry is None:
            problems.append("does not import DSOUND.dll")
        else:
            found = [(i.ordinal, i.name) for i in entry.imports]
            expect("DSOUND.dll imports", found, [(1, None)])
    elif "dsound.dll" in imported:
        problems.append("imports DSOUND.dll though it makes no sound")

    # Resources.
    lang = int(module.language, 16)
    width, height = module.size
    found = image.resources()
    for bitmap in (gr.BACKGROUND_BITMAP, gr.OVERLAY_BITMAP):
        if (gr.RT_BITMAP, bitmap) not in found:
            problems.append(f"no bitmap resource {bitmap:#x}")
            continue
        leaf_lang, dib = found.pop((gr.RT_BITMAP, bitmap))
        expect(f"bitmap {bitmap:#x} language", hex(leaf_lang), hex(lang))
        size, w, h, planes, bits, compression = unpack("IiiHHI", dib)
        colors = unpack("I", dib, 32)[0] or 256
        expect(f"bitmap {bitmap:#x} header", (size, w, h, planes, bits, compression, colors),
               (BITMAPINFOHEADER_BYTES, width, height, 1, 8, 0, 256))
        stride = (width + 3) & ~3
        expect(f"bitmap {bitmap:#x} bytes", len(dib), BITMAPINFOHEADER_BYTES + PALETTE_BYTES + stride * height)
    for name, path in module.wave_files():
        if (gr.RT_RCDATA, name) not in found:
            problems.append(f"no RCDATA resource {name}")
            continue
        leaf_lang, data = found.pop((gr.RT_RCDATA, name))
        with open(path, "rb") as f:
            embedded = f.read()
        expect(f"wave {name} language", hex(leaf_lang), hex(lang))
        expect(f"wave {name} bytes", len(data), len(embedded))
        expect(f"wave {name}: the bytes of {path}", data == embedded, True)
        expect(f"wave {name} form", (data[0:4], data[8:12]), (b"RIFF", b"WAVE"))
    version = getattr(module, "version", None)
    if version:
        if (gr.RT_VERSION, 1) not in found:
            problems.append("no version block")
        else:
            leaf_lang, _ = found.pop((gr.RT_VERSION, 1))
            expect("version block language", hex(leaf_lang), hex(lang))
            fixed = pe.VS_FIXEDFILEINFO[0]
            words = version_words(version["version"])
            expect("file version", (fixed.FileVersionMS, fixed.FileVersionLS), words)
            expect("product version", (fixed.ProductVersionMS, fixed.ProductVersionLS), words)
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
            expect("version strings", strings, {"FileDescription": version["description"],
                                                "FileVersion": version["version"],
                                                "ProductVersion": version["version"]})
            translations = [str(t, "ascii") if isinstance(t, bytes) else t for t in translations]
            expect("translation", translations, ["0x0409 0x04b0"])
            # The block's resource is marked with the language its own
            # translation names, whatever the roster says.
            for t in translations[:1]:
                expect("version block language against its translation", hex(leaf_lang), hex(int(t.split()[0], 16)))
    leftovers = sorted(str(k) for k in found)
    expect("other resources", leftovers, [])

    # The records the host reads in place.
    if "Linkage" in records and "ImportTable" in records:
        linkage = image.linkage()
        expect("Linkage module id", linkage.module_id, gr.MODULE_ID)
        expect("Linkage list end", linkage.end, 0)
        expect_unnamed_zero(linkage)
        for what, va in (("ModuleInit", linkage.module_init), ("ModuleDeinit", linkage.module_deinit)):
            if not image.is_code(va):
                problems.append(f"Linkage {what} is not code")
        if shape["one_module_routine"]:
            expect("one routine for ModuleInit and ModuleDeinit", linkage.module_init == linkage.module_deinit, True)
        else:
            expect("separate ModuleInit and ModuleDeinit", linkage.module_init != linkage.module_deinit, True)
        imports = image.record(gr.IMPORT_TABLE, records["ImportTable"])
        expect("ImportTable", (imports.panel_id, imports.panel, imports.end_id, imports.end),
               (gr.PANEL_SERVICES_ID, 0, 0, 0))

        header = image.record(gr.GAUGE_HEADER, linkage.header)
        expect("gauge version", header.version, gr.GAUGE_VERSION)
        expect("gauge name", image.string(header.name), module.gauge)
        expect("gauge default size", header.default_size, gr.DEFAULT_SIZE)
        expect_unnamed_zero(header)
        for routine, va in zip(gr.ROUTINES, header.routines):
            if not image.is_code(va):
                problems.append(f"gauge routine {routine} is not code")
        bg = image.record(gr.BACKGROUND, image.words(header.element_list, 1)[0])
        expect("background kind, bitmap", (bg.kind, bg.bitmap_id), (gr.ELEMENT_BACKGROUND, gr.BACKGROUND_BITMAP))
        expect("background header", bg.gauge, linkage.header)
        expect("background image flags", bg.image_flags, shape["background_flags"])
        expect("background failures", bg.failures, 0)
        expect("background picture record, as built", bg.picture, 0)
        expect_unnamed_zero(bg)
        child_list = image.words(bg.children, 2)
        expect("child list end", child_list[1], 0)
        ov = image.record(gr.OVERLAY, child_list[0])
        expect("overlay kind, bitmap", (ov.kind, ov.bitmap_id), (gr.ELEMENT_OVERLAY, gr.OVERLAY_BITMAP))
        expect("overlay header", ov.gauge, linkage.header)
        expect("overlay children", ov.children, 0)
        expect("overlay image flags", hex(ov.image_flags), hex(shape["overlay_flags"]))
        expect("overlay source token", ov.source_token, shape["overlay_source_token"])
        expect("overlay word +112", ov.word_112, shape["overlay_word"])
        expect_unnamed_zero(ov)
        failures = shape["overlay_failures"]
        if not failures:
            expect("overlay failures", ov.failures, 0)
        elif ov.failures == 0:
            problems.append("overlay failure list: found none, expected " + repr(failures))
        else:
            wanted = [w for binding in failures for w in binding] + [0] * gr.FAILURE_BINDING_WORDS
            expect("overlay failure list", image.words(ov.failures, len(wanted)), wanted)
    for p in problems:
        print(f"{file}: {p}", file=sys.stderr)
    if not problems:
        print(f"{file}: exports, imports, resources and records as expected")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file")
    parser.add_argument("--target", required=True, help="its roster entry")
    parser.add_argument("--roster", default=roster.PATH)
    args = parser.parse_args()
    sys.exit(check(args.file, roster.by_target(args.target, args.roster)))


if __name__ == "__main__":
    main()
