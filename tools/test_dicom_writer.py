#!/usr/bin/env python3
"""Checks tools/dicom_writer.py against byte layouts written out by hand.

    python3 tools/test_dicom_writer.py
"""
import os
import re
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dicom_writer as dw  # noqa: E402


class VrTable(unittest.TestCase):
    def test_every_entry_of_the_file_is_read(self):
        with open(dw.VR_FACTS_PATH, encoding="ascii") as f:
            entries = re.findall(r"^VELKA_VR\((\w\w), (Short|Long),", f.read(), re.M)
        self.assertGreater(len(entries), 30)
        self.assertEqual({code: kind == "Long" for code, kind in entries},
                         {code: vr.long for code, vr in dw.VRS.items()})

    def test_a_malformed_table_stops(self):
        for text in ("VELKA_VR(OB, Long, 0x00, 0, Binary)\nVELKA_VR(OF, Lengthy, 0x00, 4, Binary)\n",
                     "// no entries at all\n",
                     "VELKA_VR(OB, Long, 0x00, 0, Binary)\nVELKA_VR(OB, Long, 0x00, 0, Binary)\n"):
            with tempfile.NamedTemporaryFile("w", suffix=".inc", delete=False) as f:
                f.write(text)
            try:
                with self.assertRaises(ValueError):
                    dw.read_vr_facts(f.name)
            finally:
                os.unlink(f.name)
        with self.assertRaises(ValueError):
            dw.read_vr_facts(os.path.join(tempfile.gettempdir(), "no-such-dir", "VrFacts.inc"))


class Elements(unittest.TestCase):
    def test_long_length_vrs_get_a_12_byte_header(self):
        # (0028,1201) OF, 4 bytes: tag, "OF", reserved 0000, 32-bit length.
        self.assertEqual(dw.element(0x0028, 0x1201, "OF", b"\1\2\3\4"),
                         bytes.fromhex("2800 0112 4f46 0000 04000000 01020304"))
        for vr in ("OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"):
            self.assertEqual(len(dw.header(0x0009, 0x1000, vr, 2)), 12, vr)
        for vr in ("AE", "CS", "DS", "LO", "PN", "SH", "UI", "UL", "US", "FD", "AT"):
            self.assertEqual(len(dw.header(0x0009, 0x1000, vr, 2)), 8, vr)
        with self.assertRaises(ValueError):
            dw.header(0x0009, 0x1000, "LO", 0x10000)  # does not fit a 16-bit length
        with self.assertRaises(KeyError):
            dw.header(0x0009, 0x1000, "XX", 2)

    def test_padding_follows_the_vr(self):
        self.assertEqual(dw.element(0x0008, 0x0018, "UI", "1.2.3"), bytes.fromhex("0800 1800 5549 0600") + b"1.2.3\0")
        self.assertEqual(dw.element(0x0008, 0x0060, "CS", "CT1"), bytes.fromhex("0800 6000 4353 0400") + b"CT1 ")
        self.assertEqual(dw.element(0x0040, 0xA160, "UT", "abc")[-4:], b"abc ")
        self.assertEqual(dw.element(0x7FE0, 0x0010, "OB", b"\xff")[-6:], bytes.fromhex("02000000 ff00"))
        self.assertEqual(dw.element(0x0008, 0x0100, "SH", b"ODD", pad=False), bytes.fromhex("0800 0001 5348 0300") + b"ODD")

    def test_big_endian_swaps_tags_lengths_and_numbers(self):
        big = dw.Writer(explicit=True, little=False)
        self.assertEqual(big.us(0x0028, 0x0010, 0x0102), bytes.fromhex("0028 0010 5553 0002 0102"))
        self.assertEqual(big.number(0x0018, 0x1063, "FD", 1.0), bytes.fromhex("0018 1063 4644 0008 3ff0000000000000"))
        self.assertEqual(big.element(0x7FE0, 0x0010, "OW", b"ab"), bytes.fromhex("7fe0 0010 4f57 0000 00000002") + b"ab")
        self.assertEqual(dw.us(0x0028, 0x0010, 0x0102), bytes.fromhex("2800 1000 5553 0200 0201"))
        self.assertEqual(big.item(defined=True) + big.delimiter(dw.SEQUENCE_END),
                         bytes.fromhex("fffe e000 00000000 fffe e0dd 00000000"))

    def test_implicit_vr_has_no_code_and_a_32_bit_length(self):
        implicit = dw.Writer(explicit=False)
        self.assertEqual(implicit.us(0x0028, 0x0010, 7), bytes.fromhex("2800 1000 02000000 0700"))
        self.assertEqual(implicit.element(0x0008, 0x0060, "CS", "OT"), bytes.fromhex("0800 6000 02000000") + b"OT")
        with self.assertRaises(ValueError):
            dw.Writer(explicit=False, little=False)


