#!/usr/bin/env python3
"""Writes the hand-made corpus files that reach the reader's deeper paths, and the
hand-made inputs that once broke a load.

Each seed is small (under 4 KB) and loads cleanly; together they walk the nesting of
sequences and items in every length form, encapsulated pixel data with and without
its delimiters, the retry with the other VR form, a transfer syntax met inside a file
without meta information, palette tables, ultrasound regions and ISO 2022 text. The
load fuzzer starts from them, and the corpus test loads them all, the inputs that once
broke a load included.

    python3 fuzz/make_seeds.py [OUTPUT_DIR]     # default: tests/corpus

The output is byte-identical from run to run.
"""
import os
import struct
import sys

UNDEFINED = 0xFFFFFFFF
LONG_FORM_VRS = {"OB", "OW", "OF", "SQ", "UN", "UT"}

EXPLICIT_LE = "1.2.840.10008.1.2.1"
IMPLICIT_LE = "1.2.840.10008.1.2"
EXPLICIT_BE = "1.2.840.10008.1.2.2"
JPEG_BASELINE = "1.2.840.10008.1.2.4.50"
RLE = "1.2.840.10008.1.2.5"
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
INSTANCE_UID = "2.25.90705138664421609900"


def even(value, pad):
    return value + pad if len(value) % 2 else value


def text(value, pad=b" "):
    return even(value.encode("latin-1") if isinstance(value, str) else value, pad)


def uid(value):
    return text(value, b"\0")


class Writer:
    """Elements in one VR form and byte order; the caller joins the pieces."""

    def __init__(self, explicit=True, little=True):
        self.explicit = explicit
        self.order = "<" if little else ">"

    def u16(self, value):
        return struct.pack(self.order + "H", value)

    def u32(self, value):
        return struct.pack(self.order + "I", value)

    def tag(self, group, element):
        return self.u16(group) + self.u16(element)

    def element(self, group, element, vr, value, length=None):
        length = len(value) if length is None else length
        head = self.tag(group, element)
        if not self.explicit:
            return head + struct.pack("<I", length) + value  # implicit lengths are little endian
        if vr in LONG_FORM_VRS:
            return head + vr.encode() + b"\0\0" + self.u32(length) + value
        return head + vr.encode() + self.u16(length) + value

    def us(self, group, element, *values):
        return self.element(group, element, "US", b"".join(self.u16(v) for v in values))

    def sequence(self, group, element, items, defined=False, vr="SQ"):
        body = b"".join(items)
        if defined:
            return self.element(group, element, vr, body)
        return self.element(group, element, vr, body + self.delimiter(0xE0DD), UNDEFINED)

    def item(self, *elements, defined=False):
        body = b"".join(elements)
        if defined:
            return self.tag(0xFFFE, 0xE000) + self.u32(len(body)) + body
        return self.tag(0xFFFE, 0xE000) + self.u32(UNDEFINED) + body + self.delimiter(0xE00D)

    def delimiter(self, element):
        return self.tag(0xFFFE, element) + self.u32(0)

    def encapsulated(self, fragments, offsets=b"", delimited=True, vr="OB", defined=False):
        items = [offsets] + fragments
        body = b"".join(self.tag(0xFFFE, 0xE000) + self.u32(len(f)) + f for f in items)
        if defined:
            return self.element(0x7FE0, 0x0010, vr, body)
        tail = self.delimiter(0xE0DD) if delimited else b""
        return self.element(0x7FE0, 0x0010, vr, body + tail, UNDEFINED)


def part10(transfer_syntax, sop_class=SECONDARY_CAPTURE):
    meta = Writer(explicit=True, little=True)
    body = (
        meta.element(0x0002, 0x0001, "OB", b"\0\1")
        + meta.element(0x0002, 0x0002, "UI", uid(sop_class))
        + meta.element(0x0002, 0x0003, "UI", uid(INSTANCE_UID))
        + meta.element(0x0002, 0x0010, "UI", uid(transfer_syntax))
    )
    group_length = meta.element(0x0002, 0x0000, "UL", struct.pack("<I", len(body)))
    return b"\0" * 128 + b"DICM" + group_length + body


def patient(w, name="DOE^JANE", character_set=None, group9=b""):
    """Groups 0008 and 0010, with `group9` (private elements) in between."""
    head = w.element(0x0008, 0x0005, "CS", text(character_set)) if character_set else b""
    return (
        head
        + w.element(0x0008, 0x0016, "UI", uid(SECONDARY_CAPTURE))
        + w.element(0x0008, 0x0018, "UI", uid(INSTANCE_UID))
        + w.element(0x0008, 0x0060, "CS", text("OT"))
        + group9
        + w.element(0x0010, 0x0010, "PN", text(name))
        + w.element(0x0010, 0x0020, "LO", text("PAT0001"))
    )


