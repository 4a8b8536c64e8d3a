#!/usr/bin/env bash
# Builds samples/: a small medium laid out as it looks once copied from a patient CD.
#
# Usage: tools/make_sample_medium.sh
#
#   samples/DICOMDIR                      the directory, made by dcmmkdir
#   samples/DICOM/Pnnnn/Snnnn/Innnn       the images (patient / series / image folders)
#   samples/README.md                     what the medium holds (written by this script)
#
# Two patients (one with a Latin-1 name), 3 studies, 7 series (two CT, MR, two US, XA, OT)
# and 36 images with content that is easy to recognise in a preview, among them a stack of
# 24 CT slices and a cine of 30 frames, stored in ten different encodings: explicit and
# implicit VR little endian, explicit VR big endian, deflated explicit VR little endian,
# RLE, JPEG baseline, JPEG lossless (two selection values), JPEG-LS lossless and JPEG 2000
# lossless.
#
# Every input (pixel bytes, text dumps) is written by this script and every UID and date
# is fixed, so two runs give byte-identical files. As in tools/make_fixtures.sh, the
# Media Storage SOP Instance UID that dcmmkdir stamps on the DICOMDIR (a fresh one per
# run) is replaced by a fixed UID and the record offsets are moved by the change in
# length. The script ends by checking what it wrote: every file reads cleanly, every
# lossless encoding decodes to the original pixels, and every record offset and
# referenced file of the DICOMDIR is where it should be.
#
# Needs: dump2dcm, dcmconv, dcmcrle, dcmcjpeg, dcmcjpls, dcmmkdir, dcmdump, dcmdrle,
# dcmdjpeg, dcmdjpls (package dcmtk), gdcmconv (package libgdcm-tools) and python3.

set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The Python below reads and writes DICOM bytes with tools/dicom_writer.py.
export PYTHONPATH="$REPO_ROOT/tools${PYTHONPATH:+:$PYTHONPATH}"
OUT="$REPO_ROOT/samples"

for tool in dump2dcm dcmconv dcmcrle dcmcjpeg dcmcjpls dcmmkdir dcmdump dcmdrle dcmdjpeg \
            dcmdjpls gdcmconv python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make_sample_medium.sh: '$tool' not found (install dcmtk and libgdcm-tools)" >&2
        exit 1
    fi
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export WORK

DICOMDIR_SOP=2.25.41135789023164870900000

# --- inputs: pixel bytes, text dumps and the list of images -----------------------------
# manifest.tsv: one line per image: key, file ID below samples/, encoding.
python3 - <<'PY'
import json
import math
import os
import struct

work = os.environ["WORK"]

R = "2.25.4113578902316487"        # every UID of the medium starts with this
CT_CLASS = "1.2.840.10008.5.1.4.1.1.2"
MR_CLASS = "1.2.840.10008.5.1.4.1.1.4"
US_CLASS = "1.2.840.10008.5.1.4.1.1.6.1"
XA_CLASS = "1.2.840.10008.5.1.4.1.1.12.1"
US_MULTIFRAME_CLASS = "1.2.840.10008.5.1.4.1.1.3.1"
SC_CLASS = "1.2.840.10008.5.1.4.1.1.7"

PATIENTS = {
    "P1": dict(charset=None, name="DOE^JOHN", id="SMP0001", birth="19580312", sex="M"),
    "P2": dict(charset="ISO_IR 100", name="M\u00dcLLER^ANNA", id="SMP0002",
               birth="19720830", sex="F"),
}
STUDIES = {
    "ST1": dict(patient="P1", uid=R + "10000", id="CT240304", accession="A24030411",
                date="20240304", time="101500", description="CT HEAD PHANTOM",
                referring="SMITH^PAULA^^DR"),
    "ST2": dict(patient="P1", uid=R + "20000", id="MR240520", accession="A24052007",
                date="20240520", time="143000", description="MR KNEE LEFT",
                referring="SMITH^PAULA^^DR"),
    "ST3": dict(patient="P2", uid=R + "30000", id="XA231109", accession="B23110902",
                date="20231109", time="091200",
                description="Oberbauch, Gef\u00e4\u00dfe",
                referring="B\u00d6HM^J\u00dcRGEN^^DR"),
}
SERIES = {
    "SE1": dict(study="ST1", uid=R + "11000", number=1, modality="CT",
                description="Axial 5 mm", folder="DICOM/P0001/S0001"),
    "SE6": dict(study="ST1", uid=R + "12000", number=2, modality="CT",
                description="Axial 2 mm", folder="DICOM/P0001/S0003"),
    "SE2": dict(study="ST2", uid=R + "21000", number=1, modality="MR",
                description="T2 sagittal", folder="DICOM/P0001/S0002"),
    "SE3": dict(study="ST3", uid=R + "31000", number=1, modality="US",
                description="Test patterns", folder="DICOM/P0002/S0001"),
    "SE4": dict(study="ST3", uid=R + "32000", number=2, modality="XA",
                description="Run 1, 5 frames", folder="DICOM/P0002/S0002"),
    "SE5": dict(study="ST3", uid=R + "33000", number=3, modality="OT",
                description="Secondary captures", folder="DICOM/P0002/S0003"),
    "SE7": dict(study="ST3", uid=R + "34000", number=4, modality="US",
                description="Aorta cine, 30 frames", folder="DICOM/P0002/S0004"),
}


def lcg(seed):
    """Deterministic pseudo-random numbers in [0, 1)."""
    state = seed
    while True:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        yield state / 0x80000000


def inside_ellipse(u, v, a, b):
    return (u / a) ** 2 + (v / b) ** 2 <= 1.0


