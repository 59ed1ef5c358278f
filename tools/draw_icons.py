#!/usr/bin/env python3
"""Draws the application icons (a shield in the accent colour) as RGBA PNGs.

Run once by hand when the artwork changes; the PNGs are committed under icons/.
Only the standard library is used, so it runs on any machine with python3:
    python3 tools/draw_icons.py icons
"""
import struct
import sys
import zlib
from pathlib import Path

ACCENT = (0xB3, 0x12, 0x2F)
WHITE = (0xFF, 0xFF, 0xFF)
SIZES = [16, 24, 32, 48, 64, 128, 256]
SUPERSAMPLE = 4


def shield_half_width(y, top, shoulder, tip, half):
    """Half the shield's width at height y (unit square), or None outside it."""
    if y < top or y > tip:
        return None
    if y <= shoulder:
        return half
    t = (y - shoulder) / (tip - shoulder)
    return half * (1.0 - t ** 1.7)


def inside(x, y, inset):
    half = shield_half_width(y, 0.08 + inset, 0.48, 0.94 - inset * 1.4, 0.38 - inset)
    return half is not None and abs(x - 0.5) <= half


def pixel(px, py, size):
    """Colour and coverage of one pixel, averaged over a supersampling grid."""
    cover = 0
    ring = 0
    n = SUPERSAMPLE
    for sy in range(n):
        for sx in range(n):
            x = (px + (sx + 0.5) / n) / size
            y = (py + (sy + 0.5) / n) / size
            if inside(x, y, 0.0):
                cover += 1
                # a thin white ring just inside the edge, then the accent again
                if inside(x, y, 0.07) and not inside(x, y, 0.12):
                    ring += 1
    if cover == 0:
        return (0, 0, 0, 0)
    w = ring / cover
    rgb = tuple(round(a * (1 - w) + b * w) for a, b in zip(ACCENT, WHITE))
    return rgb + (round(255 * cover / (n * n)),)


def png_bytes(size):
    rows = bytearray()
    for py in range(size):
        rows.append(0)  # filter type: none
        for px in range(size):
            rows.extend(pixel(px, py, size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "icons")
    out.mkdir(parents=True, exist_ok=True)
    for size in SIZES:
        name = "icon.png" if size == 32 else f"icon-{size}.png"
        (out / name).write_bytes(png_bytes(size))


if __name__ == "__main__":
    main()