def monochrome(w, rows=4, columns=4, bits=8, frames=None):
    out = w.us(0x0028, 0x0002, 1) + w.element(0x0028, 0x0004, "CS", text("MONOCHROME2"))
    if frames is not None:
        out += w.element(0x0028, 0x0008, "IS", text(str(frames)))
    return (
        out
        + w.us(0x0028, 0x0010, rows)
        + w.us(0x0028, 0x0011, columns)
        + w.us(0x0028, 0x0100, bits)
        + w.us(0x0028, 0x0101, bits)
        + w.us(0x0028, 0x0102, bits - 1)
        + w.us(0x0028, 0x0103, 0)
    )


def ramp(count):
    return bytes(i & 0xFF for i in range(count))


def nested_sequences_mixed_lengths():
    """Sequences and items of defined and undefined length inside each other, four deep,
    with an empty sequence, an empty item, an item whose odd text is padded when its size
    is summed, and a top-level sequence holding only a delimiter."""
    w = Writer()
    empty_undefined = w.sequence(0x0040, 0xA168, [])
    odd_item = w.item(w.element(0x0008, 0x0100, "SH", b"ODD"), defined=True)  # 3-byte value, item length 11
    deepest = w.sequence(0x0008, 0x1199, [odd_item, w.item(defined=True)], defined=True)
    level4 = w.item(w.element(0x0008, 0x1150, "UI", uid(SECONDARY_CAPTURE)), deepest)
    level3 = w.sequence(0x0008, 0x1140, [level4], defined=False)
    level2 = w.item(level3, empty_undefined, defined=True)
    level1 = w.sequence(0x0008, 0x1115, [level2, w.item(empty_undefined)], defined=True)
    lone_delimiter = w.element(0x0040, 0xA730, "SQ", w.delimiter(0xE0DD))  # defined length 8
    return (
        part10(EXPLICIT_LE)
        + w.element(0x0008, 0x0016, "UI", uid(SECONDARY_CAPTURE))
        + w.element(0x0008, 0x0018, "UI", uid(INSTANCE_UID))
        + w.element(0x0008, 0x0060, "CS", text("OT"))
        + level1
        + w.element(0x0010, 0x0010, "PN", text("DOE^JANE"))
        + monochrome(w)
        + lone_delimiter
        + w.element(0x7FE0, 0x0010, "OB", ramp(16))
    )


def implicit_private_undefined_length():
    """No meta information, implicit VR: a private element of undefined length is read as
    a sequence whose items hold implicit elements, one of them nested again."""
    w = Writer(explicit=False)
    inner = w.sequence(0x0009, 0x1020, [w.item(w.element(0x0009, 0x1021, "", b"DEEP"))])
    private = w.sequence(0x0009, 0x1010, [w.item(w.element(0x0009, 0x0010, "", text("VELKA")), inner), w.item()])
    return (
        patient(w, character_set="ISO_IR 100", group9=w.element(0x0009, 0x0010, "", text("VELKA")) + private)
        + monochrome(w)
        + w.element(0x7FE0, 0x0010, "", ramp(16))
    )


def un_undefined_length_explicit():
    """An explicit VR UN element of undefined length: its items are read as explicit VR."""
    w = Writer()
    un = w.sequence(
        0x0011, 0x1010, [w.item(w.element(0x0011, 0x1011, "LO", text("UNKNOWN")), w.us(0x0011, 0x1012, 7))], vr="UN"
    )
    return (
        part10(EXPLICIT_LE)
        + patient(w)
        + w.element(0x0011, 0x0010, "LO", text("VELKA"))
        + un
        + monochrome(w)
        + w.element(0x7FE0, 0x0010, "OB", ramp(16))
    )


def raw_items_and_pixel_data_in_items():
    """Inside an item of defined length an OB of undefined length holds raw items, and a
    (7FE0,0010) of undefined length holds an offset table and fragments."""
    w = Writer()
    raw = w.element(0x0009, 0x1002, "OB", b"", UNDEFINED) + (
        w.tag(0xFFFE, 0xE000) + w.u32(4) + b"\1\2\3\4" + w.tag(0xFFFE, 0xE000) + w.u32(0) + w.delimiter(0xE0DD)
    )
    icon = w.item(
        w.element(0x0009, 0x0010, "LO", text("VELKA")),
        raw,
        monochrome(w, rows=2, columns=2),
        w.encapsulated([b"\xff\xd8\xff\xd9"], offsets=b"\0\0\0\0"),
        defined=True,
    )
    return (
        part10(EXPLICIT_LE)
        + patient(w)
        + w.sequence(0x0088, 0x0200, [icon], defined=True)
        + monochrome(w)
        + w.element(0x7FE0, 0x0010, "OB", ramp(16))
    )