# --- pixel data ------------------------------------------------------------------------
def ct_phantom(z, seed):
    """256 x 256 head-sized phantom in Hounsfield units, stored as HU + 1024 (signed), at
    z (mm) with 1 mm pixels: the inserts and the centre are cones, their radii
    9 + 0.4 (z - 20) mm and 4 + 0.4 (z - 20) mm; seed drives the noise."""
    noise = lcg(seed)
    inserts = (-1000, -100, 0, 60, 300, 1000)   # air, fat, water, blood, contrast, bone
    insert_radius = 9 + 0.4 * (z - 20)
    centre_radius = 4 + 0.4 * (z - 20)
    centres = [(55 * math.cos(math.radians(-90 + 60 * k)),
                55 * math.sin(math.radians(-90 + 60 * k))) for k in range(6)]
    out = bytearray()
    for y in range(256):
        v = y - 127.5
        for x in range(256):
            u = x - 127.5
            n = next(noise)
            if u * u + v * v > 127.0 ** 2:
                hu = -2000                                  # outside the scanned circle
            elif not inside_ellipse(u, v, 100, 118):
                hu = -1000 + int(n * 6)                     # air around the head
            elif not inside_ellipse(u, v, 92, 110):
                hu = 900 + int(n * 40)                      # skull
            else:
                hu = 35 + int(n * 9) - 4                    # brain-like filling
                for (cx, cy), value in zip(centres, inserts):
                    if insert_radius > 0 and (u - cx) ** 2 + (v - cy) ** 2 <= insert_radius ** 2:
                        hu = value + int(n * 9) - 4
                if centre_radius > 0 and u * u + v * v <= centre_radius ** 2:
                    hu = 80
            out += struct.pack("<h", hu + 1024)
    return bytes(out)


def mr_rings(index):
    """128 x 128, 8-bit: a left-to-right gradient with concentric rings and a marker."""
    out = bytearray()
    for y in range(128):
        v = y - 63.5
        for x in range(128):
            u = x - 63.5
            r = math.hypot(u, v)
            value = 30 + 0.8 * x
            if r < 58:
                value += 110 * (0.5 + 0.5 * math.cos(r * math.pi / 6 + index * math.pi / 2))
            if 6 <= x < 10 and 6 <= y < 22 or 6 <= x < 16 and 18 <= y < 22:
                value = 255                                 # an L in the top left corner
            out.append(max(0, min(255, int(value))))
    return bytes(out)


