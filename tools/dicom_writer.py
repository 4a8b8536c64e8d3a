"""Writes DICOM bytes for the fixture, seed and benchmark scripts.

One place for what every generator needs: tags, element headers in explicit or implicit
VR and either byte order, values padded to even length, numbers, items and sequences of
defined or undefined length, delimiters, encapsulated pixel data, and the preamble with
the file meta information. Standard library only.

The facts of each value representation (long or short length form, padding byte, swap
width, kind) are read at import time from dicom/VrFacts.inc, the table the C++ reader
uses, so the two cannot drift apart. A file that cannot be read or parsed stops the
import.

    import dicom_writer as dw

    dw.element(0x0010, 0x0010, "PN", "DOE^JANE")      # explicit VR little endian
    big = dw.Writer(explicit=True, little=False)
    big.number(0x0028, 0x0010, "US", 512)            # swapped to big endian
    dw.file_header(dw.EXPLICIT_LE, sop_class, sop_instance) + data_set

Values given as str are encoded (Latin-1 unless told otherwise) and padded with the VR's
padding byte; bytes are padded the same way when of odd length. Pass pad=False for a
deliberately odd value, or a length to write a header for bytes that follow elsewhere.
"""

import os
import re
import struct
from collections import namedtuple

VR_FACTS_PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dicom", "VrFacts.inc")

UNDEFINED = 0xFFFFFFFF
ITEM = 0xE000
ITEM_END = 0xE00D
SEQUENCE_END = 0xE0DD
PREAMBLE = b"\0" * 128

EXPLICIT_LE = "1.2.840.10008.1.2.1"
IMPLICIT_LE = "1.2.840.10008.1.2"
EXPLICIT_BE = "1.2.840.10008.1.2.2"

Vr = namedtuple("Vr", "code long padding swap kind")  # code as bytes, padding one byte

_ENTRY = re.compile(
    r"VELKA_VR\(\s*([A-Z]{2})\s*,\s*(Short|Long)\s*,\s*0x([0-9A-Fa-f]{2})\s*,\s*(\d+)\s*,"
    r"\s*(Text|Binary|Sequence)\s*\)"
)


def read_vr_facts(path=VR_FACTS_PATH):
    """The VR table of the file at `path`: {code: Vr}. Raises ValueError on any line that
    starts an entry but does not parse, on a repeated code, or on an empty table."""
    try:
        with open(path, encoding="ascii") as f:
            lines = f.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise ValueError(f"{path}: cannot read the VR table: {error}") from error
    facts = {}
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line.startswith("VELKA_VR"):
            continue
        match = _ENTRY.fullmatch(line)
        if not match:
            raise ValueError(f"{path}:{number}: not a VR entry: {line!r}")
        code, length, padding, swap, kind = match.groups()
        if code in facts:
            raise ValueError(f"{path}:{number}: {code} is listed twice")
        if int(swap) not in (0, 2, 4, 8):
            raise ValueError(f"{path}:{number}: swap width {swap} of {code}")
        facts[code] = Vr(code.encode("ascii"), length == "Long", bytes([int(padding, 16)]), int(swap), kind)
    if not facts:
        raise ValueError(f"{path}: no VELKA_VR entries")
    return facts


VRS = read_vr_facts()
LONG_VRS = frozenset(code for code, vr in VRS.items() if vr.long)

# How numbers of each binary VR are packed. Signedness and float-ness are not in the VR
# table; the width is, and must agree (checked below).
_NUMBER_FORMATS = {
    "US": "H", "SS": "h", "UL": "I", "SL": "i", "FL": "f", "FD": "d", "SV": "q", "UV": "Q",
    "AT": "H", "OB": "B", "OW": "H", "OL": "I", "OF": "f", "OD": "d", "OV": "Q",
}
for _code, _format in _NUMBER_FORMATS.items():
    _vr = VRS.get(_code)
    if _vr is None or _vr.kind != "Binary" or struct.calcsize(_format) != max(_vr.swap, 1):
        raise ValueError(f"{VR_FACTS_PATH}: {_code} does not fit the number format {_format!r}")


def vr_facts(vr):
    """The facts of `vr`; an unknown code raises KeyError."""
    try:
        return VRS[vr]
    except KeyError:
        raise KeyError(f"unknown VR {vr!r} (not in {VR_FACTS_PATH})") from None


def is_long(vr):
    """True where explicit VR gives a reserved field and a 32-bit length."""
    return vr_facts(vr).long


def pad(value, vr, encoding="latin-1"):
    """`value` (str or bytes) as bytes of even length, padded with the VR's padding byte."""
    if isinstance(value, str):
        value = value.encode(encoding)
    return value + vr_facts(vr).padding if len(value) % 2 else value


def text(value, encoding="latin-1"):
    """Text padded with a space."""
    return pad(value, "LO", encoding)


def uid(value):
    """A UID padded with a zero byte."""
    return pad(value, "UI", "ascii")


