#!/usr/bin/env bash
# Builds the DICOM test files under tests/fixtures/ with Debian's dcmtk.
#
# Usage: tools/make_fixtures.sh
#
# Every input (pixel bytes, text dumps) is written by this script, every UID and date is
# fixed, so two runs give byte-identical files. The one value dcmtk insists on stamping,
# the Media Storage SOP Instance UID of the DICOMDIR (a fresh UID per run, of varying
# length), is replaced afterwards by a fixed UID; the directory record offsets are moved
# by the difference in length so they stay exact. tests/fixtures/README.md lists what
# each file holds.
#
# Needs: dump2dcm, dcmconv, dcmcrle, dcmcjpeg, dcmcjpls, dcmodify, dcmmkdir (package
# dcmtk) and python3.

set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The Python below reads and writes DICOM bytes with tools/dicom_writer.py.
export PYTHONPATH="$REPO_ROOT/tools${PYTHONPATH:+:$PYTHONPATH}"
OUT="$REPO_ROOT/tests/fixtures"

for tool in dump2dcm dcmconv dcmcrle dcmcjpeg dcmcjpls dcmodify dcmmkdir python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make_fixtures.sh: '$tool' not found (install the dcmtk package)" >&2
        exit 1
    fi
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# --- fixed identifiers ------------------------------------------------------------------
# All UIDs share one 2.25 root; the last digits tell them apart.
R=2.25.9070513866442160
export SC_CLASS=1.2.840.10008.5.1.4.1.1.7           # Secondary Capture Image Storage
export MF_CLASS=1.2.840.10008.5.1.4.1.1.7.2         # Multi-frame Grayscale Byte SC Storage

# 16-bit gradient (explicit_le.dcm and its re-encodings)
export G_STUDY=${R}1100 G_SERIES=${R}1200 G_SOP=${R}1300 G_REF_SOP=${R}1400
# 8-bit multi-frame
export M_STUDY=${R}2100 M_SERIES=${R}2200 M_SOP=${R}2300
# the medium
P1_STUDY=${R}3100 P1_SERIES_A=${R}3210 P1_SERIES_B=${R}3220
P1_SOP_1=${R}3301 P1_SOP_2=${R}3302 P1_SOP_3=${R}3303
P2_STUDY=${R}4100 P2_SERIES=${R}4210 P2_SOP=${R}4301
DICOMDIR_SOP=${R}5000

export WORK

# --- inputs: pixel bytes and text dumps -------------------------------------------------
python3 - <<'PY'
import os
import struct

work = os.environ["WORK"]
env = os.environ

# 16 columns x 12 rows, unsigned 16-bit little endian, pixel(x, y) = x*100 + y
with open(os.path.join(work, "gradient16.raw"), "wb") as f:
    f.write(b"".join(struct.pack("<H", x * 100 + y) for y in range(12) for x in range(16)))

# 3 frames of 20 columns x 10 rows, 8-bit, frame k pixel(x, y) = (x + y + 40*k) & 255
with open(os.path.join(work, "frames8.raw"), "wb") as f:
    f.write(bytes((x + y + 40 * k) & 255 for k in range(3) for y in range(10) for x in range(20)))

def dump(name, text):
    # Latin-1: the dumps carry raw ISO 8859-1 bytes, as the data sets declare ISO_IR 100.
    with open(os.path.join(work, name), "wb") as f:
        f.write(text.encode("latin-1"))

dump("gradient16.dump", f"""\
(0008,0005) CS [ISO_IR 100]
(0008,0008) CS [DERIVED\\SECONDARY]
(0008,0016) UI [{env["SC_CLASS"]}]
(0008,0018) UI [{env["G_SOP"]}]
(0008,0020) DA [20240115]
(0008,0030) TM [093000]
(0008,0050) SH [ACC0001]
(0008,0060) CS [OT]
(0008,0064) CS [WSD]
(0008,0090) PN [M\u00fcller^Hans]
(0008,1030) LO [Fixture gradient study]
(0008,103e) LO [Gradient 16 bit]
(0008,1140) SQ (Sequence with explicit length #=1)
  (fffe,e000) na (Item with explicit length #=2)
    (0008,1150) UI [{env["SC_CLASS"]}]
    (0008,1155) UI [{env["G_REF_SOP"]}]
  (fffe,e00d) na (ItemDelimitationItem for re-encoding)
(fffe,e0dd) na (SequenceDelimitationItem for re-encoding)
(0010,0010) PN [DOE^JANE]
(0010,0020) LO [PAT0001]
(0010,0030) DA [19700101]
(0010,0040) CS [F]
(0020,000d) UI [{env["G_STUDY"]}]
(0020,000e) UI [{env["G_SERIES"]}]
(0020,0010) SH [STUDY1]
(0020,0011) IS [1]
(0020,0013) IS [1]
(0028,0002) US 1
(0028,0004) CS [MONOCHROME2]
(0028,0010) US 12
(0028,0011) US 16
(0028,0100) US 16
(0028,0101) US 12
(0028,0102) US 11
(0028,0103) US 0
(0028,1050) DS [756]
(0028,1051) DS [1512]
(7fe0,0010) OW ={work}/gradient16.raw
""")

