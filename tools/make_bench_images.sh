#!/usr/bin/env bash
# Makes the images the preview and render benchmarks (bench/PreviewBench.cpp,
# bench/RenderBench.cpp) read: a 512 x 512 and a 2048 x 2048 grey image of 16 bits
# allocated (12 stored) and a 4000 x 3000 RGB image, each native and compressed as RLE,
# JPEG lossless, JPEG-LS and JPEG 2000 (lossless), the RGB one also as JPEG baseline.
#
# Usage: tools/make_bench_images.sh [OUT]     (OUT defaults to bench-data/images)
#
# With --series, it makes instead a series of COUNT 512 x 512 grey slices of one study and
# series, whose body section changes from slice to slice (the lungs open and close, the
# organs move): OUT/native/slice-0001.dcm ... and the same slices as JPEG lossless in
# OUT/jpeg-lossless and as JPEG-LS in OUT/jpeg-ls. bench/BenchData.cpp runs it for the
# scrolling benchmark.
#
#        tools/make_bench_images.sh --series COUNT OUT
#
# The native images are written here from formulas: soft-edged ellipses over a smooth
# background, the way a body section or a photograph looks, plus noise from a seeded
# generator, so that codecs work as hard as on real images. UIDs are fixed and no tool
# is allowed a fresh one: two runs give the same files.
#
# Needs: dcmcrle, dcmcjpeg, dcmcjpls (Debian package dcmtk), gdcmconv (libgdcm-tools),
# python3. It installs nothing.

