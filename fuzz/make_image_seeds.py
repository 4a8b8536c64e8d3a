#!/usr/bin/env python3
"""Writes the seed corpus of the image fuzzer (fuzz/ImageFuzzer.cpp).

Tiny images (a few pixels a side) of every route through frame decoding: native 8, 12,
16 and 32 bits, signed, MONOCHROME1 and 2, palette colour with short tables, RGB in both
planar configurations, the YBR forms, ARGB, CMYK, RLE of one and three samples and of 16
bits, several frames, a VOI LUT, a padding value and a pixel aspect ratio. The codecs of
JPEG, JPEG-LS and JPEG 2000 get the first fragment of the image fixtures, under both
their own attributes and attributes that do not fit them, and a JPEG 2000 codestream of
empty packets whose frame header the fuzzer can grow. The image fixtures and the images
of the sample medium are copied as they are.

    python3 fuzz/make_image_seeds.py [OUTPUT_DIR]     # default: /tmp/fuzz-image-seeds

Standard library only; the output is byte-identical from run to run.
"""
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures", "imaging")
SAMPLE_IMAGES = os.path.join(HERE, "..", "samples", "DICOM")

sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import dicom_writer as dw  # noqa: E402
from dicom_writer import element, encapsulated, item, sequence, ss, text, uid, us  # noqa: E402

EXPLICIT_LE = dw.EXPLICIT_LE
RLE = "1.2.840.10008.1.2.5"
JPEG_BASELINE = "1.2.840.10008.1.2.4.50"
JPEG_EXTENDED = "1.2.840.10008.1.2.4.51"
JPEG_LOSSLESS = "1.2.840.10008.1.2.4.70"
JPEG_LS = "1.2.840.10008.1.2.4.80"
JPEG_LS_NEAR = "1.2.840.10008.1.2.4.81"
J2K = "1.2.840.10008.1.2.4.90"
J2K_LOSSY = "1.2.840.10008.1.2.4.91"
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
INSTANCE_UID = "2.25.31370861424558107"
# The header of top-level encapsulated pixel data, as the fixtures have it.
ENCAPSULATED_PIXEL_DATA = dw.header(0x7FE0, 0x0010, "OB", dw.UNDEFINED)


def file_header(transfer_syntax):
    return dw.file_header(transfer_syntax, SECONDARY_CAPTURE, INSTANCE_UID)


def image(
    rows,
    columns,
    bits,
    pixels,
    photometric="MONOCHROME2",
    samples=1,
    stored=None,
    signed=0,
    planar=None,
    frames=None,
    syntax=EXPLICIT_LE,
    modality="OT",
    aspect=None,
    after28=b"",
):
    """A file with preamble and meta information; `pixels` is the native value (bytes) or a
    one-element tuple holding the encapsulated pixel data element."""
    stored = bits if stored is None else stored
    head = (
        element(0x0008, 0x0016, "UI", uid(SECONDARY_CAPTURE))
        + element(0x0008, 0x0018, "UI", uid(INSTANCE_UID))
        + element(0x0008, 0x0060, "CS", text(modality))
        + element(0x0010, 0x0010, "PN", text("SEED^IMAGE"))
    )
    module = us(0x0028, 0x0002, samples)
    if photometric is not None:
        module += element(0x0028, 0x0004, "CS", text(photometric))
    if planar is not None:
        module += us(0x0028, 0x0006, planar)
    if frames is not None:
        module += element(0x0028, 0x0008, "IS", text(str(frames)))
    module += us(0x0028, 0x0010, rows) + us(0x0028, 0x0011, columns)
    if aspect is not None:
        module += element(0x0028, 0x0034, "IS", text(aspect))
    module += us(0x0028, 0x0100, bits) + us(0x0028, 0x0101, stored)
    module += us(0x0028, 0x0102, max(stored - 1, 0)) + us(0x0028, 0x0103, signed)
    if isinstance(pixels, bytes):
        vr = "OW" if bits > 8 else "OB"
        pixel_data = element(0x7FE0, 0x0010, vr, pixels)
    else:
        pixel_data = pixels[0]
    return file_header(syntax) + head + module + after28 + pixel_data


def ramp(count, step=37, start=0):
    return bytes((start + i * step) & 0xFF for i in range(count))


def words(values, signed=False):
    return dw.pack("SS" if signed else "US", *values)


