#!/usr/bin/env python3
"""Writes a large, realistic DICOMDIR for benchmarks and stress tests.

Usage:
    python3 tools/generate_dicomdir.py OUT --images 100000
        [--images-per-series 50] [--series-per-study 4] [--studies-per-patient 2]
        [--file-set-id VELKA_BENCH]

The file holds a preamble, "DICM", the file meta information (explicit VR little endian)
and a data set in explicit VR little endian: File-set ID, the offsets of the first and
last root records, the consistency flag and a Directory Record Sequence of undefined
length. Its items (undefined length, each closed by an item delimiter) are PATIENT,
STUDY, SERIES and IMAGE records in depth-first order; patients, studies and series are
opened as the image count requires, so the last series, study or patient may be
partly filled. Every record offset is the byte position of the item tag counted from
the first byte of the file, 0 where there is no next or lower record.

Every tenth patient record (the 1st, 11th, 21st ...) carries Specific Character Set
ISO_IR 100 and a name with Latin-1 letters. The output depends only on the arguments:
no clock, no randomness. The referenced files do not exist; only the directory is
written. Only the standard library is used; 100,000 images take about a second.
"""

import argparse
import datetime
import sys

import dicom_writer as dw
from dicom_writer import element, uid

UID_ROOT = "2.25.31415926535897932384"  # followed by one digit for the kind, then an index
MEDIA_STORAGE_DIRECTORY = "1.2.840.10008.1.3.10"
EXPLICIT_LITTLE = "1.2.840.10008.1.2.1"
IMPLEMENTATION_CLASS_UID = UID_ROOT + "9000000001"
IMPLEMENTATION_VERSION = "VELKA_GEN_1"

# (modality, SOP class, study descriptions, series descriptions)
MODALITIES = (
    ("CT", "1.2.840.10008.5.1.4.1.1.2",
     ("CT CHEST WITHOUT CONTRAST", "CT ABDOMEN PELVIS WITH CONTRAST", "CT HEAD"),
     ("SCOUT", "AXIAL 5.0 SOFT TISSUE", "AXIAL 1.25 LUNG", "CORONAL 3.0", "SAGITTAL 3.0")),
    ("MR", "1.2.840.10008.5.1.4.1.1.4",
     ("MR BRAIN WITH AND WITHOUT CONTRAST", "MR KNEE LEFT", "MR LUMBAR SPINE"),
     ("LOCALIZER", "T1 SAG", "T2 AX", "FLAIR AX", "DWI", "T1 AX POST")),
    ("CR", "1.2.840.10008.5.1.4.1.1.1",
     ("XR CHEST 2 VIEWS", "XR HAND RIGHT"),
     ("PA", "LATERAL", "OBLIQUE")),
    ("US", "1.2.840.10008.5.1.4.1.1.6.1",
     ("US ABDOMEN COMPLETE", "US THYROID"),
     ("GRAYSCALE", "DOPPLER", "MEASUREMENTS")),
)

# Referenced transfer syntaxes, one per series in turn.
TRANSFER_SYNTAXES = (
    EXPLICIT_LITTLE,
    "1.2.840.10008.1.2.4.70",  # JPEG lossless, first-order prediction
    "1.2.840.10008.1.2.4.90",  # JPEG 2000 lossless
    "1.2.840.10008.1.2.5",     # RLE lossless
)

FAMILY_NAMES = ("SMITH", "JOHNSON", "WILLIAMS", "BROWN", "JONES", "GARCIA", "MILLER", "DAVIS",
                "RODRIGUEZ", "MARTINEZ", "HERNANDEZ", "LOPEZ", "WILSON", "ANDERSON", "THOMAS",
                "TAYLOR", "MOORE", "JACKSON", "MARTIN", "LEE", "NGUYEN", "WHITE")
GIVEN_NAMES = ("JAMES", "MARY", "ROBERT", "PATRICIA", "JOHN", "JENNIFER", "MICHAEL", "LINDA",
               "DAVID", "ELIZABETH", "WILLIAM", "BARBARA", "RICHARD", "SUSAN", "JOSEPH")
# Names with Latin-1 letters, for the patients that declare ISO_IR 100.
LATIN1_NAMES = ("M\u00fcller^Hans", "\u00c5str\u00f6m^Bj\u00f6rn", "Garc\u00eda^Jos\u00e9",
                "N\u00fa\u00f1ez^In\u00e9s", "Fran\u00e7ois^C\u00e9line", "S\u00f8rensen^S\u00f8ren",
                "Wei\u00df^J\u00fcrgen", "Gonz\u00e1lez^Mar\u00eda")


def make_uid(kind, index):
    return "%s%d%09d" % (UID_ROOT, kind, index)