def us_colour_bars():
    """64 x 64 RGB: 8 colour bars over a grey ramp."""
    bars = ((255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
            (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0))
    out = bytearray()
    for y in range(64):
        for x in range(64):
            out += bytes(bars[x // 8]) if y < 48 else bytes((x * 4,) * 3)
    return bytes(out)


def us_colour_field():
    """64 x 64 RGB: red grows to the right, green downwards, with a white ring."""
    out = bytearray()
    for y in range(64):
        for x in range(64):
            r = math.hypot(x - 31.5, y - 31.5)
            out += bytes((255,) * 3) if 20 <= r < 24 else bytes((x * 4, y * 4, 128))
    return bytes(out)


def xa_moving_dot(frames):
    """96 x 96, 8-bit, one frame after another: a bright dot moving along a dark line."""
    out = bytearray()
    for k in range(frames):
        cx = cy = 16 + k * 16
        for y in range(96):
            for x in range(96):
                value = 60 + y // 2
                if abs(x - y) <= 1:
                    value = 25                              # the line the dot follows
                if (x - cx) ** 2 + (y - cy) ** 2 <= 36:
                    value = 240
                if 2 <= y < 6 and any(4 + 6 * i <= x < 8 + 6 * i for i in range(k + 1)):
                    value = 255                             # frame counter: k + 1 squares
                out.append(value)
    return bytes(out)


# 3 x 5 digits, one string of three columns per row.
DIGITS = {
    "0": ("###", "#.#", "#.#", "#.#", "###"), "1": (".#.", "##.", ".#.", ".#.", "###"),
    "2": ("###", "..#", "###", "#..", "###"), "3": ("###", "..#", "###", "..#", "###"),
    "4": ("#.#", "#.#", "###", "..#", "..#"), "5": ("###", "#..", "###", "..#", "###"),
    "6": ("###", "#..", "###", "#.#", "###"), "7": ("###", "..#", ".#.", ".#.", ".#."),
    "8": ("###", "#.#", "###", "#.#", "###"), "9": ("###", "#.#", "###", "..#", "###"),
}


def text_mask(text, left, top, scale):
    """The pixels (x, y) of text in the 3 x 5 digits, each dot scale x scale pixels."""
    pixels = set()
    for i, character in enumerate(text):
        for row, line in enumerate(DIGITS[character]):
            for column, dot in enumerate(line):
                if dot == "#":
                    x0 = left + (4 * i + column) * scale
                    y0 = top + row * scale
                    pixels.update((x0 + dx, y0 + dy)
                                  for dx in range(scale) for dy in range(scale))
    return pixels


def us_cine(frames):
    """128 x 128, 8-bit, one frame after another: an ultrasound-like sector (apex at the
    top, depth bands) over a vessel in cross-section whose lumen widens and narrows once
    a run, and a bright echo that crosses the sector from left to right; the frame
    number (1 to frames, two digits) top left and a progress bar along the bottom."""
    out = bytearray()
    apex_x, apex_y = 63.5, 4.0
    for k in range(frames):
        phase = k / frames
        lumen = 11 + 6 * (0.5 - 0.5 * math.cos(2 * math.pi * phase))
        echo_x = 28 + 72 * phase
        counter = text_mask(f"{k + 1:02d}", 4, 4, 2)
        for y in range(128):
            for x in range(128):
                dx, dy = x - apex_x, y - apex_y
                depth = math.hypot(dx, dy)
                value = 0                                   # outside the sector
                if 8 <= depth <= 120 and abs(math.atan2(dx, dy)) <= math.radians(38):
                    value = 70 + 12 * (int(depth) // 16)    # tissue, brighter with depth
                    r = math.hypot(x - 63.5, y - 68.5)
                    if r <= lumen:
                        value = 12                          # the lumen, dark
                    elif r <= lumen + 3:
                        value = 200                         # the vessel wall
                    if (x - echo_x) ** 2 + (y - 100) ** 2 <= 9:
                        value = 250                         # the moving echo
                if (x, y) in counter:
                    value = 255
                if 122 <= y < 125 and 4 <= x < 4 + round(120 * (k + 1) / frames):
                    value = 255                             # progress bar
                out.append(value)
    return bytes(out)


def radiograph_monochrome1():
    """128 x 128, 12 of 16 bits, MONOCHROME1: a chest-like picture whose dense parts
    (spine, ribs, marker) have LOW stored values and so show white."""
    noise = lcg(77)
    out = bytearray()
    for y in range(128):
        v = y - 63.5
        for x in range(128):
            u = x - 63.5
            shown = 150                                     # brightness 0..4095 as shown
            if inside_ellipse(u, v + 4, 54, 62):
                shown = 1900                                # soft tissue
                for side in (-1, 1):
                    if inside_ellipse(u - side * 24, v + 6, 17, 40):
                        shown = 650                         # lungs
                        if int(y + abs(u) * 0.3) % 12 < 3:
                            shown = 2500                    # ribs
                if abs(u) < 6:
                    shown = 3100                            # spine
            if 6 <= x < 10 and 6 <= y < 22 or 6 <= x < 16 and 18 <= y < 22:
                shown = 4095                                # side marker (an L)
            shown = max(0, min(4095, shown + int(next(noise) * 60) - 30))
            out += struct.pack("<H", 4095 - shown)
    return bytes(out)


def palette_image():
    """128 x 128, 8-bit palette indices: a colour wheel; index 0 (black) outside."""
    out = bytearray()
    for y in range(128):
        for x in range(128):
            u, v = x - 63.5, y - 63.5
            r = math.hypot(u, v)
            if r >= 60:
                out.append(0)
            else:
                angle = (math.atan2(v, u) + math.pi) / (2 * math.pi)
                out.append(1 + int(angle * 254 + r * 0.5) % 255)
    return bytes(out)


def palette_tables():
    """256 entries of 16 bits: entry 0 black, entries 1..255 a hue circle."""
    red, green, blue = bytearray(), bytearray(), bytearray()
    for i in range(256):
        if i == 0:
            rgb = (0.0, 0.0, 0.0)
        else:
            h = (i - 1) / 255 * 6
            f = h - int(h)
            rgb = ((1, f, 0), (1 - f, 1, 0), (0, 1, f), (0, 1 - f, 1), (f, 0, 1),
                   (1, 0, 1 - f))[int(h) % 6]
        for table, c in zip((red, green, blue), rgb):
            table += struct.pack("<H", int(round(c * 255)) * 257)
    return bytes(red), bytes(green), bytes(blue)


# --- data sets -------------------------------------------------------------------------
def write(name, data):
    with open(os.path.join(work, name), "wb") as f:
        f.write(data)


def dump_text(series_key, sop_class, sop_uid, number, lines):
    series = SERIES[series_key]
    study = STUDIES[series["study"]]
    patient = PATIENTS[study["patient"]]
    head = []
    if patient["charset"]:
        head.append(f"(0008,0005) CS [{patient['charset']}]")
    head += [
        f"(0008,0016) UI [{sop_class}]",
        f"(0008,0018) UI [{sop_uid}]",
        f"(0008,0020) DA [{study['date']}]",
        f"(0008,0021) DA [{study['date']}]",
        f"(0008,0030) TM [{study['time']}]",
        f"(0008,0031) TM [{study['time']}]",
        f"(0008,0050) SH [{study['accession']}]",
        f"(0008,0060) CS [{series['modality']}]",
        "(0008,0070) LO [VELKA SAMPLE]",
        f"(0008,0090) PN [{study['referring']}]",
        f"(0008,1030) LO [{study['description']}]",
        f"(0008,103e) LO [{series['description']}]",
        f"(0010,0010) PN [{patient['name']}]",
        f"(0010,0020) LO [{patient['id']}]",
        f"(0010,0030) DA [{patient['birth']}]",
        f"(0010,0040) CS [{patient['sex']}]",
        f"(0020,000d) UI [{study['uid']}]",
        f"(0020,000e) UI [{series['uid']}]",
        f"(0020,0010) SH [{study['id']}]",
        f"(0020,0011) IS [{series['number']}]",
        f"(0020,0013) IS [{number}]",
    ]
    return "\n".join(head + lines) + "\n"


def pixel_lines(rows, columns, photometric, bits_allocated, bits_stored, signed,
                samples=1, raw=None):
    lines = [
        f"(0028,0002) US {samples}",
        f"(0028,0004) CS [{photometric}]",
        f"(0028,0010) US {rows}",
        f"(0028,0011) US {columns}",
        f"(0028,0100) US {bits_allocated}",
        f"(0028,0101) US {bits_stored}",
        f"(0028,0102) US {bits_stored - 1}",
        f"(0028,0103) US {1 if signed else 0}",
    ]
    if samples > 1:
        lines.append("(0028,0006) US 0")
    vr = "OW" if bits_allocated > 8 else "OB"
    lines.append(f"(7fe0,0010) {vr} ={os.path.join(work, raw)}")
    return lines


manifest = []
dumps = {}


def image(key, series_key, number, encoding, sop_class, lines, pixels):
    sop_uid = f"{SERIES[series_key]['uid']}{number}"
    write(key + ".raw", pixels)
    text = dump_text(series_key, sop_class, sop_uid, number, lines)
    # Latin-1: the dumps carry raw ISO 8859-1 bytes, as the data sets declare ISO_IR 100.
    write(key + ".dump", text.encode("latin-1"))
    manifest.append((key, f"{SERIES[series_key]['folder']}/I{number:04d}", encoding))


ct_encodings = ("explicit", "big", "jpeg-sv1", "jpegls")
for s, encoding in enumerate(ct_encodings):
    z = 20 + 5 * s
    image(f"ct{s + 1}", "SE1", s + 1, encoding, CT_CLASS, [
        "(0008,0008) CS [ORIGINAL\\PRIMARY\\AXIAL]",
        "(0018,0015) CS [HEAD]",
        "(0018,0050) DS [5]",
        "(0018,0060) DS [120]",
        "(0020,0032) DS [-127.5\\-127.5\\%d]" % z,
        "(0020,0037) DS [1\\0\\0\\0\\1\\0]",
        f"(0020,0052) UI [{R}11900]",
        "(0020,1041) DS [%d]" % z,
        "(0028,0030) DS [1\\1]",
        "(0028,1050) DS [40\\500]",
        "(0028,1051) DS [400\\2000]",
        "(0028,1052) DS [-1024]",
        "(0028,1053) DS [1]",
        "(0028,1054) LO [HU]",
        "(0028,1055) LO [SOFT TISSUE\\BONE]",
    ] + pixel_lines(256, 256, "MONOCHROME2", 16, 12, True, raw=f"ct{s + 1}.raw"),
        ct_phantom(z, 1000 + s))

# The same phantom in 2 mm slices from z = 10 to 56 mm, in the frame of reference of the
# 5 mm series: JPEG-LS lossless but for one RLE slice and one deflated slice.
THIN_SLICES = 24
THIN_ENCODINGS = {8: "rle", 16: "deflate"}
for s in range(THIN_SLICES):
    z = 10 + 2 * s
    image(f"thin{s + 1}", "SE6", s + 1, THIN_ENCODINGS.get(s + 1, "jpegls"), CT_CLASS, [
        "(0008,0008) CS [ORIGINAL\\PRIMARY\\AXIAL]",
        "(0018,0015) CS [HEAD]",
        "(0018,0050) DS [2]",
        "(0018,0060) DS [120]",
        "(0020,0032) DS [-127.5\\-127.5\\%d]" % z,
        "(0020,0037) DS [1\\0\\0\\0\\1\\0]",
        f"(0020,0052) UI [{R}11900]",
        "(0020,1041) DS [%d]" % z,
        "(0028,0030) DS [1\\1]",
        "(0028,1050) DS [40\\500]",
        "(0028,1051) DS [80\\2000]",
        "(0028,1052) DS [-1024]",
        "(0028,1053) DS [1]",
        "(0028,1054) LO [HU]",
        "(0028,1055) LO [BRAIN\\BONE]",
    ] + pixel_lines(256, 256, "MONOCHROME2", 16, 12, True, raw=f"thin{s + 1}.raw"),
        ct_phantom(z, 2000 + s))

for s, encoding in enumerate(("implicit", "jpeg-baseline")):
    image(f"mr{s + 1}", "SE2", s + 1, encoding, MR_CLASS, [
        "(0008,0008) CS [ORIGINAL\\PRIMARY\\M\\ND]",
        "(0018,0015) CS [KNEE]",
        "(0018,0020) CS [SE]",
        "(0018,0021) CS [NONE]",
        "(0018,0022) CS []",
        "(0018,0023) CS [2D]",
        "(0018,0050) DS [3]",
        "(0018,0080) DS [4000]",
        "(0018,0081) DS [90]",
        "(0018,0087) DS [1.5]",
        "(0018,0091) IS [1]",
        "(0020,0032) DS [%d\\-64\\64]" % (-3 + 3 * s),
        "(0020,0037) DS [0\\1\\0\\0\\0\\-1]",
        f"(0020,0052) UI [{R}21900]",
        "(0028,0030) DS [1\\1]",
        "(0028,1050) DS [128]",
        "(0028,1051) DS [256]",
    ] + pixel_lines(128, 128, "MONOCHROME2", 8, 8, False, raw=f"mr{s + 1}.raw"),
        mr_rings(s))

for s, (encoding, pixels) in enumerate((("jpeg-baseline", us_colour_bars()),
                                         ("rle", us_colour_field()))):
    image(f"us{s + 1}", "SE3", s + 1, encoding, US_CLASS, [
        "(0008,0008) CS [ORIGINAL\\PRIMARY\\ABDOMINAL]",
        "(0018,0015) CS [ABDOMEN]",
        "(0020,0020) CS []",
    ] + pixel_lines(64, 64, "RGB", 8, 8, False, samples=3, raw=f"us{s + 1}.raw"), pixels)

image("xa1", "SE4", 1, "jpeg-sv6", XA_CLASS, [
    "(0008,0008) CS [ORIGINAL\\PRIMARY\\SINGLE PLANE]",
    "(0018,0015) CS [ABDOMEN]",
    "(0018,0040) IS [5]",
    "(0018,0060) DS [75]",
    "(0018,1063) DS [200]",
    "(0018,1500) CS []",
    "(0018,1510) DS [0]",
    "(0018,1511) DS [0]",
    "(0020,0020) CS []",
    "(0028,0008) IS [5]",
    "(0028,0009) AT (0018,1063)",
    "(0028,1040) CS [LIN]",
] + pixel_lines(96, 96, "MONOCHROME2", 8, 8, False, raw="xa1.raw"), xa_moving_dot(5))

image("ot1", "SE5", 1, "j2k", SC_CLASS, [
    "(0008,0008) CS [DERIVED\\SECONDARY]",
    "(0008,0064) CS [WSD]",
    "(0020,0020) CS [R\\F]",
    "(0028,1050) DS [2048]",
    "(0028,1051) DS [4096]",
] + pixel_lines(128, 128, "MONOCHROME1", 16, 12, False, raw="ot1.raw"),
    radiograph_monochrome1())

red, green, blue = palette_tables()
write("red.lut", red)
write("green.lut", green)
write("blue.lut", blue)
image("ot2", "SE5", 2, "implicit", SC_CLASS, [
    "(0008,0008) CS [DERIVED\\SECONDARY]",
    "(0008,0064) CS [WSD]",
    "(0020,0020) CS []",
    "(0028,1101) US 256\\0\\16",
    "(0028,1102) US 256\\0\\16",
    "(0028,1103) US 256\\0\\16",
    f"(0028,1201) OW ={os.path.join(work, 'red.lut')}",
    f"(0028,1202) OW ={os.path.join(work, 'green.lut')}",
    f"(0028,1203) OW ={os.path.join(work, 'blue.lut')}",
] + pixel_lines(128, 128, "PALETTE COLOR", 8, 8, False, raw="ot2.raw"), palette_image())

# 30 frames of 40 ms: 25 frames a second, as Cine Rate and Recommended Display Frame
# Rate say too; one pulse a run (1.2 s), so a heart rate of 50.
CINE_FRAMES = 30
image("cine1", "SE7", 1, "rle", US_MULTIFRAME_CLASS, [
    "(0008,0008) CS [ORIGINAL\\PRIMARY\\ABDOMINAL]",
    "(0008,2142) IS [1]",
    "(0008,2143) IS [%d]" % CINE_FRAMES,
    "(0008,2144) IS [25]",
    "(0018,0015) CS [ABDOMEN]",
    "(0018,0040) IS [25]",
    "(0018,1063) DS [40]",
    "(0018,1088) IS [50]",
    "(0018,1244) US 0",
    "(0020,0020) CS []",
    "(0028,0008) IS [%d]" % CINE_FRAMES,
    "(0028,0009) AT (0018,1063)",
] + pixel_lines(128, 128, "MONOCHROME2", 8, 8, False, raw="cine1.raw"), us_cine(CINE_FRAMES))

with open(os.path.join(work, "manifest.tsv"), "w") as f:
    for row in manifest:
        f.write("\t".join(row) + "\n")

# What samples/README.md says about each image: content, then pixel format.
CT_FORMAT = "256 x 256, 16 bits allocated, 12 stored, signed, MONOCHROME2"
ABOUT = {
    "ct1": ("Head phantom, slice at z = 20 mm", CT_FORMAT),
    "ct2": ("Head phantom, slice at z = 25 mm", CT_FORMAT),
    "ct3": ("Head phantom, slice at z = 30 mm", CT_FORMAT),
    "ct4": ("Head phantom, slice at z = 35 mm", CT_FORMAT),
    "mr1": ("Gradient with concentric rings, L marker", "128 x 128, 8 bits, MONOCHROME2"),
    "mr2": ("Gradient with rings (phase shifted), L marker", "128 x 128, 8 bits, MONOCHROME2"),
    "us1": ("Eight colour bars over a grey ramp",
            "64 x 64, RGB 8 bits (stored as YBR_FULL_422)"),
    "us2": ("Red/green colour field with a white ring", "64 x 64, RGB 8 bits"),
    "xa1": ("A bright dot moving along a dark diagonal; frame counter squares top left",
            "96 x 96, 5 frames, 8 bits, MONOCHROME2"),
    "ot1": ("Chest-like radiograph, L marker; dense parts stored low",
            "128 x 128, 16 bits allocated, 12 stored, MONOCHROME1"),
    "ot2": ("Colour wheel through a 256-entry palette",
            "128 x 128, 8 bits, PALETTE COLOR (16-bit entries)"),
}
for s in range(THIN_SLICES):
    ABOUT[f"thin{s + 1}"] = (f"Head phantom, slice at z = {10 + 2 * s} mm", CT_FORMAT)
ABOUT["cine1"] = ("Ultrasound-like sector: a vessel pulsing once a run, an echo crossing; "
                  "frame number top left, progress bar at the bottom",
                  f"128 x 128, {CINE_FRAMES} frames, 8 bits, MONOCHROME2")
with open(os.path.join(work, "medium.json"), "w", encoding="utf-8") as f:
    json.dump(dict(patients=PATIENTS, studies=STUDIES, series=SERIES,
                   thin_slices=THIN_SLICES, cine_frames=CINE_FRAMES,
                   images=[dict(key=k, file_id=i, encoding=e, content=ABOUT[k][0],
                                format=ABOUT[k][1]) for k, i, e in manifest]),
              f, ensure_ascii=False)
PY

# --- the images -------------------------------------------------------------------------
rm -rf "$OUT/DICOM" "$OUT/DICOMDIR"
mkdir -p "$OUT"

# $1 encoding, $2 native file (explicit VR little endian), $3 output
encode() {
    case "$1" in
        explicit)      cp "$2" "$3" ;;
        implicit)      dcmconv -q +ti "$2" "$3" ;;
        big)           dcmconv -q +tb "$2" "$3" ;;
        deflate)       dcmconv -q +td "$2" "$3" ;;
        rle)           dcmcrle -q +ot +ff "$2" "$3" ;;
        jpeg-baseline) dcmcjpeg -q +eb +un +ot +ff "$2" "$3" ;;
        jpeg-sv1)      dcmcjpeg -q +e1 +un +ot +ff "$2" "$3" ;;
        jpeg-sv6)      dcmcjpeg -q +el +sv 6 +un +ot +ff "$2" "$3" ;;
        jpegls)        dcmcjpls -q +el +un +ot +ff "$2" "$3" ;;
        j2k)           gdcmconv --j2k "$2" "$3" ;;
        *) echo "make_sample_medium.sh: unknown encoding '$1'" >&2; exit 1 ;;
    esac
}

