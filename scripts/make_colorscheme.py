#!/usr/bin/env python3
"""Writes the colour-scheme catalogue shipped with the program (res/Effects/color.scheme).

29 hues around the colour wheel plus "All", a few categories with 16 x 16 pictures, and six
schemes per hue built from the hue by fixed saturation/value rules. Run it again after a change:
    python3 scripts/make_colorscheme.py > res/Effects/color.scheme
"""
import colorsys
import struct
import zlib

HUES = 29
CATEGORIES = ["Business", "Nature", "Fun", "Soft", "Bold", "Classic"]


def hexrgb(r, g, b):
    return "%02X%02X%02X" % (round(r * 255), round(g * 255), round(b * 255))


def hsv(h, s, v):
    return hexrgb(*colorsys.hsv_to_rgb(h % 1.0, s, v))


def png16(rgb, mark):
    rows = []
    for y in range(16):
        row = bytearray([0])
        for x in range(16):
            inside = 2 <= x < 14 and 2 <= y < 14
            dot = mark(x, y)
            c = (255, 255, 255) if not inside else ((40, 40, 40) if dot else rgb)
            row += bytes(c)
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<colorscheme>", "  <category>", "    <hue_list>"]
    out.append('      <hue desc="All" color="FFFFFF"/>')
    names = []
    for i in range(HUES):
        h = i / HUES
        name = "Hue %02d" % (i + 1)
        names.append((name, h))
        out.append('      <hue desc="%s" color="%s"/>' % (name, hsv(h, 1.0, 1.0)))
    out += ["    </hue_list>", "    <group_list>"]
    marks = [lambda x, y: x == y, lambda x, y: x + y == 15, lambda x, y: y == 8, lambda x, y: x == 8,
             lambda x, y: (x - 8) ** 2 + (y - 8) ** 2 < 9, lambda x, y: False]
    for n, cat in enumerate(CATEGORIES):
        pic = png16(tuple(round(c * 255) for c in colorsys.hsv_to_rgb(n / len(CATEGORIES), 0.6, 0.9)), marks[n])
        out.append('      <group desc="%s"><![CDATA[%s]]></group>' % (cat, pic.hex().upper()))
    out += ["    </group_list>", "  </category>", "  <schema_list>"]
    rules = [  # (category, main s/v, sub offsets)
        ("Business;Classic;", (0.8, 0.6), [(0.0, 0.3, 0.95), (0.5, 0.4, 0.5), (0.0, 0.1, 0.2)]),
        ("Nature;Soft;", (0.5, 0.8), [(0.08, 0.4, 0.7), (-0.08, 0.3, 0.9), (0.0, 0.2, 0.4)]),
        ("Fun;Bold;", (1.0, 1.0), [(0.33, 1.0, 1.0), (0.66, 1.0, 1.0), (0.0, 0.0, 1.0)]),
        ("Soft;", (0.3, 0.95), [(0.1, 0.2, 1.0), (-0.1, 0.2, 1.0), (0.0, 0.5, 0.7)]),
        ("Bold;Classic;", (0.9, 0.8), [(0.5, 0.9, 0.8), (0.0, 0.0, 0.1), (0.0, 0.0, 1.0)]),
        ("Business;Nature;", (0.6, 0.5), [(0.15, 0.6, 0.6), (0.0, 0.2, 0.9), (0.5, 0.2, 0.3)]),
    ]
    for name, h in names:
        for group, (s, v), subs in rules:
            colours = [hsv(h, s, v)] + [hsv(h + dh, ss, vv) for dh, ss, vv in subs]
            out.append('    <scheme hue="%s" group="%s" main="%s" sub1="%s" sub2="%s" sub3="%s"/>'
                       % (name, group, *colours))
    out += ["  </schema_list>", "</colorscheme>"]
    print("\n".join(out))


if __name__ == "__main__":
    main()
