#!/usr/bin/env python3
"""Draws the ZEKORA Jardinor logo (a leaf over a furrow on the theme green)
and writes the PNG sizes, the Windows .ico and the macOS .icns.

Standard library only, so it runs anywhere: python3 assets/icons/make_icons.py
The files it writes are committed; run it again only when the logo changes.
"""
import bisect
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
GREEN = (0x17, 0x6B, 0x3A)
LEAF = (0xB9, 0xE4, 0x9A)
FURROW = (0xF4, 0xD0, 0x3F)


def rounded_box(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def cubic(p0, p1, p2, p3, steps=48):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                    u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))
    return pts


def polygon(points):
    """Even-odd inside test; the crossings of each scan line are computed once."""
    edges = list(zip(points, points[1:] + points[:1]))
    rows = {}

    def inside(x, y):
        xs = rows.get(y)
        if xs is None:
            xs = sorted(xi + (xj - xi) * (y - yi) / (yj - yi)
                        for (xi, yi), (xj, yj) in edges if (yi > y) != (yj > y))
            rows[y] = xs
        return bisect.bisect_left(xs, x) % 2 == 1
    return inside


def segment(p, q, width):
    def inside(x, y):
        dx, dy = q[0] - p[0], q[1] - p[1]
        t = max(0.0, min(1.0, ((x - p[0]) * dx + (y - p[1]) * dy) / (dx * dx + dy * dy)))
        return (x - p[0] - t * dx) ** 2 + (y - p[1] - t * dy) ** 2 <= (width / 2) ** 2
    return inside


# The same mark as the side bar draws (ui/kit/theme.cpp): a leaf over a furrow
# on a rounded green tile.
BACKGROUND = rounded_box(0.0, 0.0, 1.0, 1.0, 0.22)
LEAF_SHAPE = polygon(cubic((0.25, 0.70), (0.25, 0.35), (0.55, 0.22), (0.78, 0.22)) +
                     cubic((0.78, 0.22), (0.78, 0.50), (0.60, 0.72), (0.25, 0.70)))
SHAPES = [  # drawn in order over the background
    (LEAF_SHAPE, LEAF),
    (segment((0.20, 0.80), (0.80, 0.80), 0.06), FURROW),
]


def render(size):
    samples = 4 if size >= 64 else 6
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                y = (py + (sy + 0.5) / samples) / size
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    if not BACKGROUND(x, y):
                        continue
                    colour = GREEN
                    for inside, c in SHAPES:
                        if inside(x, y):
                            colour = c
                    acc[0] += colour[0]
                    acc[1] += colour[1]
                    acc[2] += colour[2]
                    acc[3] += 1
            n = acc[3]
            if n == 0:
                row += b"\0\0\0\0"
            else:
                # Colours averaged over the covered samples, coverage as alpha.
                row += bytes([round(acc[0] / n), round(acc[1] / n), round(acc[2] / n),
                              round(255 * n / (samples * samples))])
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\0" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    """A .ico whose entries are PNG images (Windows Vista and later)."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    return head + entries + blobs


def icns(images):
    kinds = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(kinds[s] + struct.pack(">I", 8 + len(d)) + d for s, d in images if s in kinds)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    sizes = [16, 32, 48, 64, 128, 256, 512]
    images = [(s, png(s)) for s in sizes]
    for s, data in images:
        with open(os.path.join(HERE, f"jardinor-{s}.png"), "wb") as f:
            f.write(data)
    with open(os.path.join(HERE, "jardinor.ico"), "wb") as f:
        f.write(ico([(s, d) for s, d in images if s in (16, 32, 48, 256)]))
    with open(os.path.join(HERE, "jardinor.icns"), "wb") as f:
        f.write(icns(images))


if __name__ == "__main__":
    main()
