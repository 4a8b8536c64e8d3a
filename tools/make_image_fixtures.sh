#!/usr/bin/env bash
# Builds the compressed image fixtures under tests/fixtures/imaging/ and the uncompressed
# source of each.
#
# Usage: tools/make_image_fixtures.sh
#
# The sources are written by this script (explicit VR little endian, through
# tools/dicom_writer.py) from formulas, so their pixels are known exactly; dcmtk and gdcm
# compress them. Every UID is fixed and no tool is allowed a fresh one, so two runs give
# byte-identical files.
# JP2 files are made by wrapping a codestream in the JP2 boxes here, as no installed tool
# writes them into DICOM. tests/fixtures/imaging/README.md lists what each file holds.
#
# Needs: dcmcrle, dcmcjpeg, dcmcjpls (package dcmtk), gdcmconv (libgdcm-tools), python3.

set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$REPO_ROOT/tests/fixtures/imaging"

for tool in dcmcrle dcmcjpeg dcmcjpls gdcmconv python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make_image_fixtures.sh: '$tool' not found (install dcmtk and libgdcm-tools)" >&2
        exit 1
    fi
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"
rm -f "$OUT"/*.dcm
export WORK OUT

# --- the few kinds of file the steps below write and edit ---------------------------------
# They write their bytes with tools/dicom_writer.py.
export PYTHONPATH="$WORK:$REPO_ROOT/tools${PYTHONPATH:+:$PYTHONPATH}"
cat >"$WORK/fixture_dicom.py" <<'PY'
"""Writes and edits the few kinds of DICOM file the image fixtures need."""
import struct

import dicom_writer as dw
from dicom_writer import element, us

UID_ROOT = "2.25.4418207736150934"
SC_CLASS = "1.2.840.10008.5.1.4.1.1.7"          # Secondary Capture Image Storage
MF_CLASS = "1.2.840.10008.5.1.4.1.1.7.2"        # Multi-frame Grayscale Byte SC Storage
EXPLICIT_LE = dw.EXPLICIT_LE
IMPLEMENTATION_UID = UID_ROOT + "9999"

ENCAPSULATED_PIXEL_DATA = dw.header(0x7FE0, 0x0010, "OB", dw.UNDEFINED)


def dicom_file(sop_class, sop_instance, transfer_syntax, data_set):
    return dw.file_header(transfer_syntax, sop_class, sop_instance, IMPLEMENTATION_UID, "IMAGE_FIXTURES") + data_set


def native_image(path, number, pixels, rows, columns, samples, photometric, bits_allocated,
                 bits_stored, signed, frames=1):
    """One uncompressed image; `pixels` holds every frame, row by row."""
    sop_class = MF_CLASS if frames > 1 else SC_CLASS
    sop_instance = f"{UID_ROOT}{number}1"
    parts = [
        element(0x0008, 0x0016, "UI", sop_class),
        element(0x0008, 0x0018, "UI", sop_instance),
        element(0x0008, 0x0060, "CS", "OT"),
        element(0x0010, 0x0010, "PN", "CODEC^FIXTURE"),
        element(0x0010, 0x0020, "LO", "CODEC01"),
        element(0x0020, 0x000D, "UI", f"{UID_ROOT}{number}2"),
        element(0x0020, 0x000E, "UI", f"{UID_ROOT}{number}3"),
        us(0x0028, 0x0002, samples),
        element(0x0028, 0x0004, "CS", photometric),
    ]
    if samples > 1:
        parts.append(us(0x0028, 0x0006, 0))
    if frames > 1:
        parts.append(element(0x0028, 0x0008, "IS", str(frames)))
    parts += [
        us(0x0028, 0x0010, rows),
        us(0x0028, 0x0011, columns),
        us(0x0028, 0x0100, bits_allocated),
        us(0x0028, 0x0101, bits_stored),
        us(0x0028, 0x0102, bits_stored - 1),
        us(0x0028, 0x0103, 1 if signed else 0),
        element(0x7FE0, 0x0010, "OB" if bits_allocated == 8 else "OW", pixels),
    ]
    with open(path, "wb") as f:
        f.write(dicom_file(sop_class, sop_instance, EXPLICIT_LE, b"".join(parts)))


def split_pixel_data(data):
    """The bytes before the top-level encapsulated pixel data and its items' values."""
    start = data.rfind(ENCAPSULATED_PIXEL_DATA)
    if start < 0:
        raise ValueError("no encapsulated pixel data")
    at = start + len(ENCAPSULATED_PIXEL_DATA)
    items = []
    while True:
        group, elem, length = struct.unpack_from("<HHI", data, at)
        at += 8
        if (group, elem) == (0xFFFE, dw.SEQUENCE_END):
            return data[:start], items
        items.append(data[at:at + length])
        at += length


def join_pixel_data(head, items):
    """`head`, then encapsulated pixel data of these items (the first the offset table)."""
    return head + dw.encapsulated(items[1:], offsets=items[0])


def meta_values(data):
    """The group 0002 values of a file written by dicom_file(), and where its data set starts."""
    at, values = 132, {}
    end = at + 12 + struct.unpack_from("<I", data, at + 8)[0]
    while at < end:
        group, elem, vr, length = struct.unpack_from("<HH2sH", data, at)
        if dw.is_long(vr.decode()):
            length = struct.unpack_from("<I", data, at + 8)[0]
            at += 12
        else:
            at += 8
        values[(group, elem)] = data[at:at + length].rstrip(b"\0 ").decode("ascii", "replace")
        at += length
    return values, end


def encapsulated_copy(source_path, out_path, transfer_syntax, items):
    """The source written by native_image() with its pixel data replaced by these items."""
    with open(source_path, "rb") as f:
        data = f.read()
    values, data_set = meta_values(data)
    pixel_data = data.rfind(b"\xe0\x7f\x10\x00O")
    with open(out_path, "wb") as f:
        f.write(dicom_file(values[(2, 2)], values[(2, 3)], transfer_syntax,
                       join_pixel_data(data[data_set:pixel_data], items)))
PY

# --- the uncompressed sources --------------------------------------------------------------
# Odd sizes on purpose (127 x 65): odd row lengths and an odd 8-bit frame size.
# "block" is a checkerboard of 16 x 8 cells, "line" a diagonal two pixels wide; they give
# the lossy codecs sharp edges to get wrong.
python3 - <<'PY'
import os

import fixture_dicom as d
from dicom_writer import pack

out = os.environ["OUT"]
W, H = 127, 65


def block(x, y):
    return ((x >> 4) ^ (y >> 3)) & 1


def line(x, y):
    return abs(x - 2 * y) < 2


def grey8(x, y):
    return x + y + 40 * block(x, y) + 25 * line(x, y)                  # 1..232


def rgb8(x, y):
    return (2 * x, 3 * y + 30 * block(x, y), 255 - x - y)             # each 0..255


def grey12(x, y):
    return 16 * x + 16 * y + 600 * block(x, y) + 400 * line(x, y)      # 16..3672


def grey16s(x, y):
    return (x - 63) * 200 + (y - 32) * 150 + (6000 if block(x, y) else -6000) + 3000 * line(x, y)  # -23250..23400


def frames8(x, y, k):
    return (4 * x + 5 * y + 40 * k + 30 * (((x >> 3) ^ k) & 1)) & 255


def rows(f):
    return [f(x, y) for y in range(H) for x in range(W)]


d.native_image(os.path.join(out, "grey8.dcm"), 1, bytes(rows(grey8)), H, W, 1, "MONOCHROME2", 8, 8, False)
d.native_image(os.path.join(out, "rgb8.dcm"), 2, bytes(c for p in rows(rgb8) for c in p), H, W, 3, "RGB", 8, 8,
               False)
d.native_image(os.path.join(out, "grey12.dcm"), 3, pack("US", *rows(grey12)), H, W, 1,
               "MONOCHROME2", 16, 12, False)
d.native_image(os.path.join(out, "grey16s.dcm"), 4, pack("SS", *rows(grey16s)), H, W, 1,
               "MONOCHROME2", 16, 16, True)
d.native_image(os.path.join(out, "frames8.dcm"), 5,
               bytes(frames8(x, y, k) for k in range(4) for y in range(17) for x in range(33)), 17, 33, 1,
               "MONOCHROME2", 8, 8, False, frames=4)
PY

# --- compressed with dcmtk ---------------------------------------------------------------
# +un: never a new SOP Instance UID, which dcmtk would otherwise give lossy results.
cd "$OUT"
for source in grey8 rgb8 grey16s frames8; do
    dcmcrle -q "$source.dcm" "${source}_rle.dcm"
done
dcmcjpeg -q +un +eb +q 90 grey8.dcm grey8_jpeg_baseline.dcm
dcmcjpeg -q +un +eb +q 90 +cr rgb8.dcm rgb8_jpeg_baseline_rgb.dcm
dcmcjpeg -q +un +eb +q 90 +cy +s2 rgb8.dcm rgb8_jpeg_baseline_ybr422.dcm
dcmcjpeg -q +un +ee +q 90 grey12.dcm grey12_jpeg_extended.dcm
for source in grey8 rgb8 grey16s frames8; do
    dcmcjpeg -q +un +e1 "$source.dcm" "${source}_jpeg_lossless.dcm"
done
for source in grey8 rgb8 grey16s grey12; do
    dcmcjpls -q +un +el "$source.dcm" "${source}_jpegls.dcm"
done
dcmcjpls -q +un +el +in rgb8.dcm rgb8_jpegls_planes.dcm
dcmcjpls -q +un +en +md 3 grey12.dcm grey12_jpegls_near3.dcm
dcmcjpls -q +un +en +md 2 +is rgb8.dcm rgb8_jpegls_near2.dcm

# --- compressed with gdcm ----------------------------------------------------------------
export GDCM_ROOT_UID="2.25.4418207736150934"
for source in grey8 rgb8 grey16s frames8; do
    gdcmconv --quiet --j2k "$source.dcm" "${source}_j2k.dcm"
done
# Lossy output gets a fresh SOP Instance UID from gdcm whatever the options, so only its
# codestream is kept, in a copy of the source (below).
gdcmconv --quiet -K --irreversible -Y -r 8 grey12.dcm "$WORK/grey12_j2k_lossy.dcm"

# --- the lossy codestream, and JP2 files: lossless codestreams wrapped in JP2 boxes ---------
python3 - <<'PY'
import os
import struct

import fixture_dicom as d

out = os.environ["OUT"]


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def jp2(codestream):
    """Signature, file type, header (image header and colour) and the codestream box."""
    if codestream[:4] != b"\xff\x4f\xff\x51":
        raise ValueError("codestream does not start with SOC and SIZ")
    xsiz, ysiz, x0, y0 = struct.unpack_from(">IIII", codestream, 8)
    components = struct.unpack_from(">H", codestream, 40)[0]
    bpc = codestream[42]                       # of component 0: precision - 1, sign in bit 7
    colour = 16 if components >= 3 else 17     # sRGB or greyscale
    header = box(b"ihdr", struct.pack(">IIHBBBB", ysiz - y0, xsiz - x0, components, bpc, 7, 0, 0))
    header += box(b"colr", struct.pack(">BBBI", 1, 0, 0, colour))
    boxes = box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"jp2 " + struct.pack(">I", 0) + b"jp2 ") + box(b"jp2h", header)
    if (len(boxes) + 8 + len(codestream)) % 2:
        codestream += b"\0"                   # items are of even length; bytes after EOC are ignored
    return boxes + box(b"jp2c", codestream)


with open(os.path.join(os.environ["WORK"], "grey12_j2k_lossy.dcm"), "rb") as f:
    _, items = d.split_pixel_data(f.read())
d.encapsulated_copy(os.path.join(out, "grey12.dcm"), os.path.join(out, "grey12_j2k_lossy.dcm"),
                    "1.2.840.10008.1.2.4.91", items)

for source in ("grey8", "rgb8"):
    with open(os.path.join(out, f"{source}_j2k.dcm"), "rb") as f:
        head, items = d.split_pixel_data(f.read())
    items = [items[0]] + [jp2(c) for c in items[1:]]
    with open(os.path.join(out, f"{source}_jp2.dcm"), "wb") as f:
        f.write(d.join_pixel_data(head, items))
PY

ls -l "$OUT"/*.dcm | awk '{ total += $5 } END { print "image fixtures: " NR " files, " total " bytes" }'