def text(s, encoding="ascii"):
    """Text value padded with a trailing space to even length."""
    return dw.text(s, encoding)


def meta_information(sop_instance_uid):
    return dw.file_header(EXPLICIT_LITTLE, MEDIA_STORAGE_DIRECTORY, sop_instance_uid,
                     IMPLEMENTATION_CLASS_UID, IMPLEMENTATION_VERSION)


def ul(value):
    return dw.pack("UL", value)


ITEM_START = dw.item_header(dw.UNDEFINED)
ITEM_END = dw.delimiter(dw.ITEM_END)
SEQUENCE_END = dw.delimiter(dw.SEQUENCE_END)
IN_USE = dw.us(0x0004, 0x1410, 0xFFFF)
UL_HEADER_NEXT = dw.header(0x0004, 0x1400, "UL", 4)
UL_HEADER_LOWER = dw.header(0x0004, 0x1420, "UL", 4)

# Every record starts: item tag, (0004,1400), (0004,1410), (0004,1420), (0004,1430). The
# two offset values sit at fixed places from the item start.
NEXT_AT = len(ITEM_START) + len(UL_HEADER_NEXT)                      # value of (0004,1400)
LOWER_AT = NEXT_AT + 4 + len(IN_USE) + len(UL_HEADER_LOWER)          # value of (0004,1420)


def record_head(next_offset, lower_offset, record_type):
    return b"".join((
        ITEM_START,
        UL_HEADER_NEXT, ul(next_offset),
        IN_USE,
        UL_HEADER_LOWER, ul(lower_offset),
        element(0x0004, 0x1430, "CS", text(record_type)),
    ))


