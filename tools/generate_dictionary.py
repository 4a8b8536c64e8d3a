#!/usr/bin/env python3
"""Writes dicom/dictionary/DicomDictionaryTable.inc from GDCM's data element registry.

Usage: python3 tools/generate_dictionary.py [--registry PATH] [--output PATH]

The output is one C++ initialiser row per tag, ascending by group then element, which
DicomDictionary.cpp includes into its table. The run is deterministic: the same registry
always gives the same file.
"""

import argparse
import pathlib
import sys
import xml.sax

DEFAULT_REGISTRY = "/usr/share/gdcm-3.0/XML/Part6.xml"
REPO_ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_OUTPUT = REPO_ROOT / "dicom" / "dictionary" / "DicomDictionaryTable.inc"

# The VR codes the viewer's parser knows; every row must use only these.
KNOWN_VRS = frozenset(
    "AE AS AT CS DA DS DT FD FL IS LO LT OB OF OW PN SH SL SQ SS ST TM UI UL UN US UT".split()
)

# Rows whose registry VR is newer than the parser. Elements that existed earlier keep the
# VR they had then, so older files still parse as written.
OLDER_VR = {
    (0x0028, 0x7FE0): "UT",  # Pixel Data Provider URL
    (0x0040, 0xE010): "UT",  # Retrieve URI
    (0x0074, 0x100A): "ST",  # Contact URI
}
# Any other row with a newer VR (UC, UR, OD, OL, ...) belongs to an element introduced
# together with that VR; it is dropped.

# Multi-VR rows: the first code is the one the dictionary answers with, so the order is
# fixed here rather than taken from the registry's "US or SS" style spelling.
VR_ORDER = {
    (0x0014, 0x3050): ("OB", "OW"),
    (0x0014, 0x3070): ("OB", "OW"),
    (0x0028, 0x0104): ("SS", "US"),
    (0x0028, 0x0105): ("US", "SS"),
    (0x0028, 0x0106): ("US", "SS"),
    (0x0028, 0x0107): ("US", "SS"),
    (0x0028, 0x0108): ("US", "SS"),
    (0x0028, 0x0109): ("US", "SS"),
    (0x0028, 0x0110): ("US", "SS"),
    (0x0028, 0x0111): ("US", "SS"),
    (0x0028, 0x0120): ("US", "SS"),
    (0x0028, 0x0121): ("US", "SS"),
    (0x0028, 0x1100): ("US", "SS"),
    (0x0028, 0x1101): ("US", "SS"),
    (0x0028, 0x1102): ("US", "SS"),
    (0x0028, 0x1103): ("US", "SS"),
    (0x0028, 0x1111): ("US", "SS"),
    (0x0028, 0x1112): ("US", "SS"),
    (0x0028, 0x1113): ("US", "SS"),
    (0x0028, 0x1200): ("US", "SS", "OW"),
    (0x0028, 0x3002): ("US", "SS"),
    (0x0028, 0x3006): ("US", "OW"),
    (0x0040, 0x9211): ("US", "SS"),
    (0x0040, 0x9216): ("US", "SS"),
    (0x0060, 0x3004): ("US", "SS"),
    (0x0060, 0x3006): ("US", "SS"),
    (0x5000, 0x200C): ("OW", "OB"),
    (0x5000, 0x3000): ("OW", "OB"),
    (0x5400, 0x0110): ("OB", "OW"),
    (0x5400, 0x0112): ("OB", "OW"),
    (0x5400, 0x100A): ("OB", "OW"),
    (0x5400, 0x1010): ("OB", "OW"),
    (0x6000, 0x3000): ("OB", "OW"),
    (0x7FE0, 0x0010): ("OW", "OB"),
}

ITEM_GROUP = 0xFFFE  # item and delimitation tags: structure, not data elements
PLACEHOLDER_NAME = "No Name"
GROUP_LENGTH_NAME = "Group Length"
UNPARSED_DATA = (0xFFFF, 0xFFFF, "Unparsed Data", ("OB", "OW"))

# Ties on a tag: a row the registry spells out wins over one from an "xx" pattern, and
# both win over the group length rows added here.
EXPLICIT, PATTERN, ADDED = 0, 1, 2


class Row:
    def __init__(self, group, element, name, vrs, origin):
        self.group = group
        self.element = element
        self.name = name
        self.vrs = vrs
        self.origin = origin

    def sort_key(self):
        return (self.group, self.element, self.origin)


class RegistryReader(xml.sax.ContentHandler):
    """Collects the attributes of every <entry> inside a <dict>."""

    def __init__(self):
        super().__init__()
        self.entries = []
        self._in_dict = False

    def startElement(self, name, attrs):
        if name == "dict":
            self._in_dict = True
        elif name == "entry" and self._in_dict:
            self.entries.append(dict(attrs.items()))

    def endElement(self, name):
        if name == "dict":
            self._in_dict = False


