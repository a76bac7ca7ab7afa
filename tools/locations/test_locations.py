#!/usr/bin/python3
"""Checks of locations.py on small inputs: the angle forms of citydb, the
place names of a shared name, the XML's attribute order, and the preset.dat
writer's record layout."""
import os
import sqlite3
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import locations  # noqa: E402


class Locations(unittest.TestCase):
    def test_angles(self):
        for text, value in ((' 51° 39\' 00"', 51.65), ('-121° 17\' 00"', -(121 + 17 / 60)),
                            ('-0° 30\' 00"', -0.5), ('47.8339', 47.8339)):
            self.assertAlmostEqual(locations.degrees(text), value, places=6, msg=text)
        with self.assertRaises(ValueError):
            locations.degrees('north')

    def test_cities(self):
        with tempfile.TemporaryDirectory() as d:
            db = os.path.join(d, 'c.sqlite')
            c = sqlite3.connect(db)
            c.execute('CREATE TABLE city (id INTEGER PRIMARY KEY, Name TEXT, Province TEXT, Country TEXT, '
                      'Latitude TEXT, Longitude TEXT, TZ REAL, TZRule TEXT, Elevation REAL)')
            rows = [('Zürich', '', 'Switzerland', ' 47° 22\' 00"', ' 8° 33\' 00"', 1.0, 'EU', 408.7),
                    ('Paris', 'Texas', 'USA', ' 33° 39\' 00"', '-95° 33\' 00"', -6.0, 'US', -10),
                    ('Paris', 'Tennessee', 'USA', ' 36° 18\' 00"', '-88° 19\' 00"', -6.0, 'US', 150),
                    ('Atlanta', 'Georgia', 'USA', ' 33° 45\' 00"', '-84° 23\' 00"', -5.0, 'US', 300)]
            c.executemany('INSERT INTO city (Name, Province, Country, Latitude, Longitude, TZ, TZRule, Elevation) '
                          'VALUES (?, ?, ?, ?, ?, ?, ?, ?)', rows)
            c.commit()
            out = os.path.join(d, 'location.xml')
            self.assertEqual(locations.cities(db, out), 4)
            text = open(out, 'rb').read()
        lines = text.split(b'\n')
        self.assertIn(b'<place lat="47.366667" lon="8.55" alt="408.7" name="Z\xfcrich"/>', lines)
        self.assertIn(b'<place lat="33.65" lon="-95.55" alt="0" name="Paris (Texas)"/>', lines)
        # One country element per zone, each before its places.
        usa = [l for l in lines if l.startswith(b'<country')]
        self.assertEqual(sorted(usa), sorted([b'<country tz="1" name="Switzerland"/>',
                                              b'<country tz="-6" name="USA"/>', b'<country tz="-5" name="USA"/>']))
        i = lines.index(b'<country tz="-5" name="USA"/>')
        self.assertTrue(lines[i + 1].endswith(b'name="Atlanta"/>'))

    def test_preset_record(self):
        record = locations.preset_record({'name': 'Home', 'flags': 0x404, 'pressure': 1013, 'latitude': 0.5,
                                          'dateTime': [1, 2, 3, 4, 5, 6, 7, 8, 9], 'planet': 3, 'infoBody': 9})
        self.assertEqual(len(record), 128)
        self.assertEqual(record[:5], b'Home\0')
        self.assertEqual(struct.unpack_from('<iI', record, 40), (-1, 0x404))
        self.assertEqual(struct.unpack_from('<i', record, 52)[0], 1013)
        self.assertEqual(struct.unpack_from('<9i', record, 68), (1, 2, 3, 4, 5, 6, 7, 8, 9))
        self.assertEqual(struct.unpack_from('<I', record, 104)[0], 0)
        self.assertEqual(struct.unpack_from('<f', record, 112)[0], 0.5)
        self.assertEqual(struct.unpack_from('<ii', record, 120), (9, 3))


if __name__ == '__main__':
    unittest.main()