def encapsulated_defined_length():
    """Compressed pixel data whose element states a defined length: the fragments are
    counted by their summed item sizes."""
    w = Writer()
    return (
        part10(JPEG_BASELINE)
        + patient(w)
        + monochrome(w, frames=2)
        + w.encapsulated(
            [b"\xff\xd8\x00\x01\xff\xd9", b"\xff\xd8\x00\x02\xff\xd9"], offsets=b"\0\0\0\0\x0e\0\0\0", defined=True
        )
    )


def encapsulated_in_item_ends_file():
    """A sequence of defined length whose item of undefined length ends with RLE pixel
    data that runs to the end of the file: neither the fragments' delimiter nor the
    item's is there. The sequence states the bytes present; the item, measured with its
    delimiters, reaches that length and closes the sequence."""
    w = Writer()
    header = struct.pack("<16I", 1, 64, *([0] * 14))
    segment = bytes([0xF1, 0x2A])  # 16 bytes of 0x2A
    pixels = w.encapsulated([header + segment], delimited=False)
    item = w.tag(0xFFFE, 0xE000) + w.u32(UNDEFINED) + monochrome(w) + pixels
    return (
        part10(RLE)
        + patient(w)
        + monochrome(w)
        + w.element(0x0088, 0x0200, "SQ", b"", len(item))
        + item
    )


def retry_explicit_data_under_implicit_syntax():
    """The meta information says implicit VR, the data set is explicit: the first parse
    fails and the retry with the other form records the syntax that worked."""
    w = Writer()
    return (
        part10(IMPLICIT_LE)
        + patient(w)
        + w.sequence(0x0008, 0x1140, [w.item(w.element(0x0008, 0x1150, "UI", uid(SECONDARY_CAPTURE)))])
        + monochrome(w)
        + w.element(0x7FE0, 0x0010, "OB", ramp(16))
    )


def no_preamble_syntax_switch_to_big_endian():
    """No preamble: the group 0002 elements are read like the rest until (0002,0010) turns
    the data set into explicit VR big endian, with swapped numbers and OW pixel words."""
    w = Writer(explicit=False)
    big = Writer(explicit=True, little=False)
    return (
        w.element(0x0002, 0x0002, "", uid(SECONDARY_CAPTURE))
        + w.element(0x0002, 0x0010, "", uid(EXPLICIT_BE))
        + patient(big)
        + big.element(0x0018, 0x1063, "FD", struct.pack(">d", 33.5))
        + big.element(0x0020, 0x0013, "SL", struct.pack(">i", -7))
        + monochrome(big, bits=16)
        + big.element(0x0028, 0x1050, "DS", text("128"))
        + big.element(0x0028, 0x1051, "DS", text("256"))
        + big.element(0x7FE0, 0x0010, "OW", struct.pack(">16H", *range(0, 1600, 100)))
    )


def palette_and_ultrasound_regions():
    """Implicit VR ultrasound palette image: three 16-bit tables with their descriptors,
    a pixel aspect ratio that stretches the regions, and a region with break point and
    pixel value tables."""
    w = Writer(explicit=False)
    region = w.item(
        w.element(0x0018, 0x6012, "", struct.pack("<H", 1)),
        w.element(0x0018, 0x6014, "", struct.pack("<H", 1)),
        w.element(0x0018, 0x6018, "", struct.pack("<I", 2)),
        w.element(0x0018, 0x601A, "", struct.pack("<I", 3)),
        w.element(0x0018, 0x601C, "", struct.pack("<I", 60)),
        w.element(0x0018, 0x601E, "", struct.pack("<I", 40)),
        w.element(0x0018, 0x6024, "", struct.pack("<H", 3)),
        w.element(0x0018, 0x6026, "", struct.pack("<H", 3)),
        w.element(0x0018, 0x602C, "", struct.pack("<d", 0.05)),
        w.element(0x0018, 0x602E, "", struct.pack("<d", 0.05)),
        w.element(0x0018, 0x6050, "", struct.pack("<I", 2)),
        w.element(0x0018, 0x6052, "", struct.pack("<2i", 0, 255)),
        w.element(0x0018, 0x6054, "", struct.pack("<2d", 0.0, 1.5)),
        w.element(0x0018, 0x6056, "", struct.pack("<I", 2)),
        w.element(0x0018, 0x6058, "", struct.pack("<2i", 10, 20)),
        w.element(0x0018, 0x605A, "", struct.pack("<2f", 0.5, 0.25)),
    )
    entries = 16
    table = struct.pack("<16H", *[i * 4369 for i in range(entries)])
    descriptor = struct.pack("<3H", entries, 0, 16)
    return (
        part10(IMPLICIT_LE)
        + w.element(0x0008, 0x0016, "", uid(SECONDARY_CAPTURE))
        + w.element(0x0008, 0x0018, "", uid(INSTANCE_UID))
        + w.element(0x0008, 0x0060, "", text("US"))
        + w.element(0x0010, 0x0010, "", text("DOE^JOHN"))
        + w.element(0x0018, 0x6011, "", b"", UNDEFINED)
        + region
        + w.delimiter(0xE0DD)
        + w.element(0x0028, 0x0002, "", struct.pack("<H", 1))
        + w.element(0x0028, 0x0004, "", text("PALETTE COLOR"))
        + w.element(0x0028, 0x0010, "", struct.pack("<H", 4))
        + w.element(0x0028, 0x0011, "", struct.pack("<H", 4))
        + w.element(0x0028, 0x0030, "", text("0.5\\0.25"))
        + w.element(0x0028, 0x0034, "", text("4\\3"))
        + w.element(0x0028, 0x0100, "", struct.pack("<H", 8))
        + w.element(0x0028, 0x0101, "", struct.pack("<H", 8))
        + w.element(0x0028, 0x0102, "", struct.pack("<H", 7))
        + w.element(0x0028, 0x0103, "", struct.pack("<H", 0))
        + w.element(0x0028, 0x1101, "", descriptor)
        + w.element(0x0028, 0x1102, "", descriptor)
        + w.element(0x0028, 0x1103, "", descriptor)
        + w.element(0x0028, 0x1201, "", table)
        + w.element(0x0028, 0x1202, "", table)
        + w.element(0x0028, 0x1203, "", table)
        + w.element(0x7FE0, 0x0010, "", ramp(16))
    )


