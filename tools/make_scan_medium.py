#!/usr/bin/env python3
"""Writes a folder of CT slices as a hospital medium holds them, without a DICOMDIR: the
input of the folder scan benchmark (bench/scan_vs_dcmmkdir.sh, bench/ScanBench.cpp).

Usage:
    python3 tools/make_scan_medium.py OUT [--images 10000] [--images-per-series 500]
        [--series-per-patient 5]

    OUT/DICOM/Pnnnn/Snnnn/Innnn     patient, series (one study per patient), slice

Every name is one a medium may hold (up to 8 upper-case letters and digits, 4 levels), so
that dcmmkdir accepts every file. Each file is a CT Image Storage instance in explicit VR
little endian with a file meta group and the attributes a CT slice carries, among them
all those a General Purpose DICOMDIR record needs, then Pixel Data of 512 x 512 16-bit
values. The pixel data is a hole: the file is grown to its full size (about 512 KiB) by
truncate, so it reads as zeros and takes no disk space; neither scanner reads it.

UIDs, names and dates are fixed: two runs give the same files. Standard library and
tools/dicom_writer.py only; 10,000 files take a few seconds.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from dicom_writer import EXPLICIT_LE, element, file_header, header, us  # noqa: E402

UID_ROOT = "2.25.27182818284590452353"
CT_IMAGE = "1.2.840.10008.5.1.4.1.1.2"
SIZE = 512
PIXEL_BYTES = SIZE * SIZE * 2


def slice_bytes(patient, series, index, instance):
    """The file of slice `index` (from 1) of `series` (from 1) of `patient` (from 1), up
    to the Pixel Data header; `instance` is the slice's number across the medium."""
    study_uid = f"{UID_ROOT}.1.{patient}"
    series_uid = f"{UID_ROOT}.2.{patient}.{series}"
    sop_uid = f"{UID_ROOT}.3.{instance}"
    z = -100.0 + 1.25 * index
    data = b"".join([
        element(0x0008, 0x0005, "CS", "ISO_IR 100"),
        element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL"),
        element(0x0008, 0x0016, "UI", CT_IMAGE),
        element(0x0008, 0x0018, "UI", sop_uid),
        element(0x0008, 0x0020, "DA", "20240312"),
        element(0x0008, 0x0021, "DA", "20240312"),
        element(0x0008, 0x0030, "TM", "101500"),
        element(0x0008, 0x0031, "TM", f"10{15 + series:02d}00"),
        element(0x0008, 0x0050, "SH", f"ACC{patient:05d}"),
        element(0x0008, 0x0060, "CS", "CT"),
        element(0x0008, 0x0070, "LO", "VELKA BENCH"),
        element(0x0008, 0x0080, "LO", "GENERAL HOSPITAL"),
        element(0x0008, 0x0090, "PN", "REFERRER^ANNA"),
        element(0x0008, 0x1030, "LO", "CT CHEST ABDOMEN"),
        element(0x0008, 0x103E, "LO", f"AXIAL {series}"),
        element(0x0010, 0x0010, "PN", f"PATIENT{patient}^TEST"),
        element(0x0010, 0x0020, "LO", f"PID{patient:06d}"),
        element(0x0010, 0x0030, "DA", "19600101"),
        element(0x0010, 0x0040, "CS", "F" if patient % 2 else "M"),
        element(0x0018, 0x0050, "DS", "1.25"),
        element(0x0018, 0x0060, "DS", "120"),
        element(0x0018, 0x5100, "CS", "HFS"),
        element(0x0020, 0x000D, "UI", study_uid),
        element(0x0020, 0x000E, "UI", series_uid),
        element(0x0020, 0x0010, "SH", f"{patient}"),
        element(0x0020, 0x0011, "IS", f"{series}"),
        element(0x0020, 0x0013, "IS", f"{index}"),
        element(0x0020, 0x0032, "DS", f"-250\\-250\\{z:.2f}"),
        element(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0"),
        element(0x0020, 0x0052, "UI", f"{UID_ROOT}.4.{patient}"),
        element(0x0020, 0x1041, "DS", f"{z:.2f}"),
        us(0x0028, 0x0002, 1),
        element(0x0028, 0x0004, "CS", "MONOCHROME2"),
        us(0x0028, 0x0010, SIZE),
        us(0x0028, 0x0011, SIZE),
        element(0x0028, 0x0030, "DS", "0.9765625\\0.9765625"),
        us(0x0028, 0x0100, 16),
        us(0x0028, 0x0101, 12),
        us(0x0028, 0x0102, 11),
        us(0x0028, 0x0103, 0),
        element(0x0028, 0x1050, "DS", "40"),
        element(0x0028, 0x1051, "DS", "400"),
        element(0x0028, 0x1052, "DS", "-1024"),
        element(0x0028, 0x1053, "DS", "1"),
        header(0x7FE0, 0x0010, "OW", PIXEL_BYTES),
    ])
    return file_header(EXPLICIT_LE, CT_IMAGE, sop_uid, UID_ROOT + ".9", "VELKA_BENCH") + data


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("--images", type=int, default=10000)
    parser.add_argument("--images-per-series", type=int, default=500)
    parser.add_argument("--series-per-patient", type=int, default=5)
    args = parser.parse_args()
    if not (0 < args.images <= 99999 and 0 < args.images_per_series <= 9999 and 0 < args.series_per_patient <= 9999):
        parser.error("--images up to 99999, --images-per-series and --series-per-patient up to 9999")
    for instance in range(args.images):
        series_index, index = divmod(instance, args.images_per_series)
        patient, series = divmod(series_index, args.series_per_patient)
        folder = os.path.join(args.out, "DICOM", f"P{patient + 1:04d}", f"S{series + 1:04d}")
        if index == 0:
            os.makedirs(folder, exist_ok=True)
        head = slice_bytes(patient + 1, series + 1, index + 1, instance + 1)
        with open(os.path.join(folder, f"I{index + 1:04d}"), "wb") as out:
            out.write(head)
            out.truncate(len(head) + PIXEL_BYTES)


if __name__ == "__main__":
    main()
