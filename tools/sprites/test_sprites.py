#!/usr/bin/python3
"""Checks of sprites.py on small inputs: the images are valid PNG files of
their sizes; the sprites are brightest at the centre and clear at the
edges, their colour equal to their alpha; the background marks a bright
star at its place and leaves out stars below the magnitude limit or behind
the chart; a catalogue without stars stops the tool; two runs give the same
bytes.

  test_sprites.py   (run by CTest as sprites_tool_test)
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "sprites.py")
sys.dont_write_bytecode = True


def star_line(ra, sign, dec, mag, spectral):
    """A record in stars.dat's fixed columns (RA hhmmss.ss, Dec ddmmss.s)."""
    return "%s %s%s +000000.0+000000.000100.0 %5.2f00.00%s 1            , tst\n" % (ra, sign, dec, mag, spectral)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_png(path):
    """(width, height, rows of RGBA bytes) of a PNG of 8-bit RGBA, every
    chunk's CRC checked; rows of any of the five filter types."""
    data = read_bytes(path)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, idat, ihdr = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack_from(">I", data, pos)
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack_from(">I", data, pos + 8 + length)
        assert crc == zlib.crc32(kind + body) & 0xFFFFFFFF, "CRC of %r" % kind
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = ihdr[:4]
    assert (depth, colour) == (8, 6), "8-bit RGBA"
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytes(width * 4)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = rows[-1]
    return width, height, rows


def pixel(rows, x, y):
    return tuple(rows[y][x * 4:x * 4 + 4])


class Sprites(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.stars = os.path.join(self.dir, "stars.dat")
        with open(self.stars, "w") as f:
            f.write("# a header line\n")
            f.write(star_line("053512.00", "+", "000000.0", 0.5, "B0"))   # the chart's centre
            f.write(star_line("053512.00", "+", "100000.0", 6.8, "G2"))   # 10 degrees north, too faint
            f.write(star_line("173512.00", "+", "000000.0", -1.0, "A0"))  # behind the chart

    def run_tool(self, out):
        return subprocess.run([sys.executable, TOOL, self.stars, out], capture_output=True)

    def test_sprites_are_centred_shapes_with_colour_equal_to_alpha(self):
        out = os.path.join(self.dir, "out")
        self.assertEqual(self.run_tool(out).returncode, 0)
        for name, size in (("star.png", 32), ("point.png", 16), ("nebula.png", 64)):
            with self.subTest(name):
                width, height, rows = read_png(os.path.join(out, name))
                self.assertEqual((width, height), (size, size))
                centre = pixel(rows, size // 2, size // 2)
                for y in range(size):
                    for x in range(size):
                        r, g, b, a = pixel(rows, x, y)
                        self.assertTrue(r == g == b == a, (x, y))
                        self.assertLessEqual(a, centre[3])
                self.assertGreater(centre[3], 100)
                for corner in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
                    self.assertEqual(pixel(rows, *corner)[3], 0)

    def test_background_marks_bright_stars_in_front_only(self):
        out = os.path.join(self.dir, "out")
        self.assertEqual(self.run_tool(out).returncode, 0)
        width, height, rows = read_png(os.path.join(out, "halcyra.png"))
        self.assertEqual((width, height), (1024, 768))
        # The chart's sky: opaque, pale, the same across each row.
        self.assertTrue(all(rows[y][3::4] == b"\xff" * width for y in range(height)))
        sky = [pixel(rows, 0, y) for y in range(height)]
        self.assertGreater(min(sum(p[:3]) for p in sky), 3 * 190)
        marked = [(x, y) for y in range(height) for x in range(width) if pixel(rows, x, y) != sky[y]]
        # Only the centre star is drawn, as a dark blue disc about its place.
        self.assertTrue(marked)
        self.assertTrue(all(abs(x - 512) <= 6 and abs(y - 384) <= 6 for x, y in marked), marked[:5])
        r, g, b, _ = pixel(rows, 512, 384)
        self.assertLess(r + g + b, 3 * 80)
        self.assertGreater(b, r)

    def test_runs_repeat_and_an_empty_catalogue_stops_the_tool(self):
        one, two = os.path.join(self.dir, "one"), os.path.join(self.dir, "two")
        self.assertEqual(self.run_tool(one).returncode, 0)
        self.assertEqual(self.run_tool(two).returncode, 0)
        for name in ("star.png", "point.png", "nebula.png", "halcyra.png"):
            self.assertEqual(read_bytes(os.path.join(one, name)), read_bytes(os.path.join(two, name)),
                             name)
        with open(self.stars, "w") as f:
            f.write("# no stars\n")
        empty = os.path.join(self.dir, "empty")
        result = self.run_tool(empty)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"no stars", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(empty, "halcyra.png")))


if __name__ == "__main__":
    unittest.main()
