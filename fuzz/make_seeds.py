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
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import dicom_writer as dw  # noqa: E402
from dicom_writer import UNDEFINED, Writer, text, uid  # noqa: E402

IMPLICIT_LE = dw.IMPLICIT_LE
EXPLICIT_LE = dw.EXPLICIT_LE
EXPLICIT_BE = dw.EXPLICIT_BE
JPEG_BASELINE = "1.2.840.10008.1.2.4.50"
RLE = "1.2.840.10008.1.2.5"
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
INSTANCE_UID = "2.25.90705138664421609900"


def file_header(transfer_syntax, sop_class=SECONDARY_CAPTURE):
    return dw.file_header(transfer_syntax, sop_class, INSTANCE_UID)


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
    odd_item = w.item(w.element(0x0008, 0x0100, "SH", b"ODD", pad=False), defined=True)  # 3-byte value, item length 11
    deepest = w.sequence(0x0008, 0x1199, [odd_item, w.item(defined=True)], defined=True)
    level4 = w.item(w.element(0x0008, 0x1150, "UI", uid(SECONDARY_CAPTURE)), deepest)
    level3 = w.sequence(0x0008, 0x1140, [level4], defined=False)
    level2 = w.item(level3, empty_undefined, defined=True)
    level1 = w.sequence(0x0008, 0x1115, [level2, w.item(empty_undefined)], defined=True)
    lone_delimiter = w.element(0x0040, 0xA730, "SQ", w.delimiter(dw.SEQUENCE_END))  # defined length 8
    return (
        file_header(EXPLICIT_LE)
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
    """An explicit VR UN element of undefined length whose items a writer put in explicit VR,
    the data set's own encoding, where implicit VR is due: read once more that way."""
    w = Writer()
    un = w.sequence(
        0x0011, 0x1010, [w.item(w.element(0x0011, 0x1011, "LO", text("UNKNOWN")), w.us(0x0011, 0x1012, 7))], vr="UN"
    )
    return (
        file_header(EXPLICIT_LE)
        + patient(w)
        + w.element(0x0011, 0x0010, "LO", text("VELKA"))
        + un
        + monochrome(w)
        + w.element(0x7FE0, 0x0010, "OB", ramp(16))
    )


def un_undefined_length_implicit_items():
    """A UN of undefined length in an explicit VR data set, holding what the standard says it
    holds: items in implicit VR little endian, one with a nested sequence."""
    w, implicit = Writer(), Writer(explicit=False)
    nested = implicit.sequence(0x0011, 0x1013, [implicit.item(implicit.element(0x0011, 0x1014, "", text("NESTED")))])
    item = implicit.item(implicit.element(0x0011, 0x1011, "", text("UNKNOWN")), implicit.us(0x0011, 0x1012, 7), nested)
    return (
        file_header(EXPLICIT_LE)
        + patient(w)
        + w.element(0x0011, 0x0010, "LO", text("VELKA"))
        + w.header(0x0011, 0x1010, "UN", UNDEFINED)
        + item
        + w.delimiter(0xE0DD)
        + monochrome(w)
        + w.element(0x7FE0, 0x0010, "OB", ramp(16))
    )


def deflated_explicit_little_endian():
    """Deflated Explicit VR Little Endian: the data set after the meta group in raw deflate."""
    w = Writer()
    data_set = patient(w) + monochrome(w) + w.element(0x7FE0, 0x0010, "OB", ramp(16))
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    return file_header("1.2.840.10008.1.2.1.99") + deflater.compress(data_set) + deflater.flush()


def raw_items_and_pixel_data_in_items():
    """Inside an item of defined length an OB of undefined length holds raw items, and a
    (7FE0,0010) of undefined length holds an offset table and fragments."""
    w = Writer()
    raw = (
        w.header(0x0009, 0x1002, "OB", UNDEFINED)
        + w.item(b"\1\2\3\4", defined=True)
        + w.item(defined=True)
        + w.delimiter(dw.SEQUENCE_END)
    )
    icon = w.item(
        w.element(0x0009, 0x0010, "LO", text("VELKA")),
        raw,
        monochrome(w, rows=2, columns=2),
        w.encapsulated([b"\xff\xd8\xff\xd9"], offsets=b"\0\0\0\0"),
        defined=True,
    )
    return (
        file_header(EXPLICIT_LE)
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
        file_header(JPEG_BASELINE)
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
    header = w.pack("UL", 1, 64, *([0] * 14))  # the RLE header: 16 little-endian 32-bit words
    segment = bytes([0xF1, 0x2A])  # 16 bytes of 0x2A
    pixels = w.encapsulated([header + segment], delimited=False)
    item = w.item_header(UNDEFINED) + monochrome(w) + pixels
    return (
        file_header(RLE)
        + patient(w)
        + monochrome(w)
        + w.header(0x0088, 0x0200, "SQ", len(item))
        + item
    )


def retry_explicit_data_under_implicit_syntax():
    """The meta information says implicit VR, the data set is explicit: the first parse
    fails and the retry with the other form records the syntax that worked."""
    w = Writer()
    return (
        file_header(IMPLICIT_LE)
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
        + big.number(0x0018, 0x1063, "FD", 33.5)
        + big.number(0x0020, 0x0013, "SL", -7)
        + monochrome(big, bits=16)
        + big.element(0x0028, 0x1050, "DS", text("128"))
        + big.element(0x0028, 0x1051, "DS", text("256"))
        + big.number(0x7FE0, 0x0010, "OW", *range(0, 1600, 100))
    )


def palette_and_ultrasound_regions():
    """Implicit VR ultrasound palette image: three 16-bit tables with their descriptors,
    a pixel aspect ratio that stretches the regions, and a region with break point and
    pixel value tables."""
    w = Writer(explicit=False)
    region = w.item(
        w.number(0x0018, 0x6012, "US", 1),
        w.number(0x0018, 0x6014, "US", 1),
        w.number(0x0018, 0x6018, "UL", 2),
        w.number(0x0018, 0x601A, "UL", 3),
        w.number(0x0018, 0x601C, "UL", 60),
        w.number(0x0018, 0x601E, "UL", 40),
        w.number(0x0018, 0x6024, "US", 3),
        w.number(0x0018, 0x6026, "US", 3),
        w.number(0x0018, 0x602C, "FD", 0.05),
        w.number(0x0018, 0x602E, "FD", 0.05),
        w.number(0x0018, 0x6050, "UL", 2),
        w.number(0x0018, 0x6052, "SL", 0, 255),
        w.number(0x0018, 0x6054, "FD", 0.0, 1.5),
        w.number(0x0018, 0x6056, "UL", 2),
        w.number(0x0018, 0x6058, "SL", 10, 20),
        w.number(0x0018, 0x605A, "FL", 0.5, 0.25),
    )
    entries = 16
    table = w.pack("US", *[i * 4369 for i in range(entries)])
    descriptor = w.pack("US", entries, 0, 16)
    return (
        file_header(IMPLICIT_LE)
        + w.element(0x0008, 0x0016, "", uid(SECONDARY_CAPTURE))
        + w.element(0x0008, 0x0018, "", uid(INSTANCE_UID))
        + w.element(0x0008, 0x0060, "", text("US"))
        + w.element(0x0010, 0x0010, "", text("DOE^JOHN"))
        + w.header(0x0018, 0x6011, "SQ", UNDEFINED)
        + region
        + w.delimiter(dw.SEQUENCE_END)
        + w.number(0x0028, 0x0002, "US", 1)
        + w.element(0x0028, 0x0004, "", text("PALETTE COLOR"))
        + w.number(0x0028, 0x0010, "US", 4)
        + w.number(0x0028, 0x0011, "US", 4)
        + w.element(0x0028, 0x0030, "", text("0.5\\0.25"))
        + w.element(0x0028, 0x0034, "", text("4\\3"))
        + w.number(0x0028, 0x0100, "US", 8)
        + w.number(0x0028, 0x0101, "US", 8)
        + w.number(0x0028, 0x0102, "US", 7)
        + w.number(0x0028, 0x0103, "US", 0)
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
        file_header(EXPLICIT_LE)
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
        file_header(EXPLICIT_LE)
        + patient(w)
        + w.us(0x0028, 0x0002, 8)
        + w.number(0x0028, 0x0010, "UL", 536838145)
        + w.number(0x0028, 0x0011, "UL", 536903681)
        + w.us(0x0028, 0x0100, 8)
        + w.element(0x7FE0, 0x0010, "OB", b"\1" * 8)
    )


SEEDS = {
    "nested_sequences_mixed_lengths.dcm": nested_sequences_mixed_lengths,
    "implicit_private_undefined_length.dcm": implicit_private_undefined_length,
    "un_undefined_length_explicit.dcm": un_undefined_length_explicit,
    "un_undefined_length_implicit_items.dcm": un_undefined_length_implicit_items,
    "deflated_explicit_little_endian.dcm": deflated_explicit_little_endian,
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
