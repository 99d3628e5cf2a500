"""The records a .gau exports and the panel system reads in place, laid out
as frame/records.h declares them for the 32-bit target: the one description
of them in Python, for the .gau checks and the release checks.

    image = GauImage(path)
    header = image.record(GAUGE_HEADER, image.linkage().header)
    header.version, header.name, header.unnamed()  # a field; the words no field names

A layout names the fields a check reads, by byte offset; every other word
of the record is reserved and 0 as built (Record.unnamed).
"""
import pefile

from little_endian import unpack

RT_BITMAP, RT_RCDATA, RT_VERSION = 2, 10, 16
IMAGE_SCN_CNT_CODE = 0x20000000

MODULE_ID, PANEL_SERVICES_ID, GAUGE_VERSION, DEFAULT_SIZE = 0x13, 0x0F, 610, 57
BACKGROUND_BITMAP, OVERLAY_BITMAP = 0x1000, 0x2000
ELEMENT_BACKGROUND, ELEMENT_OVERLAY = 0, 4
OVERLAY_HIDDEN = 0x40000000
ROUTINES = ("query", "install", "initialize", "update", "generate", "draw", "kill")


class Layout:
    """A record's size and its named fields: name -> (byte offset, words)."""

    def __init__(self, name, size, fields):
        self.name, self.size, self.fields = name, size, fields


def _element(**more):
    fields = {"kind": (0, 1), "bitmap_id": (4, 1), "gauge": (32, 1), "children": (40, 1), "failures": (44, 1),
              "image_flags": (48, 1)}
    fields.update(more)
    return fields


LINKAGE = Layout("Linkage", 32, {"module_id": (0, 1), "module_init": (4, 1), "module_deinit": (8, 1),
                                 "header": (24, 1), "end": (28, 1)})
IMPORT_TABLE = Layout("ImportTable", 16, {"panel_id": (0, 1), "panel": (4, 1), "end_id": (8, 1), "end": (12, 1)})
GAUGE_HEADER = Layout("GaugeHeader", 88, {"version": (0, 1), "name": (4, 1), "element_list": (8, 1),
                                          "routines": (12, len(ROUTINES)), "default_size": (44, 1)})
BACKGROUND = Layout("background element", 80, _element(picture=(60, 1)))
# The overlay's source variable is a HostVar at +60: only its token is set.
OVERLAY = Layout("overlay element", 132, _element(source_token=(60, 1), word_112=(112, 1)))
FAILURE_BINDING_WORDS = 2


class Record:
    """One record read from the image: its fields as attributes."""

    def __init__(self, layout, words):
        self.layout, self.words = layout, words
        named = set()
        for field, (offset, count) in layout.fields.items():
            at = offset // 4
            value = words[at:at + count]
            setattr(self, field, value[0] if count == 1 else value)
            named.update(range(at, at + count))
        self._unnamed = [(4 * i, w) for i, w in enumerate(words) if i not in named]

    def unnamed(self):
        """(byte offset, word) of every word that no field names."""
        return self._unnamed


class GauImage:
    """A .gau read through pefile as the host meets it: exports, resources, records."""

    def __init__(self, path):
        self.pe = pefile.PE(path)
        self.base = self.pe.OPTIONAL_HEADER.ImageBase
        exports = self.pe.DIRECTORY_ENTRY_EXPORT
        self.export_name = exports.name.decode()
        self.symbols = exports.symbols

    def exports(self):
        """{name: virtual address} of the named exports."""
        return {s.name.decode(): self.base + s.address for s in self.symbols if s.name}

    def words(self, va, count):
        return list(unpack("%dI" % count, self.pe.get_data(va - self.base, 4 * count)))

    def string(self, va):
        return self.pe.get_string_at_rva(va - self.base).decode("ascii")

    def is_code(self, va):
        section = self.pe.get_section_by_rva(va - self.base)
        return section is not None and bool(section.Characteristics & IMAGE_SCN_CNT_CODE)

    def record(self, layout, va):
        return Record(layout, self.words(va, layout.size // 4))

    def linkage(self):
        return self.record(LINKAGE, self.exports()["Linkage"])

    def resources(self):
        """{(type id, name or id): (language, bytes)} of every resource."""
        found = {}
        for rtype in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for res in rtype.directory.entries:
                key = res.name.string.decode() if res.name else res.id
                for leaf in res.directory.entries:
                    data = self.pe.get_data(leaf.data.struct.OffsetToData, leaf.data.struct.Size)
                    found[(rtype.id, key)] = (leaf.id, data)
        return found


def bitmap_size(dib):
    """(width, height) of a device-independent bitmap resource (its info header)."""
    width, height = unpack("ii", dib, 4)
    return width, abs(height)
