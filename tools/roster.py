"""The roster (gauges/roster.json) as the Python tools read it: every module
build, its place in the panel, its records' shape, its names and numbers.
CMake reads the same file (cmake/roster.cmake).

    import roster
    for m in roster.modules():            # in panel order
        m.target, m.file, m.gauge, m.size, m.shape["overlay_flags"]
    m.constant("kRoarDelay")              # 102: read from the module's own source or header
    m.text(m.sends_text)                  # "{kRoarDelay}" filled in from the source
    roster.host_variables()               # {240: "engine-4 speed", ...}: every token a module reads

    python3 tools/roster.py host-variables-cpp OUT [ROSTER]   # the build's table of them (the live page's labels)
    python3 tools/roster.py declarations-cpp OUT [ROSTER]     # what each module declares, which the bench checks
    python3 tools/roster.py entry-header TARGET OUT [ROSTER]  # one module build's facts, for its sources
    python3 tools/roster.py entries-header OUT [ROSTER]       # every build, for the tests
"""
import json
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PATH = os.path.join(ROOT, "gauges", "roster.json")

# `#include "path"`: a header of the tree (a system header is in angle brackets).
_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# `constexpr <type> kName = <number>;`, as the gauges declare their delays and thresholds.
_CONSTANT = r"constexpr\s+[\w:]+\s+{}\s*=\s*(-?(?:0x[0-9A-Fa-f]+|[0-9]+(?:\.[0-9]*)?))f?\s*;"


class HexNumber(int):
    """A constant the source writes in hex, as a key event is: shown as 0x1019A wherever text shows it."""


def number_text(value):
    """A constant as the documents write it: 102, not 102.0; a key event 0x1019A, not 65946."""
    if isinstance(value, HexNumber):
        return f"0x{int(value):X}"
    return str(int(value)) if float(value).is_integer() else repr(value)


def source_constant(path, name):
    """A number the C++ file at `path` declares as `constexpr <type> name = <number>;`, or None."""
    with open(path, encoding="utf-8") as f:
        m = re.search(_CONSTANT.format(re.escape(name)), f.read())
    if not m:
        return None
    text = m.group(1)
    return HexNumber(int(text, 16)) if text.lower().startswith("0x") else float(text)


class Module:
    """One roster entry; its fields as attributes (see gauges/roster.json)."""

    def __init__(self, entry, shapes, root):
        self.__dict__.update(entry)
        self.root = root
        self.shape_name = entry["shape"]
        self.shape = shapes[entry["shape"]]
        self.size = tuple(entry["size"])
        self.at = tuple(entry["at"])
        self.alias = entry["bench"]["alias"]
        self.bench_at = tuple(entry["bench"]["at"])
        self.default_panel = entry["bench"].get("default_panel")

    @property
    def folder_path(self):
        return os.path.join(self.root, "gauges", self.folder)

    @property
    def module_version(self):
        """The version its version block declares ("1.0.0"), its own and not the release's; None without one."""
        block = self.__dict__.get("version")
        return block["version"] if block else None

    @property
    def gau(self):
        """Its file in the panel folder."""
        return f"{self.file}.gau"

    @property
    def cfg_module(self):
        # The panel configuration is a Windows file: its paths use backslashes.
        return self.file.replace("/", "\\")

    def resource(self, rel):
        return os.path.normpath(os.path.join(self.folder_path, rel))

    def wave_files(self):
        """[(resource name, absolute path)] of the waves it embeds."""
        return [(name, self.resource(rel)) for name, rel, _ in self.waves]

    def declaring_files(self):
        """Its sources, each followed by the headers of its own folder it includes ("gauges/x/constants.h")."""
        files = []
        for source in self.sources:
            path = os.path.join(self.folder_path, source)
            files.append(path)
            with open(path, encoding="utf-8") as f:
                for rel in _INCLUDE.findall(f.read()):
                    for base in (os.path.dirname(path), self.root):
                        header = os.path.normpath(os.path.join(base, rel))
                        if os.path.isfile(header):
                            if header.startswith(os.path.join(self.folder_path, "")):
                                files.append(header)
                            break
        return files

    def constant(self, name):
        """A number its sources, or the headers of its folder they include, declare as `constexpr <type> name = <number>;`."""
        files = self.declaring_files()
        for path in files:
            value = source_constant(path, name)
            if value is not None:
                return value
        raise KeyError(f"{self.target}: no constant {name} in {', '.join(os.path.relpath(f, self.root) for f in files)}")

    def text(self, template):
        """A roster text with each {kName} replaced by that constant of the module."""
        return re.sub(r"\{(k\w+)\}", lambda m: number_text(self.constant(m.group(1))), template)