class Writer:
    """Elements in one VR form and byte order; the caller joins the pieces."""

    def __init__(self, explicit=True, little=True):
        if not explicit and not little:
            raise ValueError("implicit VR is little endian only")
        self.explicit = explicit
        self.little = little
        self.order = "<" if little else ">"
        self._u32 = struct.Struct(self.order + "I").pack
        self._tag = struct.Struct(self.order + "HH").pack
        self._implicit = struct.Struct(self.order + "HHI").pack
        self._short = struct.Struct(self.order + "HH2sH").pack
        self._long = struct.Struct(self.order + "HH2sHI").pack

    def tag(self, group, element):
        return self._tag(group, element)

    def pack(self, vr, *values):
        """Numbers as the binary VR `vr` holds them, in this writer's byte order."""
        return struct.pack(f"{self.order}{len(values)}{_NUMBER_FORMATS[vr]}", *values)

    def header(self, group, element, vr, length):
        """An element header: tag, then in explicit VR the code and a 16-bit length, or
        for the long-length VRs a reserved field and a 32-bit length; in implicit VR a
        32-bit length (`vr` may then be None)."""
        if not self.explicit:
            return self._implicit(group, element, length)
        facts = VRS.get(vr) or vr_facts(vr)
        if facts.long:
            return self._long(group, element, facts.code, 0, length)
        if length > 0xFFFF:
            raise ValueError(f"({group:04X},{element:04X}) {vr}: {length} bytes do not fit a 16-bit length")
        return self._short(group, element, facts.code, length)

    def element(self, group, element, vr, value, length=None, pad=True, encoding="latin-1"):
        """Header and value. A str value is encoded; a value of odd length gets the VR's
        padding byte unless pad is False or a length is given (the header then states
        `length`, UNDEFINED for instance, and `value` is written as it is)."""
        if isinstance(value, str):
            value = value.encode(encoding)
        if length is None:
            if pad and len(value) % 2:
                if not vr:
                    raise ValueError(f"({group:04X},{element:04X}): odd value and no VR to pad it by")
                value += (VRS.get(vr) or vr_facts(vr)).padding
            length = len(value)
        return self.header(group, element, vr, length) + value

    def number(self, group, element, vr, *values):
        """An element of numbers packed as `vr` holds them."""
        value = self.pack(vr, *values)
        return self.header(group, element, vr, len(value)) + value

    def us(self, group, element, *values):
        return self.number(group, element, "US", *values)

    def ss(self, group, element, *values):
        return self.number(group, element, "SS", *values)

    def item_header(self, length=UNDEFINED):
        return self._tag(0xFFFE, ITEM) + self._u32(length)

    def delimiter(self, element):
        """An item (ITEM_END) or sequence (SEQUENCE_END) delimiter."""
        return self._tag(0xFFFE, element) + self._u32(0)

    def item(self, *parts, defined=False):
        """An item holding the joined `parts`: with its length, or of undefined length
        closed by an item delimiter."""
        body = b"".join(parts)
        if defined:
            return self.item_header(len(body)) + body
        return self.item_header() + body + self.delimiter(ITEM_END)

    def sequence(self, group, element, items, defined=False, vr="SQ"):
        """A sequence of the given items: with its length, or of undefined length closed
        by a sequence delimiter."""
        body = b"".join(items)
        if defined:
            return self.element(group, element, vr, body, pad=False)  # an odd item stays odd
        return self.element(group, element, vr, body + self.delimiter(SEQUENCE_END), UNDEFINED)

    def fragment(self, data):
        """One item of encapsulated pixel data, padded to even length with zero."""
        data = data + b"\0" if len(data) % 2 else data
        return self.item_header(len(data)) + data

    def encapsulated(self, fragments, offsets=b"", delimited=True, vr="OB", defined=False, tag=(0x7FE0, 0x0010)):
        """Encapsulated pixel data: the offset table item (`offsets`, empty by default),
        then one item per fragment. Of undefined length unless `defined`; `delimited`
        False leaves out the closing sequence delimiter."""
        body = b"".join(self.fragment(f) for f in [offsets] + list(fragments))
        if defined:
            return self.element(tag[0], tag[1], vr, body)
        tail = self.delimiter(SEQUENCE_END) if delimited else b""
        return self.element(tag[0], tag[1], vr, body + tail, UNDEFINED)


EXPLICIT_LITTLE = Writer(explicit=True, little=True)
IMPLICIT_LITTLE = Writer(explicit=False, little=True)
EXPLICIT_BIG = Writer(explicit=True, little=False)

# Explicit VR little endian, the form of the meta group and of most files written here.
tag = EXPLICIT_LITTLE.tag
pack = EXPLICIT_LITTLE.pack
header = EXPLICIT_LITTLE.header
element = EXPLICIT_LITTLE.element
number = EXPLICIT_LITTLE.number
us = EXPLICIT_LITTLE.us
ss = EXPLICIT_LITTLE.ss
item_header = EXPLICIT_LITTLE.item_header
delimiter = EXPLICIT_LITTLE.delimiter
item = EXPLICIT_LITTLE.item
sequence = EXPLICIT_LITTLE.sequence
fragment = EXPLICIT_LITTLE.fragment
encapsulated = EXPLICIT_LITTLE.encapsulated


def meta_group(*elements):
    """Group 0002 elements (explicit VR little endian) behind their group length."""
    body = b"".join(elements)
    return element(0x0002, 0x0000, "UL", pack("UL", len(body))) + body


def file_header(transfer_syntax, sop_class, sop_instance, implementation_class=None, implementation_version=None,
           preamble=PREAMBLE):
    """Preamble, "DICM" and the meta group: version, SOP class and instance, transfer
    syntax and, where given, implementation class UID and version name."""
    elements = [
        element(0x0002, 0x0001, "OB", b"\0\1"),
        element(0x0002, 0x0002, "UI", uid(sop_class)),
        element(0x0002, 0x0003, "UI", uid(sop_instance)),
        element(0x0002, 0x0010, "UI", uid(transfer_syntax)),
    ]
    if implementation_class is not None:
        elements.append(element(0x0002, 0x0012, "UI", uid(implementation_class)))
    if implementation_version is not None:
        elements.append(element(0x0002, 0x0013, "SH", text(implementation_version)))
    return preamble + b"DICM" + meta_group(*elements)