def iso2022_escapes_and_name_groups():
    """Korean person names with designation escapes in three component groups, and an
    item with its own Japanese character set."""
    w = Writer()
    korean = b"Hong^Gildong=\x1b$)C\xfb\xf3^\x1b$)C\xd1\xce\xd4\xd7=\x1b$)C\xc8\xab^\x1b$)C\xb1\xe6\xb5\xbf"
    japanese = b"Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B"
    item = w.item(
        w.element(0x0008, 0x0005, "CS", text("\\ISO 2022 IR 87")),
        w.element(0x0040, 0xA123, "PN", text(japanese)),
    )
    return (
        part10(EXPLICIT_LE)
        + w.element(0x0008, 0x0005, "CS", text("\\ISO 2022 IR 149"))
        + w.element(0x0008, 0x0016, "UI", uid(SECONDARY_CAPTURE))
        + w.element(0x0008, 0x0018, "UI", uid(INSTANCE_UID))
        + w.element(0x0008, 0x0060, "CS", text("OT"))
        + w.element(0x0008, 0x1030, "LO", text(b"\x1b$)C\xb0\xa1\xb3\xaa"))
        + w.element(0x0010, 0x0010, "PN", text(korean))
        + w.element(0x0010, 0x0020, "LO", text("PAT0001"))
        + monochrome(w)
        + w.sequence(0x0040, 0xA730, [item])
        + w.element(0x7FE0, 0x0010, "OB", ramp(16))
    )


def native_frame_size_past_64_bits():
    """Rows and columns stated as UL (536838145 x 536903681 = 2^58 + 1), 8 bits, 8 samples:
    the frame size product is 2^64 + 64 and once wrapped to a frame of 8 bytes."""
    w = Writer()
    return (
        part10(EXPLICIT_LE)
        + patient(w)
        + w.us(0x0028, 0x0002, 8)
        + w.element(0x0028, 0x0010, "UL", w.u32(536838145))
        + w.element(0x0028, 0x0011, "UL", w.u32(536903681))
        + w.us(0x0028, 0x0100, 8)
        + w.element(0x7FE0, 0x0010, "OB", b"\1" * 8)
    )


SEEDS = {
    "nested_sequences_mixed_lengths.dcm": nested_sequences_mixed_lengths,
    "implicit_private_undefined_length.dcm": implicit_private_undefined_length,
    "un_undefined_length_explicit.dcm": un_undefined_length_explicit,
    "raw_items_and_pixel_data_in_items.dcm": raw_items_and_pixel_data_in_items,
    "encapsulated_defined_length.dcm": encapsulated_defined_length,
    "encapsulated_in_item_ends_file.dcm": encapsulated_in_item_ends_file,
    "retry_explicit_data_under_implicit_syntax.dcm": retry_explicit_data_under_implicit_syntax,
    "no_preamble_syntax_switch_to_big_endian.dcm": no_preamble_syntax_switch_to_big_endian,
    "palette_and_ultrasound_regions.dcm": palette_and_ultrasound_regions,
    "iso2022_escapes_and_name_groups.dcm": iso2022_escapes_and_name_groups,
    # Inputs that once broke a load.
    "native_frame_size_past_64_bits.dcm": native_frame_size_past_64_bits,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, make in SEEDS.items():
        data = make()
        assert len(data) < 4096, name
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