dump("frames8.dump", f"""\
(0008,0005) CS [ISO_IR 100]
(0008,0008) CS [DERIVED\\SECONDARY]
(0008,0016) UI [{env["MF_CLASS"]}]
(0008,0018) UI [{env["M_SOP"]}]
(0008,0020) DA [20240116]
(0008,0030) TM [101500]
(0008,0050) SH [ACC0002]
(0008,0060) CS [OT]
(0008,0064) CS [WSD]
(0008,1030) LO [Fixture multi-frame study]
(0008,103e) LO [Three frames 8 bit]
(0010,0010) PN [DOE^JOHN]
(0010,0020) LO [PAT0002]
(0010,0030) DA [19650704]
(0010,0040) CS [M]
(0018,1063) DS [100]
(0020,000d) UI [{env["M_STUDY"]}]
(0020,000e) UI [{env["M_SERIES"]}]
(0020,0010) SH [STUDY2]
(0020,0011) IS [1]
(0020,0013) IS [1]
(0028,0002) US 1
(0028,0004) CS [MONOCHROME2]
(0028,0008) IS [3]
(0028,0009) AT (0018,1063)
(0028,0010) US 10
(0028,0011) US 20
(0028,0100) US 8
(0028,0101) US 8
(0028,0102) US 7
(0028,0103) US 0
(7fe0,0010) OB ={work}/frames8.raw
""")
PY

mkdir -p "$OUT"

# --- single files -----------------------------------------------------------------------
dump2dcm -q +te "$WORK/gradient16.dump" "$OUT/explicit_le.dcm"
# Implicit VR, and sequence and item with undefined length (as most such files have them).
dcmconv -q +ti -e "$OUT/explicit_le.dcm" "$OUT/implicit_le.dcm"
dcmconv -q +tb "$OUT/explicit_le.dcm" "$OUT/big_endian.dcm"
# Bare data set: no preamble, no "DICM", no group 0002.
dcmconv -q +ti -F "$OUT/explicit_le.dcm" "$OUT/no_preamble_implicit.dcm"

dump2dcm -q +te "$WORK/frames8.dump" "$OUT/multiframe_native.dcm"

# Encapsulated pixel data: basic offset table item, then one fragment per frame.
dcmcrle -q +ot +ff "$OUT/explicit_le.dcm" "$OUT/encapsulated_rle.dcm"
dcmcjpeg -q +e1 +ot +ff +un "$OUT/explicit_le.dcm" "$OUT/encapsulated_jpeg_lossless.dcm"
dcmcjpls -q +el +ot +ff +un "$OUT/explicit_le.dcm" "$OUT/encapsulated_jpegls.dcm"
dcmcrle -q +ot +ff "$OUT/multiframe_native.dcm" "$OUT/multiframe_rle.dcm"

# --- the medium -------------------------------------------------------------------------
MEDIUM="$OUT/medium"
rm -rf "$MEDIUM"
mkdir -p "$MEDIUM/IMAGES"

# $1 file, then patient name, patient ID, birth date, sex, study UID, study ID, accession,
# study date, series UID, series number, SOP instance UID, instance number
restamp() {
    dcmodify -q -nb \
        -m "(0010,0010)=$2" -m "(0010,0020)=$3" -m "(0010,0030)=$4" -m "(0010,0040)=$5" \
        -m "(0020,000d)=$6" -m "(0020,0010)=$7" -m "(0008,0050)=$8" -m "(0008,0020)=$9" \
        -m "(0020,000e)=${10}" -m "(0020,0011)=${11}" \
        -m "(0008,0018)=${12}" -m "(0020,0013)=${13}" \
        "$1"
}

for n in 1 2 3; do
    cp "$OUT/explicit_le.dcm" "$MEDIUM/IMAGES/IM000$n"
done
cp "$OUT/multiframe_native.dcm" "$MEDIUM/IMAGES/IM0004"