def longs(values, signed=False):
    return dw.pack("SL" if signed else "UL", *values)


# ---- RLE ----


def rle_segment(data):
    """PackBits: replicate runs where bytes repeat, literal runs elsewhere."""
    out = bytearray()
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and run < 128 and data[i + run] == data[i]:
            run += 1
        if run >= 3:
            out += bytes([(257 - run) & 0xFF, data[i]])
            i += run
            continue
        start = i
        while i < len(data) and i - start < 128:
            if i + 2 < len(data) and data[i] == data[i + 1] == data[i + 2]:
                break
            i += 1
        out += bytes([i - start - 1]) + data[start:i]
    return bytes(out) + b"\x80" if len(out) % 2 else bytes(out)  # a no-op byte evens the segment


def rle_fragment(planes):
    segments = [rle_segment(p) for p in planes]
    offsets = []
    position = 64
    for s in segments:
        offsets.append(position)
        position += len(s)
    header = struct.pack("<I", len(segments)) + b"".join(struct.pack("<I", o) for o in offsets)
    header += b"\0" * (64 - len(header))
    return header + b"".join(segments)


def byte_planes(pixels, samples, bytes_per_sample):
    """Segments in RLE order: per sample, most significant byte first."""
    planes = []
    step = samples * bytes_per_sample
    for s in range(samples):
        for b in reversed(range(bytes_per_sample)):
            planes.append(pixels[s * bytes_per_sample + b :: step])
    return planes


# ---- fixtures ----


def first_fragments(path, count=1):
    """The fragments of the top-level encapsulated pixel data of an explicit LE fixture."""
    data = open(path, "rb").read()
    start = data.rfind(ENCAPSULATED_PIXEL_DATA)
    if start < 0:
        return []
    position = start + len(ENCAPSULATED_PIXEL_DATA)
    fragments = []
    while position + 8 <= len(data):
        group, elem, length = struct.unpack_from("<HHI", data, position)
        position += 8
        if (group, elem) != (0xFFFE, 0xE000):
            break
        fragments.append(data[position : position + length])
        position += length
    return fragments[1 : 1 + count]  # item 0 is the offset table


# ---- the seeds ----


def native_seeds():
    seeds = {}
    seeds["native_grey8_8x8"] = image(8, 8, 8, ramp(64))
    seeds["native_grey8_mono1_padding_3x5"] = image(
        3, 5, 8, ramp(15, 17), photometric="MONOCHROME1", after28=us(0x0028, 0x0120, 0)
    )
    seeds["native_grey12_in16_16x4"] = image(16, 4, 16, words(range(0, 4096, 64)), stored=12)
    seeds["native_grey12_packed_4x4"] = image(4, 4, 12, ramp(24, 53), stored=12)
    seeds["native_grey16_signed_window_rescale_3x5"] = image(
        3,
        5,
        16,
        words([(-3000 + 411 * i) for i in range(15)], signed=True),
        signed=1,
        modality="CT",
        after28=element(0x0028, 0x1050, "DS", text("40"))
        + element(0x0028, 0x1051, "DS", text("400"))
        + element(0x0028, 0x1052, "DS", text("-1024"))
        + element(0x0028, 0x1053, "DS", text("1")),
    )
    seeds["native_grey16_padding_ct_4x4"] = image(
        4,
        4,
        16,
        words([0x8000] * 4 + [100 * i for i in range(12)]),
        signed=1,
        modality="CT",
        after28=us(0x0028, 0x0120, 0x8000),
    )
    seeds["native_grey16_smallest_largest_4x4"] = image(
        4, 4, 16, words(range(0, 1600, 100)), after28=us(0x0028, 0x0106, 0) + us(0x0028, 0x0107, 1500)
    )
    seeds["native_grey32_4x4"] = image(4, 4, 32, longs(range(0, 1 << 24, 1 << 20)))
    seeds["native_grey32_signed_mono1_3x3"] = image(
        3, 3, 32, longs([-70000 + 20000 * i for i in range(9)], signed=True), signed=1, photometric="MONOCHROME1"
    )
    lut = item(
        us(0x0028, 0x3002, 16, 0, 12), element(0x0028, 0x3006, "OW", words(range(0, 4096, 256))), defined=True
    )
    seeds["native_grey16_voi_lut_4x4"] = image(
        4, 4, 16, words(range(0, 32, 2)), stored=12, after28=sequence(0x0028, 0x3010, [lut], defined=True)
    )
    signed_lut = item(
        ss(0x0028, 0x3002, 8, -4, 8), element(0x0028, 0x3006, "OW", words(range(0, 256, 32))), defined=True
    )
    seeds["native_grey16_voi_lut_signed_4x4"] = image(
        4, 4, 16, words(range(-8, 8), signed=True), signed=1, after28=sequence(0x0028, 0x3010, [signed_lut])
    )
    seeds["native_grey8_aspect_2_1_4x8"] = image(4, 8, 8, ramp(32), aspect="2\\1")
    seeds["native_grey8_aspect_1_3_6x2"] = image(6, 2, 8, ramp(12), aspect="1\\3")
    seeds["native_grey8_three_frames_4x4"] = image(4, 4, 8, ramp(48, 11), frames=3)
    seeds["native_grey16_two_frames_3x5"] = image(3, 5, 16, words(range(0, 3000, 100)), frames=2)
    return seeds