def load(path=PATH, root=None):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    root = root or os.path.dirname(os.path.dirname(os.path.abspath(path)))
    return [Module(e, data["shapes"], root) for e in data["modules"]]


def host_variables(path=PATH):
    """{token: label} of the host variables the modules read. Every token a
    module reads has a label and every label's token is read by a module, so
    that the table names exactly what a panel of these modules can show."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    labels = {}
    for key, label in data.get("host_variables", {}).get("labels", {}).items():
        if not key.isdigit() or int(key) > 0xFFFFFFFF or str(int(key)) != key:
            raise ValueError(f"{path}: host variable {key!r} is not a token (a number, 0 to 4294967295)")
        if not isinstance(label, str) or not label.strip() or not label.isprintable() or '"' in label or "\\" in label:
            raise ValueError(f"{path}: host variable {key} needs a label of printable text without quotes or backslashes")
        labels[int(key)] = label
    read = {}
    for m in load(path):
        for token in m.reads:
            read.setdefault(token, m.target)
    unlabelled = sorted(set(read) - set(labels))
    if unlabelled:
        raise ValueError(f"{path}: {read[unlabelled[0]]} reads host variable {unlabelled[0]}, "
                         "which host_variables does not label")
    unread = sorted(set(labels) - set(read))
    if unread:
        raise ValueError(f"{path}: host_variables labels {unread[0]}, which no module reads")
    return dict(sorted(labels.items()))


def host_variables_cpp(path=PATH):
    """The C++ table of host_variables() that the live server labels readings from."""
    rows = "".join(f'    {{{token}, "{label}"}},\n' for token, label in host_variables(path).items())
    return (f"// Generated from {os.path.relpath(path, ROOT)} by tools/roster.py; do not edit.\n"
            '#include "host_variables.h"\n\n'
            "namespace bench::live {\n\n"
            f"const HostVariable kHostVariables[] = {{\n{rows}}};\n"
            "const std::size_t kHostVariableCount = sizeof(kHostVariables) / sizeof(kHostVariables[0]);\n\n"
            "}  // namespace bench::live\n")


def declarations_cpp(path=PATH):
    """The C++ table of what each module build declares it registers, binds, reads and sends, which the
    bench holds every run's service calls to."""
    def words(items):
        return " ".join(str(i) for i in items)
    rows = "".join(f'    {{"{m.file}", "{words(m.registers)}", "{words(m.binds)}", "{words(m.reads)}", '
                   f'"{words(m.sends)}"}},\n' for m in load(path))
    return (f"// Generated from {os.path.relpath(path, ROOT)} by tools/roster.py; do not edit.\n"
            '#include "bench/core/declarations.h"\n\n'
            "namespace bench {\n\n"
            f"const ModuleDeclaration kModuleDeclarations[] = {{\n{rows}}};\n"
            "const std::size_t kModuleDeclarationCount = sizeof(kModuleDeclarations) / sizeof(kModuleDeclarations[0]);\n\n"
            "}  // namespace bench\n")