def patient_body(index):
    if index % 10 == 0:
        name = LATIN1_NAMES[(index // 10) % len(LATIN1_NAMES)]
        charset = element(0x0008, 0x0005, "CS", text("ISO_IR 100"))
    else:
        name = "%s^%s" % (FAMILY_NAMES[index % len(FAMILY_NAMES)],
                          GIVEN_NAMES[(index * 7 + index // len(FAMILY_NAMES)) % len(GIVEN_NAMES)])
        charset = b""
    birth = datetime.date(1930, 1, 1) + datetime.timedelta(days=(index * 7919) % 32000)
    return b"".join((
        charset,
        element(0x0010, 0x0010, "PN", text(name, "latin-1")),
        element(0x0010, 0x0020, "LO", text("PID%07d" % (index + 1))),
        element(0x0010, 0x0030, "DA", text(birth.strftime("%Y%m%d"))),
        element(0x0010, 0x0040, "CS", text("MF"[index % 2])),
    ))


def study_body(index, modality):
    date = datetime.date(2012, 1, 1) + datetime.timedelta(days=(index * 37) % 4000)
    seconds = 7 * 3600 + (index * 613) % (12 * 3600)
    descriptions = modality[2]
    return b"".join((
        element(0x0008, 0x0020, "DA", text(date.strftime("%Y%m%d"))),
        element(0x0008, 0x0030, "TM", text("%02d%02d%02d" % (seconds // 3600, seconds // 60 % 60,
                                                             seconds % 60))),
        element(0x0008, 0x0050, "SH", text("A%08d" % (index + 1))),
        element(0x0008, 0x1030, "LO", text(descriptions[index % len(descriptions)])),
        element(0x0020, 0x000D, "UI", uid(make_uid(1, index + 1))),
        element(0x0020, 0x0010, "SH", text(str(1000 + index))),
    ))


def series_body(index, number, modality):
    descriptions = modality[3]
    return b"".join((
        element(0x0008, 0x0060, "CS", text(modality[0])),
        element(0x0008, 0x103E, "LO", text(descriptions[(number - 1) % len(descriptions)])),
        element(0x0020, 0x000E, "UI", uid(make_uid(2, index + 1))),
        element(0x0020, 0x0011, "IS", text(str(number))),
    ))


class Writer:
    """Collects the records and the offsets to fill in once the positions are known."""

    def __init__(self, start):
        self.chunks = []
        self.position = start  # file position of the next byte to be written
        self.patches = []      # (file position of a UL value, value)

    def add(self, data):
        at = self.position
        self.chunks.append(data)
        self.position += len(data)
        return at


def generate(args):
    sop_instance_uid = make_uid(4, 0)
    meta = meta_information(sop_instance_uid)

    fileset_id = element(0x0004, 0x1130, "CS", text(args.file_set_id))
    first_root = dw.header(0x0004, 0x1200, "UL", 4)
    last_root = dw.header(0x0004, 0x1202, "UL", 4)
    first_root_at = len(meta) + len(fileset_id) + len(first_root)   # value of (0004,1200)
    last_root_at = first_root_at + 4 + len(last_root)               # value of (0004,1202)
    dataset_head = b"".join((
        fileset_id,
        first_root, ul(0),
        last_root, ul(0),
        dw.us(0x0004, 0x1212, 0),
        dw.header(0x0004, 0x1220, "SQ", dw.UNDEFINED),
    ))

    out = Writer(len(meta) + len(dataset_head))
    image_head_tail = IN_USE + UL_HEADER_LOWER + b"\0\0\0\0" + element(
        0x0004, 0x1430, "CS", text("IMAGE"))
    ts_elements = [element(0x0004, 0x1512, "UI", uid(ts)) for ts in TRANSFER_SYNTAXES]
    class_elements = [element(0x0004, 0x1510, "UI", uid(m[1])) for m in MODALITIES]

    images_left = args.images
    patient = study = series = image = 0
    previous_patient = None
    root_first = root_last = 0
    while images_left > 0:
        # PATIENT
        at = out.add(record_head(0, 0, "PATIENT") + patient_body(patient) + ITEM_END)
        out.patches.append((at + LOWER_AT, out.position))
        if previous_patient is None:
            root_first = at
        else:
            out.patches.append((previous_patient + NEXT_AT, at))
        previous_patient = root_last = at
        series_in_patient = 0

        previous_study = None
        for _ in range(args.studies_per_patient):
            if images_left <= 0:
                break
            modality = MODALITIES[study % len(MODALITIES)]
            class_element = class_elements[study % len(MODALITIES)]
            at = out.add(record_head(0, 0, "STUDY") + study_body(study, modality) + ITEM_END)
            out.patches.append((at + LOWER_AT, out.position))
            if previous_study is not None:
                out.patches.append((previous_study + NEXT_AT, at))
            previous_study = at
            study += 1

            previous_series = None
            for number in range(1, args.series_per_study + 1):
                if images_left <= 0:
                    break
                at = out.add(record_head(0, 0, "SERIES")
                             + series_body(series, number, modality) + ITEM_END)
                out.patches.append((at + LOWER_AT, out.position))
                if previous_series is not None:
                    out.patches.append((previous_series + NEXT_AT, at))
                previous_series = at
                ts_element = ts_elements[series % len(ts_elements)]
                series += 1
                series_in_patient += 1

                count = min(args.images_per_series, images_left)
                images_left -= count
                folder = "DICOM\\P%04d\\S%04d\\" % (patient + 1, series_in_patient)
                for number_in_series in range(1, count + 1):
                    image += 1
                    body = b"".join((
                        element(0x0004, 0x1500, "CS",
                                text("%sIM%06d" % (folder, number_in_series))),
                        class_element,
                        element(0x0004, 0x1511, "UI", uid(make_uid(3, image))),
                        ts_element,
                        element(0x0020, 0x0013, "IS", text(str(number_in_series))),
                        ITEM_END,
                    ))
                    size = NEXT_AT + 4 + len(image_head_tail) + len(body)
                    next_offset = out.position + size if number_in_series < count else 0
                    out.add(ITEM_START + UL_HEADER_NEXT + ul(next_offset)
                            + image_head_tail + body)
        patient += 1

    data = bytearray(meta + dataset_head)
    data += b"".join(out.chunks)
    data += SEQUENCE_END
    data[first_root_at:first_root_at + 4] = ul(root_first)
    data[last_root_at:last_root_at + 4] = ul(root_last)
    for at, value in out.patches:
        data[at:at + 4] = ul(value)
    return bytes(data), patient, study, series, image


def positive(value):
    number = int(value)
    if number < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return number


def main(argv):
    parser = argparse.ArgumentParser(description="Write a large DICOMDIR for benchmarks.")
    parser.add_argument("out", help="output file")
    parser.add_argument("--images", type=int, required=True, help="number of IMAGE records")
    parser.add_argument("--images-per-series", type=positive, default=50)
    parser.add_argument("--series-per-study", type=positive, default=4)
    parser.add_argument("--studies-per-patient", type=positive, default=2)
    parser.add_argument("--file-set-id", default="VELKA_BENCH",
                        help="(0004,1130), at most 16 upper-case letters, digits, _ or space")
    args = parser.parse_args(argv)
    if args.images < 0:
        parser.error("--images must not be negative")
    if len(args.file_set_id) > 16:
        parser.error("--file-set-id is longer than 16 characters")

    data, patients, studies, series, images = generate(args)
    with open(args.out, "wb") as f:
        f.write(data)
    print("%s: %d bytes, %d patients, %d studies, %d series, %d images"
          % (args.out, len(data), patients, studies, series, images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
