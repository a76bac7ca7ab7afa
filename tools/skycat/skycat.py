#!/usr/bin/python3
"""skycat: makes the planetarium's sky catalogues and its English text table.

  skycat.py stars STARS_DAT OUT                  data/sktstars.dat
  skycat.py constel LINES_JSON SKTSTARS OUT      data/constel.dat
  skycat.py nebula OPENNGC_KSCAT OUT             data/nebula.dat
  skycat.py lang TEXTS CONSTELLATIONS_JSON LINES_JSON OUT   english.lng.xml

Inputs (see README.md beside this script for their licences):
  STARS_DAT            Debian kstars-data /usr/share/kstars/stars.dat
  LINES_JSON           npm d3-celestial data/constellations.lines.json
  CONSTELLATIONS_JSON  npm d3-celestial data/constellations.json
  OPENNGC_KSCAT        Debian kstars-data /usr/share/kstars/OpenNGC.kscat (SQLite)
  TEXTS                english.txt beside this script

Every binary file starts with a 12-byte header: the tag "SKYC", a 4-byte
kind ("STAR", "CNST", "NEBU") and the little-endian u32 format version.
The output depends on the inputs alone, so a rebuild gives the same bytes.
"""
import json
import math
import re
import sqlite3
import struct
import sys

FORMAT_VERSION = 1
STAR_LIMIT = 8.0        # faintest visual magnitude kept
DEEP_SKY_LIMIT = 10.0   # faintest NGC / IC object kept besides the Messier list
MATCH_LIMIT_DEG = 0.01  # a figure vertex farther than this from every star is an error
FIRST_CONSTELLATION_ENTRY = 221
LANG_ENTRIES = 512
LY_PER_PARSEC = 3.261563777


def header(kind):
    return b"SKYC" + kind + struct.pack("<I", FORMAT_VERSION)


def fail(text):
    sys.stderr.write("skycat: %s\n" % text)
    sys.exit(1)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def name15(text):
    raw = text.encode("cp1252", "replace")[:15]
    return raw + b"\0" * (15 - len(raw))


# --- stars -------------------------------------------------------------------

def parse_star(line):
    """One record of stars.dat's fixed columns: (ra, dec, distance, mag, class, name)."""
    ra = (int(line[0:2]) + int(line[2:4]) / 60.0 + float(line[4:9]) / 3600.0) * 15.0
    sign = -1.0 if line[10] == "-" else 1.0
    dec = sign * (int(line[11:13]) + int(line[13:15]) / 60.0 + float(line[15:19]) / 3600.0)
    parallax = float(line[38:45])  # milliarcseconds
    mag = float(line[45:51])
    spectral = line[56:58].strip()
    letter = spectral[0] if spectral and spectral[0].isalpha() else ""
    names = [part.strip() for part in line[60:].split(",")[1:]] if "," in line else []
    designation = names[0] if len(names) > 0 else ""
    proper = names[1] if len(names) > 1 else ""
    distance = 1000.0 / parallax * LY_PER_PARSEC if parallax > 0 else 0.0
    return ra, dec, distance, mag, letter, proper or designation


def read_stars(path):
    stars = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("#") or len(line) < 58:
                continue
            star = parse_star(line.rstrip("\n"))
            if star[3] > STAR_LIMIT:
                continue
            stars.append(star)
    # The file is in magnitude order already; a stable sort keeps it so and
    # guarantees the order the loader's limits rely on.
    stars.sort(key=lambda s: s[3])
    return stars


def cmd_stars(src, out):
    stars = read_stars(src)
    body = bytearray(header(b"STAR"))
    body += struct.pack("<i", len(stars))
    for ra, dec, distance, mag, letter, name in stars:
        body += name15(name)
        body += letter.encode("ascii") if letter else b"\0"
        body += struct.pack("<ffff", math.radians(ra), math.radians(dec), distance, mag)
    write(out, bytes(body))


def read_sktstars(path):
    data = open(path, "rb").read()
    (count,) = struct.unpack_from("<i", data, 12)
    stars = []
    for i in range(count):
        ra, dec = struct.unpack_from("<ff", data, 16 + 32 * i + 16)
        stars.append((math.degrees(ra), math.degrees(dec)))
    return stars


# --- constellations ----------------------------------------------------------

def figures(lines_path):
    """The figures in file order as (id, list of polylines); the parts of
    one constellation (Serpens' head and tail) are joined at the first."""
    features = json.load(open(lines_path, encoding="utf-8"))["features"]
    order, parts = [], {}
    for feature in features:
        ident = feature["id"]
        if ident not in parts:
            order.append(ident)
            parts[ident] = []
        parts[ident].extend(feature["geometry"]["coordinates"])
    return [(ident, parts[ident]) for ident in order]


def unit(ra, dec):
    r, d = math.radians(ra), math.radians(dec)
    return (math.cos(d) * math.cos(r), math.cos(d) * math.sin(r), math.sin(d))


def separation_deg(a, b):
    dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
    cross = math.sqrt((a[1] * b[2] - a[2] * b[1]) ** 2 + (a[2] * b[0] - a[0] * b[2]) ** 2 + (a[0] * b[1] - a[1] * b[0]) ** 2)
    return math.degrees(math.atan2(cross, dot))