def palette_seeds():
    seeds = {}

    def tables(count, first, bits, data):
        return (
            us(0x0028, 0x1101, count, first, bits)
            + us(0x0028, 0x1102, count, first, bits)
            + us(0x0028, 0x1103, count, first, bits)
            + element(0x0028, 0x1201, "OW", data[0])
            + element(0x0028, 0x1202, "OW", data[1])
            + element(0x0028, 0x1203, "OW", data[2])
        )

    t16 = tables(16, 0, 16, [words([i * 4096 for i in range(16)]), words([0xFFFF - i * 4096 for i in range(16)]), words([0x8000] * 16)])
    seeds["palette8_tables16_short_8x8"] = image(8, 8, 8, ramp(64, 5), photometric="PALETTE COLOR", after28=t16)
    t8 = tables(8, 2, 8, [ramp(8, 32), ramp(8, 64), ramp(8, 16)])
    seeds["palette8_tables8_first2_4x4"] = image(4, 4, 8, ramp(16, 3), photometric="PALETTE COLOR", after28=t8)
    t16_4 = tables(4, 100, 16, [words([0, 0x4000, 0x8000, 0xFFFF])] * 3)
    seeds["palette16_short_tables_4x4"] = image(
        4, 4, 16, words([98 + (i % 8) for i in range(16)]), photometric="PALETTE COLOR", after28=t16_4
    )
    seeds["palette_inferred_no_photometric_4x4"] = image(4, 4, 8, ramp(16), photometric=None, after28=t8)
    return seeds


def colour_seeds():
    seeds = {}
    rgb = bytes((x * 40, y * 60, 255 - x * 20) [c] for y in range(4) for x in range(4) for c in range(3))
    planes = bytes(rgb[c::3][i] for c in range(3) for i in range(16))
    seeds["rgb8_planar0_4x4"] = image(4, 4, 8, rgb, photometric="RGB", samples=3, planar=0)
    seeds["rgb8_planar1_4x4"] = image(4, 4, 8, planes, photometric="RGB", samples=3, planar=1)
    seeds["rgb_inferred_no_photometric_3x5"] = image(3, 5, 8, ramp(45), photometric=None, samples=3)
    seeds["rgb16_4x2"] = image(4, 2, 16, words(range(0, 24 * 1000, 1000)), photometric="RGB", samples=3)
    seeds["ybr_full_4x4"] = image(4, 4, 8, ramp(48, 29), photometric="YBR_FULL", samples=3, planar=0)
    seeds["ybr_full_planar1_4x4"] = image(4, 4, 8, ramp(48, 29), photometric="YBR_FULL", samples=3, planar=1)
    # 4:2:2 holds Y Y Cb Cr per two pixels: two thirds of the full size.
    seeds["ybr_full_422_4x4"] = image(4, 4, 8, ramp(32, 41), photometric="YBR_FULL_422", samples=3, planar=0)
    seeds["ybr_full_422_full_size_4x4"] = image(4, 4, 8, ramp(48, 41), photometric="YBR_FULL_422", samples=3)
    seeds["ybr_partial_422_6x2"] = image(2, 6, 8, ramp(24, 19), photometric="YBR_PARTIAL_422", samples=3)
    seeds["ybr_partial_422_odd_3x5"] = image(3, 5, 8, ramp(30, 19), photometric="YBR_PARTIAL_422", samples=3)
    seeds["ybr_ict_4x4"] = image(4, 4, 8, ramp(48, 7), photometric="YBR_ICT", samples=3)
    seeds["argb_4x4"] = image(4, 4, 8, ramp(64, 13), photometric="ARGB", samples=4)
    seeds["cmyk_4x4"] = image(4, 4, 8, ramp(64, 23), photometric="CMYK", samples=4)
    seeds["cmyk_planar1_3x3"] = image(3, 3, 8, ramp(36, 23), photometric="CMYK", samples=4, planar=1)
    seeds["rgba_4x4"] = image(4, 4, 8, ramp(64, 31), photometric="RGBA", samples=4)
    seeds["rgb8_two_frames_aspect_3x3"] = image(
        3, 3, 8, ramp(54, 9), photometric="RGB", samples=3, frames=2, aspect="3\\2"
    )
    return seeds


