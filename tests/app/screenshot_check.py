#!/usr/bin/env python3
"""Checks that an X screen dump (xwd -root) shows a drawn window, not a blank screen.

Usage: screenshot_check.py DUMP.xwd [OUT.png]

Reads a ZPixmap dump of 24 or 32 bits per pixel. The screen counts as drawn when at
least a tenth of it differs from its most common colour (the empty root window) and it
holds at least 32 colours (text is drawn anti-aliased, the icons are coloured). With
OUT.png the dump is also written as a PNG to look at. Exits with 0 when drawn, 1 when
blank, 2 when the dump cannot be read.
"""

import collections
import struct
import sys
import zlib

HEADER_FIELDS = 25
MIN_DRAWN_SHARE = 0.10
MIN_COLOURS = 32


def read_xwd(path):
    """(width, height, rows of (r, g, b) tuples) of a ZPixmap dump."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < HEADER_FIELDS * 4:
        raise ValueError("too short for an XWD header")
    fields = struct.unpack(">%dI" % HEADER_FIELDS, data[: HEADER_FIELDS * 4])
    (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
     bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolours,
     *_rest) = fields
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("not a 24/32-bit ZPixmap XWD file")
    start = header_size + ncolours * 12
    if start + height * bytes_per_line > len(data) or width * bits_per_pixel // 8 > bytes_per_line:
        raise ValueError("pixel data shorter than the header says")
    step = bits_per_pixel // 8
    endian = "<" if byte_order == 0 else ">"

    def channel(pixel, mask):
        shift = (mask & -mask).bit_length() - 1
        return (pixel & mask) >> shift

    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line : start + y * bytes_per_line + width * step]
        row = []
        for x in range(width):
            raw = line[x * step : x * step + step]
            pixel = int.from_bytes(raw, "little" if endian == "<" else "big")
            row.append((channel(pixel, red_mask), channel(pixel, green_mask), channel(pixel, blue_mask)))
        rows.append(row)
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        width, height, rows = read_xwd(argv[1])
    except (OSError, ValueError) as error:
        print("cannot read %s: %s" % (argv[1], error), file=sys.stderr)
        return 2
    if len(argv) == 3:
        write_png(argv[2], width, height, rows)
    counts = collections.Counter(pixel for row in rows for pixel in row)
    background, background_count = counts.most_common(1)[0]
    drawn_share = 1.0 - background_count / float(width * height)
    print("%dx%d, %d colours, %.1f%% away from the background %s"
          % (width, height, len(counts), 100 * drawn_share, background))
    return 0 if drawn_share >= MIN_DRAWN_SHARE and len(counts) >= MIN_COLOURS else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
