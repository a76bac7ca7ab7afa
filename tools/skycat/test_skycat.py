#!/usr/bin/python3
"""Checks of skycat.py on small inputs: a figure vertex without a star stops
the tool and writes nothing; the parts of one figure are joined under their
shared name; texts are written as Windows-1252 bytes and a text that would
break the XML is refused; a star line of stars.dat is read column by column.

  test_skycat.py   (run by CTest as skycat_tool_test)
"""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "skycat.py")
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import skycat  # noqa: E402


def run(*args):
    return subprocess.run([sys.executable, TOOL] + list(args), capture_output=True)


def star_file(path, places):
    body = b"SKYCSTAR" + struct.pack("<I", 1) + struct.pack("<i", len(places))
    for i, (ra, dec) in enumerate(places):
        body += skycat.name15("s%d" % i) + b"A" + struct.pack("<ffff", math.radians(ra), math.radians(dec), 0, i)
    open(path, "wb").write(body)


def lines_file(path, figures):
    feats = [{"type": "Feature", "id": ident, "geometry": {"type": "MultiLineString", "coordinates": polys}}
             for ident, polys in figures]
    json.dump({"type": "FeatureCollection", "features": feats}, open(path, "w"))


class Skycat(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.stars = os.path.join(self.dir, "stars.dat")
        star_file(self.stars, [(10.0, 20.0), (11.0, 21.0), (350.0, -5.0)])

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_a_vertex_without_a_star_stops_the_tool(self):
        lines_file(self.path("lines.json"), [("Abc", [[[10.0, 20.0], [11.0, 21.02]]])])  # 0.02 degrees off
        result = run("constel", self.path("lines.json"), self.stars, self.path("out.dat"))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"no star within", result.stderr)
        self.assertFalse(os.path.exists(self.path("out.dat")))

    def test_parts_of_one_figure_are_joined_and_vertices_matched(self):
        # Longitudes in -180..180 as the figures file has them: -10 is RA 350.
        lines_file(self.path("lines.json"), [("Ser", [[[10.0, 20.0], [11.0, 21.0]]]),
                                             ("Abc", [[[11.0, 21.0], [-10.0, -5.0]]]),
                                             ("Ser", [[[-10.0, -5.0], [10.0, 20.0]]])])
        result = run("constel", self.path("lines.json"), self.stars, self.path("out.dat"))
        self.assertEqual(result.returncode, 0, result.stderr)
        data = open(self.path("out.dat"), "rb").read()
        self.assertEqual(data[:12], b"SKYCCNST\1\0\0\0")
        count, = struct.unpack_from("<i", data, 12)
        self.assertEqual(count, 2)
        self.assertEqual(struct.unpack_from("<2H", data, 16), (2, 1))
        segments = struct.unpack_from("<i6H", data, 20)
        self.assertEqual(segments, (3, 0, 1, 2, 0, 1, 2))

        names = {"type": "FeatureCollection", "features": [
            {"id": "Ser", "properties": {"name": "Serpens Caput"}},
            {"id": "Abc", "properties": {"name": "Abcdef"}},
            {"id": "Ser", "properties": {"name": "Serpens Cauda"}}]}
        json.dump(names, open(self.path("names.json"), "w"))
        open(self.path("texts.txt"), "w", encoding="utf-8").write("# comment\n0\tZoom in\n5\t90\u00b0 east\n")
        result = run("lang", self.path("texts.txt"), self.path("names.json"), self.path("lines.json"),
                     self.path("english.lng.xml"))
        self.assertEqual(result.returncode, 0, result.stderr)
        text = open(self.path("english.lng.xml"), "rb").read()
        self.assertIn(b'<text version="1.05" language="English">', text)
        entries = text.split(b"<t>")[1:]
        self.assertEqual(len(entries), 512)
        self.assertEqual(entries[0], b"Zoom in</t>\r\n")
        self.assertEqual(entries[5], b"90\xb0 east</t>\r\n")  # one byte, not UTF-8
        self.assertEqual(entries[221], b"Serpens</t>\r\n")
        self.assertEqual(entries[222], b"Abcdef</t>\r\n")
        self.assertEqual(entries[223], b"</t>\r\n")

    def test_a_text_that_would_break_the_xml_is_refused(self):
        lines_file(self.path("lines.json"), [])
        json.dump({"features": []}, open(self.path("names.json"), "w"))
        open(self.path("texts.txt"), "w").write("3\ta <b> c\n")
        result = run("lang", self.path("texts.txt"), self.path("names.json"), self.path("lines.json"),
                     self.path("x.xml"))
        self.assertNotEqual(result.returncode, 0)

    def test_star_line_columns(self):
        line = ("064508.92 -164258.0 -000546.0-001223.100379.2 -1.4400.01A0 1            "
                ", alp CMa, Sirius")
        ra, dec, distance, mag, letter, name = skycat.parse_star(line)
        self.assertAlmostEqual(ra, (6 + 45 / 60 + 8.92 / 3600) * 15, places=9)
        self.assertAlmostEqual(dec, -(16 + 42 / 60 + 58.0 / 3600), places=9)
        self.assertAlmostEqual(distance, 1000 / 379.2 * 3.261563777, places=6)
        self.assertEqual((mag, letter, name), (-1.44, "A", "Sirius"))
        unnamed = "203130.41 +745716.7 +000006.4-000016.500000.0 05.1800.10  1"
        ra, dec, distance, mag, letter, name = skycat.parse_star(unnamed)
        self.assertEqual((distance, letter, name), (0.0, "", ""))
        designated = "193911.64 +052352.0 +000002.1-000003.800004.8 05.18-0.00B3 0 0.14   1.95, sig Aql"
        self.assertEqual(skycat.parse_star(designated)[5], "sig Aql")


if __name__ == "__main__":
    unittest.main()
