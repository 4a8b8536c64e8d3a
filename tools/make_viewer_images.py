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
    app/res/velka-dicomdir-viewer-NN.png
                                   the application icon at 16, 32, 48 and 128 pixels

The tree icons are pixel drawings written out below; the application icon is drawn from
a few shapes with 4 x 4 supersampling. Only the standard library is used, and the output
depends on nothing but this file, so a second run writes the same bytes.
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


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def inside_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_segment(x, y, x0, y0, x1, y1, half_width):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    px, py = x0 + t * dx, y0 + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width**2


def app_icon_colour(x, y):
    """The colour of the application icon at (x, y) in a unit square, or None outside.

    A blue tile with a light X-ray film on it, and a small tree (one root, three
    branches) in front of the film's lower left corner.
    """
    layers = [
        (lambda: inside_circle(x, y, 0.25, 0.30, 0.07), (255, 196, 64)),
        (lambda: inside_circle(x, y, 0.25, 0.74, 0.06), (255, 255, 255)),
        (lambda: inside_circle(x, y, 0.47, 0.74, 0.06), (255, 255, 255)),
        (lambda: inside_circle(x, y, 0.47, 0.52, 0.06), (255, 255, 255)),
        (lambda: inside_segment(x, y, 0.25, 0.30, 0.25, 0.74, 0.025), (255, 255, 255)),
        (lambda: inside_segment(x, y, 0.25, 0.52, 0.47, 0.52, 0.025), (255, 255, 255)),
        (lambda: inside_segment(x, y, 0.25, 0.74, 0.47, 0.74, 0.025), (255, 255, 255)),
        (lambda: inside_circle(x, y, 0.66, 0.45, 0.13), (220, 232, 246)),
        (lambda: inside_rounded_rect(x, y, 0.36, 0.16, 0.88, 0.86, 0.04), (28, 40, 64)),
        (lambda: inside_rounded_rect(x, y, 0.33, 0.13, 0.91, 0.89, 0.05), (200, 210, 224)),
        (lambda: inside_rounded_rect(x, y, 0.04, 0.04, 0.96, 0.96, 0.16), (40, 96, 176)),
    ]
    for inside, colour in layers:
        if inside():
            return colour
    return None


def app_icon(size):
    samples = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = app_icon_colour((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if colour:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            if covered:
                row.extend([round(t / covered) for t in total] + [round(255 * covered / samples**2)])
            else:
                row.extend([0, 0, 0, 0])
        rows.append(row)
    return png_bytes(size, size, rows, 4)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("tree_icons.png", tree_icon_strip(TREE_ICONS))
    write("tree_marks.png", tree_icon_strip([marked_image_icon(mark) for mark in IMAGE_MARKS]))
    write("placeholder.png", placeholder())
    for size in (16, 32, 48, 128):
        write("velka-dicomdir-viewer-%d.png" % size, app_icon(size))


if __name__ == "__main__":
    main()