class StarGrid:
    """Stars binned by one-degree declination bands for the nearest-star search."""

    def __init__(self, stars):
        self.bands = {}
        for index, (ra, dec) in enumerate(stars):
            self.bands.setdefault(int(math.floor(dec)), []).append((index, unit(ra, dec)))

    def nearest(self, ra, dec):
        target = unit(ra, dec)
        best, best_sep = -1, 180.0
        band = int(math.floor(dec))
        for b in (band - 1, band, band + 1):
            for index, v in self.bands.get(b, ()):
                sep = separation_deg(target, v)
                if sep < best_sep or (sep == best_sep and index < best):
                    best, best_sep = index, sep
        return best, best_sep


def cmd_constel(lines_path, sktstars, out):
    stars = read_sktstars(sktstars)
    if len(stars) >= 0xFFFF:
        fail("%d stars do not fit 16-bit indices" % len(stars))
    grid = StarGrid(stars)
    counts, segments, worst = [], [], 0.0
    for ident, polylines in figures(lines_path):
        n = 0
        for polyline in polylines:
            ends = []
            for lon, lat in polyline:
                ra = lon % 360.0
                index, sep = grid.nearest(ra, lat)
                if index < 0 or sep > MATCH_LIMIT_DEG:
                    fail("%s: no star within %.2f degrees of RA %.4f Dec %.4f" % (ident, MATCH_LIMIT_DEG, ra, lat))
                worst = max(worst, sep)
                ends.append(index)
            for a, b in zip(ends, ends[1:]):
                segments.append((a, b))
                n += 1
        counts.append(n)
    body = bytearray(header(b"CNST"))
    body += struct.pack("<i", len(counts))
    body += struct.pack("<%dH" % len(counts), *counts)
    body += struct.pack("<i", len(segments))
    for a, b in segments:
        body += struct.pack("<HH", a, b)
    write(out, bytes(body))
    sys.stderr.write("skycat: %d figures, %d segments, farthest vertex %.5f degrees\n" % (len(counts), len(segments), worst))


# --- deep sky ----------------------------------------------------------------

MESSIER = re.compile(r"(?:^|,\s*)M (\d+)(?=,|$)")


def messier_number(name, long_name):
    for text in (name or "", long_name or ""):
        m = MESSIER.search(text)
        if m:
            return int(m.group(1))
    return 0


def cmd_nebula(src, out):
    db = sqlite3.connect("file:%s?mode=ro" % src, uri=True)
    rows = db.execute("SELECT name, long_name, ra, dec, magnitude, type FROM cat ORDER BY name").fetchall()
    messier, others = {}, []
    for name, long_name, ra, dec, mag, kind in rows:
        number = messier_number(name, long_name)
        if 1 <= number <= 110:
            # Keep one record per number: the one that carries it as its name.
            if number not in messier or (name or "").startswith("M "):
                messier[number] = ("M %d" % number, ra, dec, mag, kind, number)
        elif re.match(r"^(NGC|IC) \d", name or "") and mag is not None and mag <= DEEP_SKY_LIMIT:
            others.append((name, ra, dec, mag, kind, 0))
    missing = [n for n in range(1, 111) if n not in messier]
    if missing:
        fail("Messier objects missing: %s" % missing)
    others.sort(key=lambda r: (r[3], r[0]))
    records = [messier[n] for n in range(1, 111)] + others
    body = bytearray(header(b"NEBU"))
    body += struct.pack("<i", len(records))
    for name, ra, dec, mag, kind, number in records:
        body += name15(name) + b"\0"
        body += struct.pack("<ffi", math.radians(ra), math.radians(dec), number)
        body += struct.pack("<fi", mag if mag is not None else 99.0, kind or 0)
    write(out, bytes(body))


# --- language ----------------------------------------------------------------

def xml_text(text, where):
    # The program's XML reader takes element text as it stands (no
    # entities), so a text cannot hold the characters that would end it.
    if "<" in text or "&" in text:
        fail("%s: '<' and '&' cannot stand in a text" % where)
    return text


def cmd_lang(texts_path, constellations_path, lines_path, out):
    entries = [""] * LANG_ENTRIES
    with open(texts_path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, _, text = line.partition("\t")
            if not key.isdigit() or int(key) >= LANG_ENTRIES:
                fail("%s:%d: an entry number below %d, a tab, the text" % (texts_path, number, LANG_ENTRIES))
            entries[int(key)] = text
    names = {}
    for feature in json.load(open(constellations_path, encoding="utf-8"))["features"]:
        words = feature["properties"]["name"].split()
        if feature["id"] in names:
            # A figure of several parts (Serpens Caput and Cauda) is named by
            # the words its parts' names share.
            shared = names[feature["id"]]
            n = 0
            while n < min(len(shared), len(words)) and shared[n] == words[n]:
                n += 1
            words = shared[:n]
        names[feature["id"]] = words
    names = {ident: " ".join(words) for ident, words in names.items()}
    for i, (ident, _) in enumerate(figures(lines_path)):
        entries[FIRST_CONSTELLATION_ENTRY + i] = names[ident]
    lines = ['<?xml version="1.0" encoding="windows-1252"?>',
             '<text version="1.05" language="English">']
    lines += ["<t>%s</t>" % xml_text(t, "entry %d" % i) for i, t in enumerate(entries)]
    lines.append("</text>")
    # The program's texts are single-byte: Windows-1252, degree sign 0xB0.
    write(out, ("\r\n".join(lines) + "\r\n").encode("cp1252"))


def main(argv):
    commands = {"stars": (cmd_stars, 2), "constel": (cmd_constel, 3), "nebula": (cmd_nebula, 2), "lang": (cmd_lang, 4)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        sys.stderr.write(__doc__)
        return 2
    commands[argv[1]][0](*argv[2:])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