FILE_IDS=()
while IFS=$'\t' read -r key file_id encoding; do
    dump2dcm -q +te "$WORK/$key.dump" "$WORK/$key.dcm"
    mkdir -p "$OUT/$(dirname "$file_id")"
    encode "$encoding" "$WORK/$key.dcm" "$OUT/$file_id"
    FILE_IDS+=("$file_id")
done <"$WORK/manifest.tsv"

# --- the DICOMDIR -----------------------------------------------------------------------
# General purpose profile; the transfer syntax check only warns (-Nxc), since a medium as
# hospitals write it mixes compressed and uncompressed files.
dcmmkdir -q -Pgp -Nxc -nb +F VELKA_SAMPLE +id "$OUT" +D "$OUT/DICOMDIR" "${FILE_IDS[@]}"

# dcmmkdir gives the DICOMDIR a new Media Storage SOP Instance UID on every run; put a
# fixed one in its place and move every record offset by the change in length.
python3 - "$OUT/DICOMDIR" "$DICOMDIR_SOP" <<'PY'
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

# --- checks -----------------------------------------------------------------------------
fail() { echo "make_sample_medium.sh: $*" >&2; exit 1; }

# Every file reads without a word on stderr.
for file in "$OUT/DICOMDIR" "${FILE_IDS[@]/#/$OUT/}"; do
    dcmdump "$file" >/dev/null 2>"$WORK/stderr" || fail "dcmdump failed on $file"
    [ ! -s "$WORK/stderr" ] || fail "dcmdump complained about $file: $(cat "$WORK/stderr")"
