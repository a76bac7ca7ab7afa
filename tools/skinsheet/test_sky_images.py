"""Checks of `skinsheet sky`: the Moon's disc converted to square RGBA from a
small grey-and-alpha picture pixel for pixel, pictures it must refuse, the
flare images' shapes, and the same bytes on every run from kstars-data's
moon18.png.
    usage: test_sky_images.py SKINSHEET MOON_DISC SCRATCH_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import unittest
import zlib

SKINSHEET, MOON_DISC, SCRATCH = sys.argv[1:4]


def write_png(path, width, height, colour_type, rows):
    """A PNG of 8-bit channels; rows are bytes without the filter byte."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    raw = b''.join(b'\0' + bytes(r) for r in rows)
    ihdr = struct.pack('>IIBBBBB', width, height, 8, colour_type, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def read_png(path):
    """(width, height, colour type, channels, rows) of an 8-bit PNG."""
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour_type = struct.unpack('>IIBB', body[:10])
            assert depth == 8
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour_type]
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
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
        prev = line
    return width, height, colour_type, channels, rows


def run(folder, source):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return subprocess.run([SKINSHEET, 'sky', folder, source], capture_output=True).returncode


class SkyImages(unittest.TestCase):
    def test_grey_and_alpha_disc_becomes_rgba(self):
        src = os.path.join(SCRATCH, 'disc.png')
        rows = [[v for x in range(6) for v in ((x * 40 + y) & 255, (y * 40 + x) & 255)] for y in range(6)]
        write_png(src, 6, 6, 4, rows)
        out = os.path.join(SCRATCH, 'small')
        self.assertEqual(run(out, src), 0)
        width, height, colour_type, channels, got = read_png(os.path.join(out, 'moon2.png'))
        self.assertEqual((width, height, colour_type), (6, 6, 6))
        for y in range(6):
            for x in range(6):
                grey, alpha = rows[y][2 * x], rows[y][2 * x + 1]
                self.assertEqual(tuple(got[y][4 * x:4 * x + 4]), (grey, grey, grey, alpha), (x, y))

    def test_refuses_what_the_phase_renderer_cannot_take(self):
        cases = {'oblong.png': (8, 4, 4, [[100, 200] * 8] * 4),   # not square
                 'rgb.png': (4, 4, 2, [[1, 2, 3] * 4] * 4)}       # no alpha
        for name, (w, h, kind, rows) in cases.items():
            src = os.path.join(SCRATCH, name)
            write_png(src, w, h, kind, rows)
            self.assertNotEqual(run(os.path.join(SCRATCH, 'refused'), src), 0, name)
            self.assertFalse(os.path.exists(os.path.join(SCRATCH, 'refused', 'moon2.png')), name)
        self.assertNotEqual(run(os.path.join(SCRATCH, 'refused'), os.path.join(SCRATCH, 'missing.png')), 0)

    def test_moon18_and_the_flare_images(self):
        first, second = os.path.join(SCRATCH, 'first'), os.path.join(SCRATCH, 'second')
        self.assertEqual(run(first, MOON_DISC), 0)
        self.assertEqual(run(second, MOON_DISC), 0)
        names = ['moon2.png', 'sun.png', 'flare.jpg', 'lz2.png']
        for name in names:
            with open(os.path.join(first, name), 'rb') as a, open(os.path.join(second, name), 'rb') as b:
                self.assertEqual(a.read(), b.read(), name + ' differs between two runs')
        width, height, colour_type, _, moon = read_png(os.path.join(first, 'moon2.png'))
        self.assertEqual((width, height, colour_type), (256, 256, 6))
        # The full disc: opaque at the centre, transparent in the corners.
        self.assertEqual(moon[128][4 * 128 + 3], 255)
        self.assertEqual(moon[2][4 * 2 + 3], 0)
        # The Sun's glow: white and opaque at the centre, fading to nothing.
        width, height, _, _, sun = read_png(os.path.join(first, 'sun.png'))
        self.assertEqual((width, height), (128, 128))
        self.assertEqual(tuple(sun[64][4 * 64:4 * 64 + 4]), (255, 255, 255, 255))
        self.assertEqual(sun[0][3], 0)
        self.assertGreater(sun[64][4 * 40 + 3], sun[64][4 * 20 + 3])
        # The ring: dark at the centre, brightest near 0.8 of the radius.
        width, _, _, _, ring = read_png(os.path.join(first, 'lz2.png'))
        self.assertEqual(width, 64)
        self.assertLess(ring[32][4 * 32 + 3], 10)
        self.assertGreater(ring[32][4 * (32 + 26) + 3], 150)
        with open(os.path.join(first, 'flare.jpg'), 'rb') as f:
            jpeg = f.read()
        self.assertEqual(jpeg[:2], b'\xff\xd8')


if __name__ == '__main__':
    os.makedirs(SCRATCH, exist_ok=True)
    unittest.main(argv=sys.argv[:1])
