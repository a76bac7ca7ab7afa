#!/usr/bin/python3
"""sprites: draws the planetarium's single-image sprites and its menu
background into a folder.

  sprites.py STARS_DAT FOLDER

  star.png     32 x 32  a star: a bright core in a soft halo
  point.png    16 x 16  a small hard-edged dot
  nebula.png   64 x 64  a deep-sky object: a faint, slightly oval haze
  halcyra.png  1024 x 768  the menu's background: a pale star chart of
               the sky around Orion from the brightest stars of the
               catalogue, drawn as dark discs sized by their magnitude and
               tinted by their spectral class; pale, because the menu tints
               it with its fade-in colour (white by day, red by night) and
               writes its notice over it in dark grey

STARS_DAT is Debian kstars-data's /usr/share/kstars/stars.dat, the source
of data/sktstars.dat; it is read with skycat.py's reader (tools/skycat).
The sprites are drawn added to the screen, so their colour carries their
shape too (white times alpha). The output depends on the input alone: a
rebuild gives the same bytes.
"""
import math
import os
import struct
import sys
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "skycat"))
import skycat  # noqa: E402

BACKGROUND_SIZE = (1024, 768)
BACKGROUND_CENTRE = (83.8, 0.0)  # degrees RA, Dec: the belt of Orion
BACKGROUND_FIELD = 110.0         # degrees across the picture's width
BACKGROUND_LIMIT = 6.0           # faintest magnitude drawn

# The chart's ink by spectral class letter (R, G, B in 0..1): hot stars a
# deep blue, cool ones a dark brown-red.
CLASS_INKS = {
    "O": (0.06, 0.10, 0.40), "B": (0.07, 0.12, 0.38), "A": (0.09, 0.13, 0.32), "F": (0.14, 0.15, 0.24),
    "G": (0.20, 0.16, 0.16), "K": (0.30, 0.15, 0.10), "M": (0.36, 0.12, 0.08),
}
PLAIN_INK = (0.12, 0.14, 0.24)


def png(width, height, rgba):
    """A PNG file of 8-bit RGBA rows (rgba: bytes, top row first)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    stride = width * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def byte(v):
    return 0 if v <= 0 else 255 if v >= 1 else int(v * 255 + 0.5)


def radial_sprite(size, profile):
    """A white sprite of size x size, alpha and colour profile(distance / radius)."""
    r = size / 2.0
    out = bytearray()
    for y in range(size):
        for x in range(size):
            b = byte(profile(math.hypot((x + 0.5 - r) / r, (y + 0.5 - r) / r)))
            out += bytes((b, b, b, b))
    return bytes(out)


def star_profile(d):
    return 0.0 if d >= 1 else min(1.0, math.exp(-d * d * 14.0) + 0.3 * (1 - d) ** 2)


def point_profile(d):
    # A disc of radius 0.4 with a one-pixel (0.125) soft edge.
    return min(1.0, max(0.0, (0.45 - d) / 0.125))


def nebula_sprite(size):
    r = size / 2.0
    out = bytearray()
    for y in range(size):
        for x in range(size):
            u, v = (x + 0.5 - r) / r, (y + 0.5 - r) / r
            # An oval tilted by 30 degrees, brighter in a faint inner ring.
            a, b = u * 0.866 + v * 0.5, (v * 0.866 - u * 0.5) * 1.35
            d = math.hypot(a, b)
            level = 0.0 if d >= 1 else (1 - d) ** 2 * 0.55 + 0.2 * math.exp(-((d - 0.45) / 0.15) ** 2) * (1 - d)
            c = byte(level)
            out += bytes((c, c, c, c))
    return bytes(out)


def project(ra, dec, centre_ra, centre_dec):
    """Stereographic projection about the centre: (x, y) with y up, or None
    for the hemisphere behind."""
    ra, dec, ra0, dec0 = map(math.radians, (ra, dec, centre_ra, centre_dec))
    cos_c = math.sin(dec0) * math.sin(dec) + math.cos(dec0) * math.cos(dec) * math.cos(ra - ra0)
    if cos_c <= 0:
        return None
    k = 2.0 / (1.0 + cos_c)
    # East (growing RA) to the left, as the sky is seen from below.
    x = -k * math.cos(dec) * math.sin(ra - ra0)
    y = k * (math.cos(dec0) * math.sin(dec) - math.sin(dec0) * math.cos(dec) * math.cos(ra - ra0))
    return x, y


def background(stars, size=BACKGROUND_SIZE, centre=BACKGROUND_CENTRE, field=BACKGROUND_FIELD,
               limit=BACKGROUND_LIMIT):
    width, height = size
    scale = width / (4.0 * math.tan(math.radians(field) / 4.0))  # pixels per projected unit
    cover = [0.0] * (width * height)  # the ink's coverage, 0..1
    ink = [PLAIN_INK] * (width * height)
    for ra, dec, _distance, mag, letter, _name in stars:
        if mag > limit:
            continue
        p = project(ra, dec, centre[0], centre[1])
        if p is None:
            continue
        cx, cy = width / 2.0 + p[0] * scale, height / 2.0 - p[1] * scale
        # A disc whose radius grows with the brightness, faint stars fainter.
        radius = 0.7 + 0.55 * max(0.0, limit - mag)
        strength = min(1.0, 0.45 + 0.25 * max(0.0, limit - mag))
        reach = int(math.ceil(radius + 1))
        colour = CLASS_INKS.get(letter, PLAIN_INK)
        for y in range(int(cy) - reach, int(cy) + reach + 1):
            if y < 0 or y >= height:
                continue
            for x in range(int(cx) - reach, int(cx) + reach + 1):
                if x < 0 or x >= width:
                    continue
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                c = strength * min(1.0, max(0.0, radius + 0.5 - d))
                i = y * width + x
                if c > cover[i]:
                    cover[i] = c
                    ink[i] = colour
    out = bytearray(width * height * 4)
    for y in range(height):
        t = y / (height - 1.0)  # 0 at the top
        sky = (0.94 - 0.12 * t, 0.95 - 0.08 * t, 0.98 - 0.03 * t)
        row = y * width
        for x in range(width):
            c, k = cover[row + x], ink[row + x]
            o = (row + x) * 4
            out[o] = byte(sky[0] + (k[0] - sky[0]) * c)
            out[o + 1] = byte(sky[1] + (k[1] - sky[1]) * c)
            out[o + 2] = byte(sky[2] + (k[2] - sky[2]) * c)
            out[o + 3] = 255
    return width, height, bytes(out)


def write(path, data):
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    stars_dat, folder = argv[1], argv[2]
    os.makedirs(folder, exist_ok=True)
    stars = skycat.read_stars(stars_dat)
    if not stars:
        sys.stderr.write("sprites: no stars in %s\n" % stars_dat)
        return 1
    write(os.path.join(folder, "star.png"), png(32, 32, radial_sprite(32, star_profile)))
    write(os.path.join(folder, "point.png"), png(16, 16, radial_sprite(16, point_profile)))
    write(os.path.join(folder, "nebula.png"), png(64, 64, nebula_sprite(64)))
    write(os.path.join(folder, "halcyra.png"), png(*background(stars)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