def entry_header(target, path=PATH):
    """The C++ header of one module build's facts, which its sources take from there: gauge name, the
    names it registers and binds, the host tokens it reads and the key events it sends, in the entry's order."""
    m = by_target(target, path)
    for text in [m.gauge, *m.registers, *m.binds]:
        if not text.isprintable() or '"' in text or "\\" in text:
            raise ValueError(f"{path}: module {target}: {text!r} must be printable text without quotes or backslashes")
    for number in [*m.sends, *map(str, m.reads)]:
        if not re.fullmatch(r"0x[0-9A-Fa-f]{1,8}|[0-9]{1,10}", number):
            raise ValueError(f"{path}: module {target}: {number!r} is not a key event or token (0x1019A, 240)")

    def array(kind, name, items):
        return f"constexpr std::array<{kind}, {len(items)}> {name} = {{{', '.join(items)}}};\n"
    return (f"// Generated from {os.path.relpath(path, ROOT)} by tools/roster.py for the module build {m.target};\n"
            "// do not edit: its roster entry holds these facts, in the order the entry lists them.\n"
            "#pragma once\n\n#include <array>\n#include <cstdint>\n\n"
            "// Also as a literal, for a source that keeps the name as an array of its own.\n"
            f'#define ROSTER_ENTRY_GAUGE_NAME "{m.gauge}"\n\n'
            "namespace roster_entry {\n\n"
            "constexpr const char* kGaugeName = ROSTER_ENTRY_GAUGE_NAME;\n"
            + array("const char*", "kRegisters", [f'"{n}"' for n in m.registers])
            + array("const char*", "kBinds", [f'"{n}"' for n in m.binds])
            + array("std::uint32_t", "kReads", [str(t) for t in m.reads])
            + array("std::uint32_t", "kSends", m.sends)
            + "\n}  // namespace roster_entry\n")


def entries_header(path=PATH):
    """The C++ table of every module build, for the tests that run one case per build of a shape."""
    rows = "".join(f'    {{"{m.target}", "{m.file}", "{m.gauge}", "{m.shape_name}", "{" ".join(m.registers)}"}},\n'
                   for m in load(path))
    return (f"// Generated from {os.path.relpath(path, ROOT)} by tools/roster.py; do not edit.\n"
            "#pragma once\n\nnamespace roster_entries {\n\n"
            "struct Entry {\n"
            "    const char* target;\n"
            "    const char* file;       // in the module folder, without extension: engine4/startlight\n"
            "    const char* gauge;\n"
            "    const char* shape;\n"
            "    const char* registers;  // each followed by a space but the last\n"
            "};\n\n"
            f"inline constexpr Entry kEntries[] = {{\n{rows}}};\n\n"
            "}  // namespace roster_entries\n")


def modules(path=PATH):
    """Every module build, in roster (panel) order."""
    return load(path)


def by_target(target, path=PATH):
    for m in load(path):
        if m.target == target:
            return m
    raise KeyError(f"{path}: no module {target}")


def shipped(path=PATH):
    return [m for m in load(path) if m.ships]


def extras(path=PATH):
    return [m for m in load(path) if not m.ships]


def default_panel(path=PATH):
    """The bench's default panel: the modules that name a place on it, in its order."""
    return sorted((m for m in load(path) if m.default_panel is not None), key=lambda m: m.default_panel)


def write_if_changed(out, text):
    """Rewritten only when it changes, so that what compiles it is not rebuilt for nothing."""
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(out + ".tmp", out)


USAGE = """usage: roster.py host-variables-cpp OUT [ROSTER]
       roster.py declarations-cpp OUT [ROSTER]
       roster.py entry-header TARGET OUT [ROSTER]
       roster.py entries-header OUT [ROSTER]"""


def main(argv):
    command, args = (argv[1], argv[2:]) if len(argv) > 1 else ("", [])
    try:
        if command in ("host-variables-cpp", "declarations-cpp") and len(args) in (1, 2):
            make = host_variables_cpp if command == "host-variables-cpp" else declarations_cpp
            write_if_changed(args[0], make(*args[1:]))
        elif command == "entries-header" and len(args) in (1, 2):
            write_if_changed(args[0], entries_header(*args[1:]))
        elif command == "entry-header" and len(args) in (2, 3):
            write_if_changed(args[1], entry_header(args[0], *args[2:]))
        else:
            print(USAGE, file=sys.stderr)
            return 2
    except (ValueError, KeyError) as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
