#!/usr/bin/env python3
"""Draws the viewer's pictures into app/res/.

Usage:
    python3 tools/make_viewer_images.py

    app/res/tree_icons.png         the five 16 x 16 tree icons side by side (80 x 16):
                                   DICOMDIR root (a filing cabinet), patient (people),
                                   study (a folder), series (a stack of films), image
                                   (an X-ray film). Magenta (255, 0, 255) marks the
                                   transparent pixels, so the strip has no alpha channel.
    app/res/tree_marks.png         the image icon with a mark in its lower right corner,
                                   twice side by side (32 x 16): a red disc with a white
                                   cross (the file is missing) and an amber disc with a
                                   black exclamation mark (the file cannot be read)
    app/res/placeholder.png        the empty preview: 128 x 128 light grey (192, 192, 192)
                                   with a two-pixel white edge on the right and bottom

The tree icons are pixel drawings written out below. Only the standard library is used,
and the output depends on nothing but this file, so a second run writes the same bytes.
The application icon is an SVG (app/res/velka-dicomdir-viewer.svg) whose PNG sizes
tools/render_icons.sh renders.
"""

import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "res")

TRANSPARENT = (255, 0, 255)

PALETTE = {
    ".": TRANSPARENT,
    "k": (0, 0, 0),
    "G": (96, 96, 96),
    "g": (160, 160, 160),
    "l": (212, 212, 212),
    "w": (255, 255, 255),
    "Y": (192, 128, 0),
    "y": (255, 212, 64),
    "s": (240, 192, 152),
    "b": (48, 96, 200),
    "B": (24, 48, 120),
    "r": (200, 48, 48),
    "f": (24, 32, 48),
    "x": (200, 220, 240),
    "a": (240, 160, 0),
}

# Index = node kind: root, patient, study, series, image.
TREE_ICONS = [
    [  # a filing cabinet with two drawers
        "................",
        "..kkkkkkkkkkkk..",
        "..kllllllllllk..",
        "..klkkkkkkkklk..",
        "..klkwwwwwwklk..",
        "..klkggkkggklk..",
        "..klkkkkkkkklk..",
        "..kllllllllllk..",
        "..kGGGGGGGGGGk..",
        "..klkkkkkkkklk..",
        "..klkwwwwwwklk..",
        "..klkggkkggklk..",
        "..klkkkkkkkklk..",
        "..kllllllllllk..",
        "..kkkkkkkkkkkk..",
        "...kk......kk...",
    ],
    [  # two people, one behind the other
        "................",
        "........kkk.....",
        ".......kssskk...",
        "..kkk..ksssk....",
        ".kssskkksssk....",
        ".ksssk..kkk.....",
        ".ksssk.kbbbkk...",
        "..kkk.kbbbbbbk..",
        ".krrrkkbbbbbbbk.",
        "krrrrrrkbbbbbbk.",
        "krrrrrrkbbbbbbk.",
        "krrrrrrkbbbbbbk.",
        "krrrrrrkbbbbbbk.",
        "kkkkkkkkkkkkkkk.",
        "................",
        "................",
    ],
    [  # a folder
        "................",
        "................",
        "..kkkkk.........",
        ".kyyyyyk........",
        ".kyyyyyykkkkkkk.",
        ".kYYYYYYYYYYYYk.",
        ".kyyyyyyyyyyyyk.",
        ".kyyyyyyyyyyyyk.",
        ".kyyyyyyyyyyyyk.",
        ".kyyyyyyyyyyyyk.",
        ".kyyyyyyyyyyyyk.",
        ".kyyyyyyyyyyyyk.",
        ".kYYYYYYYYYYYYk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    ],
    [  # a stack of three films
        "......kkkkkkkkk.",
        "......kfffffffk.",
        "....kkkkkkkkkfk.",
        "....kfffffffkfk.",
        "..kkkkkkkkkfkfk.",
        "..kfffffffkfkfk.",
        "..kffxxxffkfkkk.",
        "..kfxfffxfkfk...",
        "..kfxfxfxfkkk...",
        "..kfxfffxfk.....",
        "..kffxxxffk.....",
        "..kffffffwk.....",
        "..kkkkkkkkk.....",
        "................",
        "................",
        "................",
    ],
    [  # an X-ray film of a chest
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kffffffffffffk.",
        ".kfffffxxffffwk.",
        ".kffxxfxxfxxffk.",
        ".kfxffxxxxffxfk.",
        ".kffxxfxxfxxffk.",
        ".kfxffxxxxffxfk.",
        ".kffxxfxxfxxffk.",
        ".kfxffxxxxffxfk.",
        ".kffxxfxxfxxffk.",
        ".kfffffxxfffffk.",
        ".kffffxxxxffffk.",
        ".kkkkkkkkkkkkkk.",
        "................",
        "................",
    ],
]

# Marks drawn over the lower right 8 x 8 corner of the image icon; "." keeps the icon.
IMAGE_MARKS = [
    [  # missing: a red disc with a white cross
        "..kkkk..",
        ".krrrrk.",
        "krwrrwrk",
        "krrwwrrk",
        "krrwwrrk",
        "krwrrwrk",
        ".krrrrk.",
        "..kkkk..",
    ],
    [  # unreadable: an amber disc with a black exclamation mark
        "..kkkk..",
        ".kaakaak",
        "kaaakaak",
        "kaaakaak",
        "kaaakaak",
        "kaaaaaak",
        ".kaakaak",
        "..kkkk..",
    ],
]


def marked_image_icon(mark):
    icon = [list(line) for line in TREE_ICONS[4]]
    for y, line in enumerate(mark):
        for x, c in enumerate(line):
            if c != ".":
                icon[8 + y][8 + x] = c
    return ["".join(line) for line in icon]


def png_bytes(width, height, rows, channels):
    """A PNG of 8-bit RGB (channels 3) or RGBA (channels 4) rows of byte strings."""
    colour_type = {3: 2, 4: 6}[channels]

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def write(name, data):
    path = os.path.join(OUT, name)
    with open(path, "wb") as out:
        out.write(data)
    print("wrote", os.path.normpath(path))


def tree_icon_strip(icons):
    rows = []
    for y in range(16):
        row = []
        for icon in icons:
            line = icon[y][:16]
            assert len(icon) == 16 and len(line) == 16, "every icon is 16 x 16"
            for c in line:
                row.extend(PALETTE[c])
        rows.append(row)
    return png_bytes(16 * len(icons), 16, rows, 3)


def placeholder():
    size, edge = 128, 2
    grey, white = (192, 192, 192), (255, 255, 255)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            row.extend(white if x >= size - edge or y >= size - edge else grey)
        rows.append(row)
    return png_bytes(size, size, rows, 3)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("tree_icons.png", tree_icon_strip(TREE_ICONS))
    write("tree_marks.png", tree_icon_strip([marked_image_icon(mark) for mark in IMAGE_MARKS]))
    write("placeholder.png", placeholder())


if __name__ == "__main__":
    main()