def rle_seeds():
    seeds = {}
    grey = bytes([10] * 20 + list(range(20, 64)))
    seeds["rle_grey8_8x8"] = image(8, 8, 8, (encapsulated([rle_fragment([grey])]),), syntax=RLE)
    rgb = ramp(48, 3)
    seeds["rle_rgb8_4x4"] = image(
        4, 4, 8, (encapsulated([rle_fragment(byte_planes(rgb, 3, 1))]),), photometric="RGB", samples=3, planar=0, syntax=RLE
    )
    seeds["rle_rgb8_planar1_4x4"] = image(
        4, 4, 8, (encapsulated([rle_fragment(byte_planes(rgb, 3, 1))]),), photometric="RGB", samples=3, planar=1, syntax=RLE
    )
    seeds["rle_ybr_full_4x4"] = image(
        4, 4, 8, (encapsulated([rle_fragment(byte_planes(rgb, 3, 1))]),), photometric="YBR_FULL", samples=3, syntax=RLE
    )
    grey16 = words([(i * 1234) & 0xFFFF for i in range(15)])
    seeds["rle_grey16_signed_3x5"] = image(
        3, 5, 16, (encapsulated([rle_fragment(byte_planes(grey16, 1, 2))]),), signed=1, syntax=RLE
    )
    frames = [rle_fragment([ramp(16, 7, k)]) for k in range(3)]
    seeds["rle_grey8_three_frames_4x4"] = image(4, 4, 8, (encapsulated(frames),), frames=3, syntax=RLE)
    seeds["rle_palette8_4x4"] = image(
        4,
        4,
        8,
        (encapsulated([rle_fragment([ramp(16, 1)])]),),
        photometric="PALETTE COLOR",
        syntax=RLE,
        after28=us(0x0028, 0x1101, 16, 0, 8)
        + us(0x0028, 0x1102, 16, 0, 8)
        + us(0x0028, 0x1103, 16, 0, 8)
        + element(0x0028, 0x1201, "OW", ramp(16, 16))
        + element(0x0028, 0x1202, "OW", ramp(16, 8))
        + element(0x0028, 0x1203, "OW", ramp(16, 4)),
    )
    seeds["rle_grey32_2x2"] = image(2, 2, 32, (encapsulated([rle_fragment(byte_planes(longs([1, 1 << 20, 1 << 28, 7]), 1, 4))]),), syntax=RLE)
    return seeds


# Fixtures whose first fragment seeds the codec routes, with the attributes they came with.
CODEC_FIXTURES = [
    ("grey8_jpeg_baseline", JPEG_BASELINE, dict(bits=8, photometric="MONOCHROME2", samples=1)),
    ("rgb8_jpeg_baseline_ybr422", JPEG_BASELINE, dict(bits=8, photometric="YBR_FULL_422", samples=3)),
    ("rgb8_jpeg_baseline_rgb", JPEG_BASELINE, dict(bits=8, photometric="RGB", samples=3)),
    ("grey12_jpeg_extended", JPEG_EXTENDED, dict(bits=16, stored=12, photometric="MONOCHROME2", samples=1)),
    ("grey8_jpeg_lossless", JPEG_LOSSLESS, dict(bits=8, photometric="MONOCHROME2", samples=1)),
    ("grey16s_jpeg_lossless", JPEG_LOSSLESS, dict(bits=16, signed=1, photometric="MONOCHROME2", samples=1)),
    ("grey8_jpegls", JPEG_LS, dict(bits=8, photometric="MONOCHROME2", samples=1)),
    ("rgb8_jpegls_planes", JPEG_LS, dict(bits=8, photometric="RGB", samples=3)),
    ("grey12_jpegls_near3", JPEG_LS_NEAR, dict(bits=16, stored=12, photometric="MONOCHROME2", samples=1)),
    ("grey8_j2k", J2K, dict(bits=8, photometric="MONOCHROME2", samples=1)),
    ("rgb8_j2k", J2K, dict(bits=8, photometric="RGB", samples=3)),
    ("grey16s_j2k", J2K, dict(bits=16, signed=1, photometric="MONOCHROME2", samples=1)),
    ("grey12_j2k_lossy", J2K_LOSSY, dict(bits=16, stored=12, photometric="MONOCHROME2", samples=1)),
    ("grey8_jp2", J2K, dict(bits=8, photometric="MONOCHROME2", samples=1)),
]