def read_registry(path):
    # The registry pulls in the command field tables (group 0000) as external entities.
    # Those fields occur only in network messages, never in files, so they are not loaded.
    parser = xml.sax.make_parser()
    parser.setFeature(xml.sax.handler.feature_external_ges, False)
    reader = RegistryReader()
    parser.setContentHandler(reader)
    parser.parse(str(path))
    return reader.entries


def clean_name(raw):
    name = raw.strip()
    # The registry marks a few retired names to tell them from a current namesake.
    name = name.removesuffix(" (Retired)")
    name = name.replace("\u00b5", "u")  # micro sign, as in "Exposure in uAs"
    if not name.isascii():
        raise ValueError(f"non-ASCII name {raw!r}")
    return name


def parse_vrs(raw):
    return tuple(code for code in (raw or "").split("_") if code)


def row_from_entry(entry, report):
    group_text, element_text = entry["group"], entry["element"]
    origin = PATTERN if "x" in group_text + element_text else EXPLICIT
    group = int(group_text.replace("x", "0"), 16)
    element = int(element_text.replace("x", "0"), 16)
    if group == ITEM_GROUP:
        return None

    vrs = parse_vrs(entry.get("vr"))
    name = entry.get("name")
    if not name and not vrs:
        # A reserved tag the registry lists with neither name nor VR.
        return Row(group, element, PLACEHOLDER_NAME, ("UN",), origin)
    name = clean_name(name or "")

    newer = [code for code in vrs if code not in KNOWN_VRS]
    if newer:
        older = OLDER_VR.get((group, element))
        tag = f"({group:04X},{element:04X}) {name}"
        if older is None:
            report.append(f"dropped {tag}: {'/'.join(vrs)}")
            return None
        report.append(f"mapped {tag}: {'/'.join(vrs)} -> {older}")
        vrs = (older,)

    ordered = VR_ORDER.get((group, element))
    if ordered is not None:
        if sorted(ordered) != sorted(vrs):
            raise ValueError(f"({group:04X},{element:04X}) has {vrs}, expected {ordered}")
        vrs = ordered
    return Row(group, element, name, vrs, origin)


def build_rows(entries, report):
    rows = [row for row in (row_from_entry(e, report) for e in entries) if row is not None]

    # Every group gets a length row (element 0000, UL) unless the registry names its own.
    own_length = {r.group for r in rows if r.element == 0 and r.vrs == ("UL",)}
    for group in sorted({r.group for r in rows} - own_length):
        rows.append(Row(group, 0x0000, GROUP_LENGTH_NAME, ("UL",), ADDED))

    rows.sort(key=Row.sort_key)
    group, element, name, vrs = UNPARSED_DATA
    rows.append(Row(group, element, name, vrs, ADDED))  # the last row, by convention

    for row in rows:
        if len(row.vrs) > 3 or not set(row.vrs) <= KNOWN_VRS:
            raise ValueError(f"({row.group:04X},{row.element:04X}) has VRs {row.vrs}")
        if len(row.name) > 127:
            raise ValueError(f"({row.group:04X},{row.element:04X}) name too long")
    missing = [tag for tag in VR_ORDER if not any((r.group, r.element) == tag for r in rows)]
    if missing:
        raise ValueError(f"multi-VR rows missing from the registry: {missing}")
    return rows


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def format_row(row):
    codes = list(row.vrs) + [""] * (3 - len(row.vrs))
    vr_list = ", ".join(cpp_string(code) for code in codes)
    return f"{{0x{row.group:04X}, 0x{row.element:04X}, {cpp_string(row.name)}, {{{vr_list}}}}},"


def render(rows, registry):
    header = [
        "// Generated by tools/generate_dictionary.py from",
        f"// {registry}. Do not edit; regenerate with:",
        "//   python3 tools/generate_dictionary.py",
        f"// {len(rows)} rows, ascending by group then element. Repeating groups and element",
        "// patterns (xx) appear once with the variable part zero; on a repeated tag the",
        "// first row is the one lookups answer with.",
    ]
    return "\n".join(header + [format_row(r) for r in rows]) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--registry", default=DEFAULT_REGISTRY)
    parser.add_argument("--output", default=str(DEFAULT_OUTPUT))
    args = parser.parse_args()

    report = []
    rows = build_rows(read_registry(args.registry), report)
    pathlib.Path(args.output).write_text(render(rows, args.registry), encoding="ascii")
    for line in report:
        print(line, file=sys.stderr)
    print(f"{len(rows)} rows written to {args.output}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
