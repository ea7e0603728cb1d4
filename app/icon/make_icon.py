#!/usr/bin/env python3
"""Draws Dantrel's application icon (group 107) and writes dantrel.ico beside this script.

Regenerate after changing the drawing:
    python3 app/icon/make_icon.py
It needs ImageMagick's convert (for the palette images) and icoutils' icotool on the path; check the
result with `icotool -l app/icon/dantrel.ico` (13 images) and commit both this script and the .ico.

The picture is a purple silhouette of the depth sensor: a long bar with rounded ends holding three
round openings in a row, above a small trapezoid stand, on a transparent background. Every size is
drawn anew from its own row of SHAPES, with edges and openings placed on the pixel grid where the
size allows it, so the small images stay crisp instead of being blurred copies of the large one.

Images, in this order (what Windows picks from): 48, 32, 24, 16 at 4 and at 8 bits per pixel, then
256, 48, 32, 24, 16 at 32 bits per pixel, the 256 one stored as PNG. The palette images have no
alpha channel, only a transparency mask, so their pixels are either the purple or transparent.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

PURPLE = (112, 48, 160)
SUBROWS = 16  # vertical samples per pixel; coverage across a row is computed exactly

# One row per size, in pixels of that size (y grows downwards, the stand is centred on size / 2):
# size: (bar left, top, right, bottom; its ends are half circles),
#       (opening radius, centre y, centre x of each opening),
#       (stand top y, bottom y, half width at the top, half width at the bottom)
SHAPES = {
    256: ((12, 60, 244, 140), (21, 100, (74, 128, 182)), (140, 196, 26, 60)),
    48: ((2, 11, 46, 27), (4, 19, (14, 24, 34)), (27, 37, 5, 11)),
    32: ((1, 6, 31, 18), (3, 12, (8, 16, 24)), (18, 26, 4, 8)),
    24: ((1, 5, 23, 13), (2, 9, (7, 12, 17)), (13, 19, 3, 6)),
    16: ((1, 3, 15, 9), (1.1, 6, (4, 8, 12)), (9, 13, 2, 4)),
}

PALETTE_SIZES = (48, 32, 24, 16)
TRUECOLOUR_SIZES = (256, 48, 32, 24, 16)


def BarSpan(bar, y):
    """Horizontal extent of the round-ended bar on line y, or None."""
    left, top, right, bottom = bar
    radius = (bottom - top) / 2.0
    if y < top or y > bottom:
        return None
    dy = abs(y - (top + radius))
    inset = radius - math.sqrt(max(0.0, radius * radius - dy * dy))
    return (left + inset, right - inset)


def CircleSpan(cx, cy, radius, y):
    dy = y - cy
    if abs(dy) >= radius:
        return None
    half = math.sqrt(radius * radius - dy * dy)
    return (cx - half, cx + half)


def StandSpan(stand, cx, y):
    top, bottom, half_top, half_bottom = stand
    if y < top or y > bottom:
        return None
    half = half_top + (half_bottom - half_top) * (y - top) / float(bottom - top)
    return (cx - half, cx + half)


def Subtract(spans, hole):
    """spans minus one interval; spans are disjoint (x0, x1) pairs."""
    out = []
    for x0, x1 in spans:
        if hole[1] <= x0 or hole[0] >= x1:
            out.append((x0, x1))
            continue
        if hole[0] > x0:
            out.append((x0, hole[0]))
        if hole[1] < x1:
            out.append((hole[1], x1))
    return out


def Union(spans):
    spans = sorted(s for s in spans if s is not None and s[1] > s[0])
    out = []
    for x0, x1 in spans:
        if out and x0 <= out[-1][1]:
            out[-1] = (out[-1][0], max(out[-1][1], x1))
        else:
            out.append((x0, x1))
    return out


def Coverage(size):
    """Fraction of each pixel the silhouette covers, rows of floats in 0..1."""
    bar, (radius, hole_y, hole_xs), stand = SHAPES[size]
    cover = [[0.0] * size for _ in range(size)]
    for py in range(size):
        row = cover[py]
        for k in range(SUBROWS):
            y = py + (k + 0.5) / SUBROWS
            spans = Union([BarSpan(bar, y), StandSpan(stand, size / 2.0, y)])
            for hx in hole_xs:
                hole = CircleSpan(hx, hole_y, radius, y)
                if hole:
                    spans = Subtract(spans, hole)
            for x0, x1 in spans:
                for px in range(max(0, int(x0)), min(size, int(math.ceil(x1)))):
                    row[px] += (min(x1, px + 1) - max(x0, px)) / SUBROWS
    return cover


def Rgba(cover, mask_only):
    """RGBA rows; fully transparent pixels are black so no colour leaks through the mask."""
    rows = []
    for line in cover:
        out = bytearray()
        for c in line:
            alpha = (255 if c >= 0.5 else 0) if mask_only else int(round(min(1.0, c) * 255))
            out += bytes(PURPLE + (alpha,)) if alpha else b"\0\0\0\0"
        rows.append(bytes(out))
    return rows


def WritePng(path, rows):
    """8-bit RGBA PNG with no time stamp, so the icon file is the same on every run."""
    width, height = len(rows[0]) // 4, len(rows)
    raw = b"".join(b"\0" + r for r in rows)

    def Chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + Chunk(b"IHDR", header) + Chunk(b"IDAT", zlib.compress(raw, 9))
                + Chunk(b"IEND", b""))


def Tool(name):
    # The distribution's ImageMagick, called directly.
    path = "/usr/bin/" + name
    return path if os.path.exists(path) else (shutil.which(name) or name)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "dantrel.ico")
    with tempfile.TemporaryDirectory() as tmp:
        args = [Tool("icotool"), "-c", "-o", target]
        masks = {}
        for size in PALETTE_SIZES:
            masks[size] = os.path.join(tmp, "mask%d.png" % size)
            WritePng(masks[size], Rgba(Coverage(size), True))
        for bits, colours in ((4, 16), (8, 256)):
            args += ["-b", str(bits)]
            for size in PALETTE_SIZES:
                png8 = os.path.join(tmp, "p%d_%d.png" % (bits, size))
                subprocess.run([Tool("convert"), masks[size], "-colors", str(colours), "PNG8:" + png8],
                               check=True)
                args.append(png8)
        args += ["-b", "32"]
        for size in TRUECOLOUR_SIZES:
            png = os.path.join(tmp, "c%d.png" % size)
            WritePng(png, Rgba(Coverage(size), False))
            args += ["-r", png] if size == 256 else [png]
        subprocess.run(args, check=True)
    subprocess.run([Tool("icotool"), "-l", target], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