set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SERIES=0
if [[ "${1:-}" == --series ]]; then
    if (($# != 3)) || ! [[ "$2" =~ ^[1-9][0-9]{0,3}$ ]]; then
        echo "usage: tools/make_bench_images.sh --series COUNT OUT   (COUNT from 1 to 9999)" >&2
        exit 2
    fi
    SERIES="$2"
    OUT="$3"
else
    OUT="${1:-$REPO_ROOT/bench-data/images}"
fi
# The Python below writes its DICOM bytes with tools/dicom_writer.py.
export PYTHONPATH="$REPO_ROOT/tools${PYTHONPATH:+:$PYTHONPATH}"

missing=()
for tool in dcmcrle:dcmtk dcmcjpeg:dcmtk dcmcjpls:dcmtk gdcmconv:libgdcm-tools python3:python3; do
    if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
        missing+=("${tool#*:}")
    fi
done
if ((${#missing[@]} > 0)); then
    packages="$(printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' ')"
    echo "make_bench_images.sh: tools are missing; install the Debian packages: apt-get install ${packages% }" >&2
    exit 1
fi

mkdir -p "$OUT"
cd "$OUT"
if ((SERIES > 0)); then
    rm -rf native jpeg-lossless jpeg-ls
    mkdir native jpeg-lossless jpeg-ls
else
    rm -f grey512-*.dcm grey2048-*.dcm rgb4000x3000-*.dcm
fi

python3 - "$SERIES" <<'PY'
"""Writes the native benchmark images (explicit VR little endian): the single images, or
with a count above 0 as argument the slices of the series into native/."""
import math
import random
import sys
from array import array

from dicom_writer import EXPLICIT_LE, element, file_header, us

UID_ROOT = "2.25.4418207736150934"
SC_CLASS = "1.2.840.10008.5.1.4.1.1.7"  # Secondary Capture Image Storage


def write_file(name, number, width, height, grey, pixels, series=None, slice_number=None):
    """`series`: the number the study and series UIDs are made from (`number` when
    none); `slice_number`: the Instance Number, written only when given."""
    series = number if series is None else series
    instance = f"{UID_ROOT}.{number}"
    data = (element(0x0008, 0x0016, "UI", SC_CLASS)
            + element(0x0008, 0x0018, "UI", instance)
            + element(0x0008, 0x0060, "CS", "OT")
            + element(0x0010, 0x0010, "PN", "BENCH^IMAGE")
            + element(0x0010, 0x0020, "LO", f"BENCH{series}")
            + element(0x0020, 0x000D, "UI", f"{UID_ROOT}.{series}.1")
            + element(0x0020, 0x000E, "UI", f"{UID_ROOT}.{series}.2"))
    if slice_number is not None:
        data += element(0x0020, 0x0013, "IS", str(slice_number))
    data += (us(0x0028, 0x0002, 1 if grey else 3)
            + element(0x0028, 0x0004, "CS", "MONOCHROME2" if grey else "RGB"))
    if not grey:
        data += us(0x0028, 0x0006, 0)
    data += (us(0x0028, 0x0010, height)
             + us(0x0028, 0x0011, width)
             + us(0x0028, 0x0100, 16 if grey else 8)
             + us(0x0028, 0x0101, 12 if grey else 8)
             + us(0x0028, 0x0102, 11 if grey else 7)
             + us(0x0028, 0x0103, 0)
             + element(0x7FE0, 0x0010, "OW" if grey else "OB", pixels))
    with open(name, "wb") as out:
        out.write(file_header(EXPLICIT_LE, SC_CLASS, instance, UID_ROOT + ".9999") + data)


class Ellipse:
    """A soft-edged ellipse, blended over what lies below it; `edge` pixels wide."""

    def __init__(self, cx, cy, rx, ry, levels, edge=4.0):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.levels = levels
        self.sharpness = min(rx, ry) / (2.0 * edge)

    def paint(self, y, channels):
        dy = (y - self.cy) / self.ry
        if abs(dy) >= 1:
            return
        half = self.rx * math.sqrt(1 - dy * dy)
        first = max(0, int(self.cx - half))
        last = min(len(channels[0]), int(self.cx + half) + 1)
        dy2, cx, rx, sharp = dy * dy, self.cx, self.rx, self.sharpness
        weights = [min(1.0, (1.0 - ((x - cx) / rx) ** 2 - dy2) * sharp) for x in range(first, last)]
        for row, level in zip(channels, self.levels):
            row[first:last] = [v + max(w, 0.0) * (level - v) for v, w in zip(row[first:last], weights)]


def lane_noise(rng, lanes, lane_bytes, mask):
    """`lanes` noise values packed in one integer: the sum of two masked random draws."""
    pattern = int.from_bytes(bytes([mask]) + b"\0" * (lane_bytes - 1), "little")
    full = int.from_bytes(pattern.to_bytes(lane_bytes, "little") * lanes, "little")
    draw = lambda: int.from_bytes(rng.randbytes(lanes * lane_bytes), "little") & full
    return draw() + draw()


def grey_image(size, seed, z=None):
    """A body section: air, the trunk, two lungs, organs and a vertebra; 12-bit values.
    `z` from 0 to 1 places the section along a series: the trunk swells, the lungs open
    and close and two organs move; none gives the single benchmark image."""
    s = size
    trunk, lung, shift = 1.0, 1.0, 0.0
    if z is not None:
        trunk = 0.94 + 0.06 * math.sin(math.pi * z)
        lung = 0.55 + 0.45 * math.sin(math.pi * z)
        shift = 0.06 * math.cos(2 * math.pi * z)
    shapes = [
        Ellipse(0.50 * s, 0.52 * s, 0.42 * s * trunk, 0.34 * s * trunk, [1030]),
        Ellipse(0.33 * s, 0.45 * s, 0.12 * s * lung, 0.17 * s * lung, [170]),
        Ellipse(0.67 * s, 0.45 * s, 0.12 * s * lung, 0.17 * s * lung, [190]),
        Ellipse((0.55 + shift) * s, 0.66 * s, 0.15 * s, 0.09 * s, [1090]),
        Ellipse((0.42 - shift) * s, 0.62 * s, 0.06 * s, 0.05 * s, [1200]),
        Ellipse(0.50 * s, 0.78 * s, 0.05 * s, 0.045 * s, [2100]),
        Ellipse(0.50 * s, 0.78 * s, 0.028 * s, 0.025 * s, [1250]),
    ]
    rng = random.Random(seed)
    texture = [45.0 * math.sin(x * 9.0 / s) for x in range(s)]
    rows = []
    for y in range(s):
        row = [40.0] * s
        for shape in shapes:
            shape.paint(y, [row])
        swell = math.cos(y * 7.0 / s)
        base = array("H", [int(v + t * swell) if v > 400 else int(v) for v, t in zip(row, texture)])
        if sys.byteorder != "little":
            base.byteswap()
        total = int.from_bytes(base.tobytes(), "little") + lane_noise(rng, s, 2, 0x1F)
        rows.append(total.to_bytes(2 * s, "little"))
    return b"".join(rows)


def rgb_image(width, height, seed):
    """A photograph of skin: a shaded background with lesions and a dark ruler mark."""
    w, h = width, height
    shapes = [
        Ellipse(0.45 * w, 0.50 * h, 0.30 * w, 0.36 * h, [214, 168, 140], edge=30),
        Ellipse(0.40 * w, 0.45 * h, 0.06 * w, 0.07 * h, [120, 72, 50], edge=12),
        Ellipse(0.41 * w, 0.46 * h, 0.025 * w, 0.03 * h, [70, 40, 30], edge=8),
        Ellipse(0.62 * w, 0.62 * h, 0.04 * w, 0.035 * h, [190, 80, 80], edge=10),
        Ellipse(0.25 * w, 0.70 * h, 0.015 * w, 0.012 * h, [90, 60, 45], edge=4),
        Ellipse(0.88 * w, 0.15 * h, 0.08 * w, 0.01 * h, [30, 30, 30], edge=2),
    ]
    rng = random.Random(seed)
    shade = [(180 + 25 * x / w, 140 + 20 * x / w, 118 + 15 * x / w) for x in range(w)]
    shades = [[c[k] for c in shade] for k in range(3)]
    rows = []
    for y in range(h):
        light = 12.0 * math.sin(math.pi * y / h)
        channels = [[v + light for v in shades[k]] for k in range(3)]
        for shape in shapes:
            shape.paint(y, channels)
        row = bytearray(3 * w)
        for k in range(3):
            row[k::3] = bytes(int(v) for v in channels[k])
        total = int.from_bytes(row, "little") + lane_noise(rng, 3 * w, 1, 0x07)
        rows.append(total.to_bytes(3 * w, "little"))
    return b"".join(rows)


count = int(sys.argv[1])
if count > 0:
    # One study and series (number 100000); slice k, from 1, is instance 100000 + k, its
    # noise seeded with 10000 + k.
    for k in range(1, count + 1):
        z = (k - 1) / max(count - 1, 1)
        write_file(f"native/slice-{k:04d}.dcm", 100000 + k, 512, 512, True, grey_image(512, 10000 + k, z),
                   series=100000, slice_number=k)
else:
    write_file("grey512-native.dcm", 512, 512, 512, True, grey_image(512, 512))
    write_file("grey2048-native.dcm", 2048, 2048, 2048, True, grey_image(2048, 2048))
    write_file("rgb4000x3000-native.dcm", 4000, 4000, 3000, False, rgb_image(4000, 3000, 4000))
PY

if ((SERIES > 0)); then
    for native in native/slice-*.dcm; do
        slice="${native#native/}"
        dcmcjpeg -q +un +e1 "$native" "jpeg-lossless/$slice"
        dcmcjpls -q +un +el "$native" "jpeg-ls/$slice"
    done
    du -sh native jpeg-lossless jpeg-ls
    exit 0
fi

for image in grey512 grey2048 rgb4000x3000; do
    native="$image-native.dcm"
    dcmcrle -q "$native" "$image-rle.dcm"
    dcmcjpeg -q +un +e1 "$native" "$image-jpeg-lossless.dcm"
    dcmcjpls -q +un +el "$native" "$image-jpeg-ls.dcm"
    gdcmconv --quiet --j2k "$native" "$image-jpeg2000.dcm"
done
dcmcjpeg -q +un +eb +q 90 rgb4000x3000-native.dcm rgb4000x3000-jpeg-baseline.dcm

ls -l "$OUT"