def empty_codestream(width, height):
    """A JPEG 2000 codestream of one 8-bit component in one tile, without wavelet levels,
    whose packets are all empty: a flat image of any size from a few dozen bytes, whose
    frame header the fuzzer can grow."""
    packets = ((width + 32767) // 32768) * ((height + 32767) // 32768)
    siz = struct.pack(">HHH8IH3B", 0xFF51, 41, 0, width, height, 0, 0, width, height, 0, 0, 1, 7, 1, 1)
    cod = struct.pack(">HH10B", 0xFF52, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1)
    qcd = struct.pack(">HHBB", 0xFF5C, 4, 0x40, 0x40)
    sot = struct.pack(">HHHIBB", 0xFF90, 10, 0, 12 + 2 + packets, 0, 1)
    return b"\xff\x4f" + siz + cod + qcd + sot + b"\xff\x93" + b"\0" * packets + b"\xff\xd9"


def codec_seeds():
    """Each fragment under its own attributes (127 x 65), twice as two frames, and under
    attributes that disagree with it (8 x 8, the other sample count)."""
    seeds = {}
    for name, syntax, attributes in CODEC_FIXTURES:
        fragments = first_fragments(os.path.join(FIXTURES, name + ".dcm"))
        if not fragments:
            continue
        fragment = fragments[0]
        pixels = (encapsulated([fragment]),)
        seeds["codec_" + name] = image(65, 127, pixels=pixels, syntax=syntax, **attributes)
        seeds["codec_" + name + "_two_frames"] = image(
            65, 127, pixels=(encapsulated([fragment, fragment]),), frames=2, syntax=syntax, **attributes
        )
        mismatched = dict(attributes)
        mismatched["samples"] = 4 - attributes["samples"] if attributes["samples"] != 1 else 3
        mismatched["photometric"] = "RGB" if attributes["samples"] == 1 else "MONOCHROME2"
        seeds["codec_" + name + "_as_8x8_other_samples"] = image(8, 8, pixels=pixels, syntax=syntax, **mismatched)
        truncated = (encapsulated([fragment[: len(fragment) // 2]]),)
        seeds["codec_" + name + "_truncated"] = image(65, 127, pixels=truncated, syntax=syntax, **attributes)
    empty = empty_codestream(16, 4)
    seeds["codec_j2k_empty_packets_16x4"] = image(4, 16, 8, (encapsulated([empty]),), syntax=J2K)
    seeds["codec_j2k_empty_packets_two_frames_16x4"] = image(4, 16, 8, (encapsulated([empty, empty]),), frames=2, syntax=J2K)
    return seeds


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/fuzz-image-seeds"
    os.makedirs(out, exist_ok=True)
    seeds = {}
    for make in (native_seeds, palette_seeds, colour_seeds, rle_seeds, codec_seeds):
        seeds.update(make())
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out, name + ".dcm"), "wb") as f:
            f.write(data)
    for name in sorted(os.listdir(FIXTURES)):
        if name.endswith(".dcm"):
            shutil.copyfile(os.path.join(FIXTURES, name), os.path.join(out, "fixture_" + name))
    for folder, _, names in sorted(os.walk(SAMPLE_IMAGES)):
        for name in sorted(names):
            relative = os.path.relpath(os.path.join(folder, name), SAMPLE_IMAGES)
            shutil.copyfile(os.path.join(folder, name), os.path.join(out, "sample_" + relative.replace(os.sep, "_")))
    print(f"{len(seeds)} seeds, the image fixtures and the sample images written to {out}")


if __name__ == "__main__":
    main()
