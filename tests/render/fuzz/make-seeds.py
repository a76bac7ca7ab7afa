#!/usr/bin/python3
"""Makes the seeds of the sprite-set fuzzer: SPC sheets over the harness's
64 x 32 sheet image on each path and renderer choice (see fuzz_sprites.cpp
for the input layout), including rectangles at the image's edges, a sheet
of 95 glyphs, and sheets the loader must refuse.

    tests/render/fuzz/make-seeds.py

Running it again gives the same bytes.
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus_sprites")


def spc(rects, count=None, version=1):
    n = len(rects) if count is None else count
    return b"SPC" + bytes([version]) + struct.pack("<H", n) + b"".join(struct.pack("<4h", *r) for r in rects)


def seed(name, choice, text, sheet):
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bytes([choice]) + text + b"\0" + sheet)


grid = [(x * 6, y * 8, x * 6 + 5, y * 8 + 7) for y in range(4) for x in range(10)][:40]
glyphs95 = [((i % 16) * 4, (i // 16) * 5, (i % 16) * 4 + 3, (i // 16) * 5 + 4) for i in range(95)]
for choice in range(16):
    seed("grid_%02d.bin" % choice, choice, b"HELLO world 123", spc(grid))
seed("glyphs95_gl.bin", 0, b"The quick brown fox &H123456 jumps", spc(glyphs95))
seed("glyphs95_soft.bin", 9, b"The quick brown fox &H123456 jumps", spc(glyphs95))
seed("edges.bin", 2, b"AB", spc([(0, 0, 63, 31), (63, 31, 63, 31)]))
seed("outside.bin", 0, b"A", spc([(0, 0, 64, 31)]))
seed("inverted.bin", 1, b"A", spc([(5, 5, 4, 4)]))
seed("short.bin", 4, b"A", spc([(0, 0, 3, 3)], count=500))
seed("empty.bin", 8, b"", spc([]))