done

# Every lossless encoding gives back the original pixels.
mkdir -p "$WORK/pixels"
while IFS=$'\t' read -r key file_id encoding; do
    decoded="$WORK/$key.decoded.dcm"
    case "$encoding" in
        explicit|implicit|big|deflate) dcmconv -q +te "$OUT/$file_id" "$decoded" ;;
        rle)                   dcmdrle -q "$OUT/$file_id" "$decoded" ;;
        jpeg-sv1|jpeg-sv6)     dcmdjpeg -q "$OUT/$file_id" "$decoded" ;;
        jpegls)                dcmdjpls -q "$OUT/$file_id" "$decoded" ;;
        j2k)                   gdcmconv --raw "$OUT/$file_id" "$decoded" ;;
        *)                     continue ;;                  # lossy
    esac
    mkdir -p "$WORK/pixels/$key"
    dcmdump -q +W "$WORK/pixels/$key" "$decoded" >/dev/null
    cmp -s "$WORK/pixels/$key"/*.raw "$WORK/$key.raw" ||
        fail "$file_id ($encoding) does not decode to the original pixels"
done <"$WORK/manifest.tsv"

# The DICOMDIR: every record offset lands on a record, following them from the root
# reaches every record exactly once, and every referenced file exists (and no other).
python3 - "$OUT" "$WORK/medium.json" <<'PY'
import json
import os
import struct
import sys

import dicom_writer as dw

root_dir = sys.argv[1]
medium = json.load(open(sys.argv[2], encoding="utf-8"))
expected = sorted(image["file_id"] for image in medium["images"])
data = open(os.path.join(root_dir, "DICOMDIR"), "rb").read()
UNDEFINED = 0xFFFFFFFF


def header(pos):
    group, elem = struct.unpack_from("<HH", data, pos)
    if group == 0xFFFE:
        return (group, elem), None, struct.unpack_from("<I", data, pos + 4)[0], pos + 8
    vr = data[pos + 4:pos + 6]
    if dw.is_long(vr.decode("ascii")):
        return (group, elem), vr, struct.unpack_from("<I", data, pos + 8)[0], pos + 12
    return (group, elem), vr, struct.unpack_from("<H", data, pos + 6)[0], pos + 8


def elements(pos, end):
    """Top-level elements of [pos, end) (end None: up to an item delimiter)."""
    while end is None or pos < end:
        tag, vr, length, start = header(pos)
        if tag == (0xFFFE, 0xE00D):
            return
        yield tag, vr, length, start, pos
        pos = start + length


def item_end(start, length):
    if length != UNDEFINED:
        return start + length
    pos = start
    while True:
        tag, vr, length, value = header(pos)
        if tag == (0xFFFE, 0xE00D):
            return value
        if length == UNDEFINED:
            raise SystemExit("nested undefined length is not expected in the DICOMDIR")
        pos = value + length


pos = 132 + 12 + struct.unpack_from("<I", data, 132 + 8)[0]   # past the meta information
top = {}
records = {}                                   # item offset -> {tag: value bytes}
for tag, vr, length, start, _ in elements(pos, len(data)):
    if tag == (0x0004, 0x1220):
        end = None if length == UNDEFINED else start + length
        item = start
        while end is None or item < end:
            itag, _, ilength, istart = header(item)
            if itag == (0xFFFE, 0xE0DD):
                break
            assert itag == (0xFFFE, 0xE000), "expected an item"
            iend = item_end(istart, ilength)
            records[item] = {t: data[s:s + n] for t, _, n, s, _ in elements(istart, iend)}
            item = iend + (8 if ilength == UNDEFINED else 0)
    else:
        top[tag] = data[start:start + length]


def offset(fields, tag):
    return struct.unpack("<I", fields[tag])[0] if tag in fields else 0


first, last = offset(top, (0x0004, 0x1200)), offset(top, (0x0004, 0x1202))
seen = []


LEVELS = ("PATIENT", "STUDY", "SERIES", "IMAGE")


def kind(fields):
    return fields[(0x0004, 0x1430)].decode("ascii").strip()


def walk(at, depth):
    previous = 0
    while at:
        if at not in records:
            raise SystemExit(f"record offset {at} does not point at a record")
        if depth >= len(LEVELS) or kind(records[at]) != LEVELS[depth]:
            raise SystemExit(f"record at {at} is not a {LEVELS[min(depth, 3)]} record")
        seen.append(at)
        walk(offset(records[at], (0x0004, 0x1420)), depth + 1)
        previous, at = at, offset(records[at], (0x0004, 0x1400))
    return previous


if walk(first, 0) != last:
    raise SystemExit("the last root record offset does not match the root chain")
if sorted(seen) != sorted(records) or len(seen) != len(set(seen)):
    raise SystemExit("the record offsets do not reach every record exactly once")

referenced = []
for fields in records.values():
    if (0x0004, 0x1500) in fields:
        file_id = fields[(0x0004, 0x1500)].decode("ascii").rstrip(" \0")
        path = file_id.replace("\\", "/")
        if not os.path.isfile(os.path.join(root_dir, path)):
            raise SystemExit(f"referenced file {file_id} does not exist")
        referenced.append(path)
if sorted(referenced) != expected:
    raise SystemExit(f"referenced files {sorted(referenced)} differ from {expected}")
kinds = [kind(fields) for fields in records.values()]
counts = [kinds.count(level) for level in LEVELS]
if counts != [len(medium[k]) for k in ("patients", "studies", "series", "images")]:
    raise SystemExit(f"unexpected record counts {counts}")
print(f"DICOMDIR: {len(records)} records "
      f"({', '.join(f'{n} {level}' for n, level in zip(counts, LEVELS))}),"
      f" offsets consistent, {len(referenced)} referenced files present")
PY

# --- samples/README.md --------------------------------------------------------------------
python3 - "$OUT" "$WORK/medium.json" "$DICOMDIR_SOP" <<'PY'
import json
import os
import struct
import sys

import dicom_writer as dw

root_dir, medium_path, dicomdir_sop = sys.argv[1:]
medium = json.load(open(medium_path, encoding="utf-8"))
patients, studies, series = medium["patients"], medium["studies"], medium["series"]

ENCODINGS = {
    "explicit": ("Explicit VR Little Endian", "1.2.840.10008.1.2.1"),
    "implicit": ("Implicit VR Little Endian", "1.2.840.10008.1.2"),
    "big": ("Explicit VR Big Endian", "1.2.840.10008.1.2.2"),
    "deflate": ("Deflated Explicit VR Little Endian", "1.2.840.10008.1.2.1.99"),
    "rle": ("RLE Lossless", "1.2.840.10008.1.2.5"),
    "jpeg-baseline": ("JPEG Baseline (process 1), lossy, quality 90", "1.2.840.10008.1.2.4.50"),
    "jpeg-sv1": ("JPEG Lossless, first-order prediction (process 14, selection value 1)",
                 "1.2.840.10008.1.2.4.70"),
    "jpeg-sv6": ("JPEG Lossless (process 14), selection value 6", "1.2.840.10008.1.2.4.57"),
    "jpegls": ("JPEG-LS Lossless", "1.2.840.10008.1.2.4.80"),
    "j2k": ("JPEG 2000 (lossless only)", "1.2.840.10008.1.2.4.90"),
}


def meta(path):
    """(0002,0010) and (0002,0013) of a file, from its explicit VR little endian meta group."""
    data = open(path, "rb").read(1024)
    pos, found = 132, {}
    while data[pos:pos + 2] == b"\x02\x00":
        elem = struct.unpack_from("<H", data, pos + 2)[0]
        if dw.is_long(data[pos + 4:pos + 6].decode("ascii")):
            length, start = struct.unpack_from("<I", data, pos + 8)[0], pos + 12
        else:
            length, start = struct.unpack_from("<H", data, pos + 6)[0], pos + 8
        found[elem] = data[start:start + length]
        pos = start + length
    return tuple(found.get(e, b"").decode("ascii").rstrip(" \0") for e in (0x0010, 0x0013))


def size(path):
    return os.path.getsize(os.path.join(root_dir, path))


def folder_of(series_key):
    return series[series_key]["folder"]


thin, cine = medium["thin_slices"], medium["cine_frames"]
# The file name of the thin slice in the given encoding.
thin_in = {image["encoding"]: image["file_id"].rsplit("/", 1)[1]
           for image in medium["images"] if image["key"].startswith("thin")}


lines = [
    "# Sample medium",
    "",
    "This folder is laid out as a patient CD looks once copied to disk: a `DICOMDIR` at the",
    "top and the images below `DICOM/`, in upper-case names of at most eight characters and",
    "without extensions; use it to try the viewer by hand.",
    "",
    "Made by `tools/make_sample_medium.sh` (dcmtk 3.6.7 and gdcm 3.0.21 from Debian 12). Run",
    "it again to rebuild everything here, this file included; the output is byte-identical",
    "from run to run. Do not edit these files by hand. Every image is synthetic: no person's",
    "data is on this medium.",
    "",
    "## Patients, studies, series",
    "",
    "| patient | ID | birth date, sex | (0008,0005) | study | date | description | series | modality | folder |",
    "|---|---|---|---|---|---|---|---|---|---|",
]
for series_key, se in series.items():
    st = studies[se["study"]]
    pa = patients[st["patient"]]
    lines.append(
        f"| {pa['name']} | {pa['id']} | {pa['birth']}, {pa['sex']} | "
        f"{pa['charset'] or '(none)'} | {st['id']} | {st['date']} | {st['description']} | "
        f"{se['number']} {se['description']} | {se['modality']} | `{se['folder']}/` |")

lines += [
    "",
    "## Images",
    "",
    "| file | content | pixels | encoding | transfer syntax | bytes |",
    "|---|---|---|---|---|---|",
]
total = 0
for image in medium["images"]:
    name, uid = ENCODINGS[image["encoding"]]
    written_uid, _ = meta(os.path.join(root_dir, image["file_id"]))
    if written_uid != uid:
        raise SystemExit(f"{image['file_id']}: transfer syntax {written_uid}, expected {uid}")
    n = size(image["file_id"])
    total += n
    lines.append(f"| `{image['file_id']}` | {image['content']} | {image['format']} | {name} | "
                 f"`{uid}` | {n} |")
dicomdir_size = size("DICOMDIR")
total += dicomdir_size

lines += [
    "",
    f"`DICOMDIR` is {dicomdir_size} bytes. Besides this README the medium holds "
    f"{len(medium['images']) + 1} files,",
    f"{total} bytes in all.",
    "",
    "## The DICOMDIR",
    "",
    "- Written by `dcmmkdir` with the general purpose profile (`-Pgp`); its transfer syntax",
    "  check is lowered to a warning (`-Nxc`), since a medium as hospitals write it mixes",
    "  compressed and uncompressed files. File-set ID `VELKA_SAMPLE`, explicit VR little",
    "  endian, items of explicit length.",
    f"- (0002,0003) is the fixed UID `{dicomdir_sop}`, in place of",
    "  the one dcmmkdir draws at random; the record offsets are moved to match. The script",
    "  then follows the offsets from (0004,1200) and checks that they reach every record",
    "  exactly once, in PATIENT / STUDY / SERIES / IMAGE order, and that every referenced",
    "  file exists.",
    f"- {len(patients)} PATIENT, {len(studies)} STUDY, {len(series)} SERIES and "
    f"{len(medium['images'])} IMAGE records.",
    "  A Referenced File ID has one value per path component; shown with backslashes",
    "  between them: `DICOM\\P0001\\S0001\\I0001`.",
    "- The records of the second patient carry (0008,0005) `ISO_IR 100` and Latin-1 text:",
    "  the patient name `MÜLLER^ANNA` (Ü = 0xDC) and the study description",
    "  `Oberbauch, Gefäße` (ä = 0xE4, ß = 0xDF). The records of the first patient carry no",
    "  Specific Character Set.",
    "- IMAGE records carry (0004,1510) to (0004,1512): the SOP class, SOP instance and",
    "  transfer syntax of the file, so the encoding of each image can be read from the",
    "  DICOMDIR alone.",
    "",
    "## What each image exercises",
    "",
    "- CT (`DICOM/P0001/S0001/`): stored value = HU + 1024 in 12 signed bits (Pixel",
    "  Representation 1); Rescale Intercept -1024, Slope 1, Rescale Type `HU`. Outside the",
    "  scanned circle the value is -2000 HU, stored as -976, so negative stored values occur.",
    "  Six inserts on a ring, clockwise from the top: air (-1000 HU), fat (-100), water (0),",
    "  blood (60), contrast (300), bone (1000); skull 900 HU, filling 35 HU, centre 80 HU;",
    "  the inserts grow from slice to slice, as cones: radius 9 + 0.4 (z - 20) mm (the",
    "  centre 4 + 0.4 (z - 20) mm). Two windows: centre 40 / width 400",
    "  (`SOFT TISSUE`) and 500 / 2000 (`BONE`). Four slices, four encodings. Every",
    "  lossless file on the medium decodes to exactly the pixels the script generated",
    "  (the script checks this).",
    f"- CT 2 mm (`{folder_of('SE6')}/`): the same phantom in {thin} slices of 2 mm, z = 10 to",
    f"  {10 + 2 * (thin - 1)} mm, Instance Number rising with z, in the frame of reference of the 5 mm series:",
    "  the geometry is the same, only the noise differs. Windows 40 / 80 (`BRAIN`) and",
    f"  500 / 2000 (`BONE`). JPEG-LS lossless but for `{thin_in['rle']}`, RLE (16 bits: two segments,",
    f"  high bytes then low bytes), and `{thin_in['deflate']}`, deflated explicit VR little endian. The",
    "  folder numbers follow the order the series were added, not the series numbers: this",
    "  series of the first study is in `S0003`, after the MR series in `S0002`.",
    "- MR (`DICOM/P0001/S0002/`): 8-bit, window 128 / 256. The JPEG baseline file is lossy:",
    "  it carries (0028,2110) `01`, a Derivation Description and Image Type `DERIVED\\...`",
    "  (so does the JPEG baseline US image).",
    "- US (`DICOM/P0002/S0001/`): colour. The JPEG baseline file is stored as",
    "  `YBR_FULL_422` (the encoder converts RGB to YCbCr); the RLE file stays `RGB` with one",
    "  RLE segment per colour.",
    "- XA (`DICOM/P0002/S0002/`): 5 frames, Frame Time 200 ms, Frame Increment Pointer",
    "  (0018,1063); one JPEG fragment per frame and a Basic Offset Table with 5 entries.",
    "- OT `I0001`: MONOCHROME1, so low stored values show white: spine, ribs and the L",
    "  marker are stored low. Window 2048 / 4096. Written by gdcm (its own implementation",
    "  class UID and version name in the meta information).",
    "- OT `I0002`: PALETTE COLOR with three 256-entry tables of 16 bits (descriptor",
    "  `256\\0\\16`); entry 0 is black, entries 1 to 255 run around the hue circle. In",
    "  implicit VR, so the descriptors reach the reader without a VR (US or SS).",
    f"- US cine (`{folder_of('SE7')}/`): Ultrasound Multi-frame Image Storage, {cine} frames,",
    "  Frame Time 40 ms with Frame Increment Pointer (0018,1063); Cine Rate (0018,0040) and",
    "  Recommended Display Frame Rate (0008,2144) 25 a second, the same rate; Start Trim 1,",
    f"  Stop Trim {cine}, Preferred Playback Sequencing 0 (looping), Heart Rate 50 (one pulse a",
    f"  run of {cine} x 40 ms). RLE: one fragment per frame and a Basic Offset Table with",
    f"  {cine} entries. No stored window. The frame number is drawn top left, counting from 1.",
    "",
]
with open(os.path.join(root_dir, "README.md"), "w", encoding="utf-8") as f:
    f.write("\n".join(lines))
PY

size_kb=$(du -sk "$OUT" | cut -f1)
[ "$size_kb" -lt 2048 ] || fail "samples/ takes ${size_kb} KB, more than 2 MB"

echo "sample medium written to $OUT (${size_kb} KB)"