restamp "$MEDIUM/IMAGES/IM0001" "DOE^JANE" PAT0001 19700101 F \
    "$P1_STUDY" STUDY1 ACC1001 20240201 "$P1_SERIES_A" 1 "$P1_SOP_1" 1
restamp "$MEDIUM/IMAGES/IM0002" "DOE^JANE" PAT0001 19700101 F \
    "$P1_STUDY" STUDY1 ACC1001 20240201 "$P1_SERIES_A" 1 "$P1_SOP_2" 2
restamp "$MEDIUM/IMAGES/IM0003" "DOE^JANE" PAT0001 19700101 F \
    "$P1_STUDY" STUDY1 ACC1001 20240201 "$P1_SERIES_B" 2 "$P1_SOP_3" 1
# Latin-1 patient name: byte 0xD8 is the letter O with stroke.
restamp "$MEDIUM/IMAGES/IM0004" "$(printf 'STR\xd8M^INGRID')" PAT0002 19811224 F \
    "$P2_STUDY" STUDY1 ACC2001 20240202 "$P2_SERIES" 1 "$P2_SOP" 1

dcmmkdir -q -Pgp -nb +F FIXTURE_MEDIUM +id "$MEDIUM" +D "$MEDIUM/DICOMDIR" \
    IMAGES/IM0001 IMAGES/IM0002 IMAGES/IM0003 IMAGES/IM0004

# dcmmkdir gives the DICOMDIR a new Media Storage SOP Instance UID on every run; put a
# fixed one in its place and move every record offset by the change in length.
python3 - "$MEDIUM/DICOMDIR" "$DICOMDIR_SOP" <<'PY'
import struct
import sys

import dicom_writer as dw

path, new_uid = sys.argv[1], sys.argv[2]
data = bytearray(open(path, "rb").read())
assert data[128:132] == b"DICM", "not a DICOM file"

OFFSET_TAGS = {(0x0004, 0x1200), (0x0004, 0x1202), (0x0004, 0x1400), (0x0004, 0x1420)}
UNDEFINED = 0xFFFFFFFF


def header(pos):
    """Explicit VR little endian element header at pos: (tag, vr, length, value start)."""
    group, elem = struct.unpack_from("<HH", data, pos)
    if group == 0xFFFE:
        (length,) = struct.unpack_from("<I", data, pos + 4)
        return (group, elem), None, length, pos + 8
    vr = bytes(data[pos + 4:pos + 6]).decode("ascii")
    if dw.is_long(vr):
        (length,) = struct.unpack_from("<I", data, pos + 8)
        return (group, elem), vr, length, pos + 12
    (length,) = struct.unpack_from("<H", data, pos + 6)
    return (group, elem), vr, length, pos + 8


# File meta information: replace (0002,0003), fix (0002,0000).
pos = 132
group_length_value = None
meta_end = None
while True:
    tag, vr, length, start = header(pos)
    if tag == (0x0002, 0x0000):
        group_length_value = start
        meta_end = start + 4 + struct.unpack_from("<I", data, start)[0]
    if tag == (0x0002, 0x0003):
        value = dw.uid(new_uid)
        delta = len(value) - length
        data[pos:start + length] = dw.element(*tag, vr, value)
        break
    pos = start + length
assert group_length_value is not None
group_length = meta_end - group_length_value - 4 + delta
data[group_length_value:group_length_value + 4] = dw.pack("UL", group_length)
meta_end += delta


def shift_offsets(pos, end):
    """Walks elements in [pos, end) (end None: until a delimiter) and moves offsets."""
    while end is None or pos < end:
        tag, vr, length, start = header(pos)
        if tag in ((0xFFFE, 0xE00D), (0xFFFE, 0xE0DD)):
            return start
        if tag in OFFSET_TAGS:
            (value,) = struct.unpack_from("<I", data, start)
            if value:
                data[start:start + 4] = dw.pack("UL", value + delta)
            pos = start + length
        elif vr == "SQ":
            pos = walk_items(start, None if length == UNDEFINED else start + length)
        else:
            pos = start + length
    return pos


def walk_items(pos, end):
    while end is None or pos < end:
        tag, _, length, start = header(pos)
        if tag == (0xFFFE, 0xE0DD):
            return start
        if length == UNDEFINED:
            pos = shift_offsets(start, None)
        else:
            shift_offsets(start, start + length)
            pos = start + length
    return pos


shift_offsets(meta_end, len(data))
open(path, "wb").write(data)
PY

echo "fixtures written to $OUT"
