#!/usr/bin/env python3
"""Draws the program icon (an optical disc with a firmware chip in front of it)
and writes it as a Windows .ico: 32x32 and 16x16, each in 16 colours (every
Windows version) and in 32-bit colour with alpha (Windows XP).

The picture is described by the shapes below, in a unit square, and sampled
4x4 per pixel; the 16-colour images take the nearest colour of the standard
VGA palette and a transparency mask from the coverage.

Usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys

VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

DISC_CENTRE = (0.42, 0.42)
DISC_RADIUS = 0.40
HOLE_RADIUS = 0.07
HUB_RADIUS = 0.15
CHIP = (0.55, 0.55, 0.92, 0.92)  # left, top, right, bottom of the body
PIN_LENGTH = 0.05


def disc_colour(x, y):
    """Colour of the disc at (x, y), or None outside it."""
    dx, dy = x - DISC_CENTRE[0], y - DISC_CENTRE[1]
    r = math.hypot(dx, dy)
    if r > DISC_RADIUS or r < HOLE_RADIUS:
        return None
    if r < HOLE_RADIUS + 0.03:
        return (128, 128, 128)  # edge of the centre hole
    if r < HUB_RADIUS:
        return (255, 255, 255)
    if r > DISC_RADIUS - 0.035:
        return (128, 128, 128)  # rim
    angle = math.atan2(dy, dx)
    # A light sheen across the data area, as light falls on a pressed disc.
    if -2.4 < angle < -1.7 or 0.8 < angle < 1.5:
        return (0, 255, 255)
    return (192, 192, 192)


def chip_colour(x, y):
    """Colour of the chip (body and pins) at (x, y), or None outside it."""
    left, top, right, bottom = CHIP
    if left <= x <= right and top <= y <= bottom:
        # Pin-one mark in the corner of the body.
        if math.hypot(x - (left + 0.07), y - (top + 0.07)) < 0.035:
            return (255, 255, 255)
        return (0, 0, 128)
    # Pins on all four sides: stripes of the body's edge, stretched outwards.
    span = right - left
    for i in range(4):
        a = left + span * (0.14 + 0.22 * i)
        b = a + span * 0.10
        if a <= x <= b and (top - PIN_LENGTH <= y < top or bottom < y <= bottom + PIN_LENGTH):
            return (255, 255, 0)
        if a <= y <= b and (left - PIN_LENGTH <= x < left or right < x <= right + PIN_LENGTH):
            return (255, 255, 0)
    return None


def sample(x, y):
    colour = chip_colour(x, y)
    if colour is None:
        colour = disc_colour(x, y)
    return colour


def render(size):
    """Rows of (r, g, b, a) pixels, top row first."""
    n = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            hits = []
            for sy in range(n):
                for sx in range(n):
                    c = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        hits.append(c)
            if not hits:
                row.append((0, 0, 0, 0))
                continue
            r = sum(c[0] for c in hits) // len(hits)
            g = sum(c[1] for c in hits) // len(hits)
            b = sum(c[2] for c in hits) // len(hits)
            row.append((r, g, b, 255 * len(hits) // (n * n)))
        rows.append(row)
    return rows


def nearest_vga(r, g, b):
    return min(range(16), key=lambda i: (VGA[i][0] - r) ** 2 + (VGA[i][1] - g) ** 2 +
               (VGA[i][2] - b) ** 2)


def mask_bits(rows, size):
    """The AND mask, bottom row first: 1 where the icon is transparent."""
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a < 128:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def bitmap_header(size, bits, image_bytes):
    return struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, image_bytes, 0, 0, 0, 0)


def image_4bit(rows, size):
    stride = ((size * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            index = nearest_vga(r, g, b) if a >= 128 else 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += line
    mask = mask_bits(rows, size)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in VGA)
    return bitmap_header(size, 4, len(pixels) + len(mask)) + palette + bytes(pixels) + mask


def image_32bit(rows, size):
    pixels = bytearray()
    for row in reversed(rows):
        for (r, g, b, a) in row:
            pixels += struct.pack('<BBBB', b, g, r, a)
    mask = mask_bits(rows, size)
    return bitmap_header(size, 32, len(pixels) + len(mask)) + bytes(pixels) + mask


def write_ico(path):
    images = []
    for size in (32, 16):
        rows = render(size)
        images.append((size, 16, 4, image_4bit(rows, size)))
        images.append((size, 0, 32, image_32bit(rows, size)))
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b''
    data = b''
    for size, colours, bits, image in images:
        entries += struct.pack('<BBBBHHII', size, size, colours, 0, 1, bits, len(image), offset)
        offset += len(image)
        data += image
    with open(path, 'wb') as f:
        f.write(header + entries + data)


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_ico(sys.argv[1])