class Structures(unittest.TestCase):
    def test_sequences_items_and_delimiters(self):
        inner = dw.us(0x0028, 0x0010, 1)  # 10 bytes
        self.assertEqual(
            dw.sequence(0x0008, 0x1140, [dw.item(inner)]),
            bytes.fromhex("0800 4011 5351 0000 ffffffff") + bytes.fromhex("feff 00e0 ffffffff") + inner
            + bytes.fromhex("feff 0de0 00000000") + bytes.fromhex("feff dde0 00000000"),
        )
        self.assertEqual(
            dw.sequence(0x0008, 0x1140, [dw.item(inner, defined=True)], defined=True),
            bytes.fromhex("0800 4011 5351 0000 12000000") + bytes.fromhex("feff 00e0 0a000000") + inner,
        )
        odd = dw.element(0x0008, 0x0100, "SH", b"ODD", pad=False)  # an item of 11 bytes: the lengths stay odd
        self.assertEqual(
            dw.sequence(0x0008, 0x1199, [dw.item(odd, defined=True)], defined=True),
            bytes.fromhex("0800 9911 5351 0000 13000000") + bytes.fromhex("feff 00e0 0b000000") + odd,
        )

    def test_encapsulated_pixel_data(self):
        self.assertEqual(
            dw.encapsulated([b"\xff\xd8\xd9"], offsets=b"\0\0\0\0"),
            bytes.fromhex("e07f 1000 4f42 0000 ffffffff")
            + bytes.fromhex("feff 00e0 04000000 00000000")
            + bytes.fromhex("feff 00e0 04000000 ffd8d900")  # the odd fragment evened with zero
            + bytes.fromhex("feff dde0 00000000"),
        )

    def test_meta_group_length_counts_the_bytes_that_follow(self):
        data = dw.file_header(dw.EXPLICIT_LE, "1.2.840.10008.5.1.4.1.1.7", "2.25.123", "2.25.9", "VELKA_TST")
        dataset = dw.element(0x0008, 0x0060, "CS", "OT")
        data += dataset
        self.assertEqual(data[:132], b"\0" * 128 + b"DICM")
        self.assertEqual(data[132:140], bytes.fromhex("0200 0000 554c 0400"))
        (length,) = struct.unpack_from("<I", data, 140)
        end = 144 + length
        self.assertEqual(data[end:], dataset)
        at, found = 144, []
        while at < end:  # walk the group: every element is of group 0002 and ends on `end`
            group, element, vr = struct.unpack_from("<HH2s", data, at)
            self.assertEqual(group, 0x0002)
            if vr == b"OB":
                size, at = struct.unpack_from("<I", data, at + 8)[0], at + 12
            else:
                size, at = struct.unpack_from("<H", data, at + 6)[0], at + 8
            found.append((element, data[at:at + size]))
            at += size
        self.assertEqual(at, end)
        self.assertEqual(found, [(0x0001, b"\0\1"), (0x0002, b"1.2.840.10008.5.1.4.1.1.7\0"), (0x0003, b"2.25.123"),
                                 (0x0010, b"1.2.840.10008.1.2.1\0"), (0x0012, b"2.25.9"), (0x0013, b"VELKA_TST ")])


if __name__ == "__main__":
    unittest.main()
