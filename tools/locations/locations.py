#!/usr/bin/python3
"""The observer-location data files of Halcyra.

  locations.py cities CITYDB.sqlite OUT.xml
      location.xml from Debian kstars-data's citydb.sqlite: one "country"
      element per country and time-zone offset (a country of several zones
      appears once per zone), its places after it with latitude, longitude
      (decimal degrees, east positive) and altitude (metres, from the
      elevations; kstars' "unknown" -10 becomes 0). Names are written in
      Windows-1252. Places that share a name within a country (kstars tells
      them apart by province) get the province in brackets, since the
      program keeps one place per country and name.

  locations.py preset IN.json OUT.dat
      preset.dat from a JSON list of presets, each an object of the record's
      fields (name, cityIndex, flags, temperature, pressure, overlayLevel,
      magnitudeOffset, dateTime as nine integers, longitude, latitude,
      altitude in radians and metres, infoBody, planet); missing fields are
      zero. An optional "current" at the top level ({"current": i,
      "presets": [...]}) sets the current index.

The program's XML reader finds an attribute by the first occurrence of its
key anywhere in the element's text, so the numeric attributes come first and
the name, which may contain "lat" or "lon", comes last.
"""
import json
import re
import sqlite3
import struct
import sys
import unicodedata

NAME_LIMIT = 31


def cp1252(text):
    """Windows-1252 bytes of text; characters it lacks lose their accents or
    become '?'."""
    out = bytearray()
    for ch in text:
        try:
            out += ch.encode('cp1252')
        except UnicodeEncodeError:
            base = unicodedata.normalize('NFKD', ch).encode('cp1252', 'ignore')
            out += base if base else b'?'
    return bytes(out)


def cut(raw):
    """At most 31 bytes (the program's name fields), never a quote."""
    return raw.replace(b'"', b"'")[:NAME_LIMIT]


DMS = re.compile(r"^\s*(-?)\s*(\d+)\D+(\d+)\D+(\d+(?:\.\d*)?)")


def degrees(text):
    """Decimal degrees of kstars' ' 51° 39\\' 00"' form (sign on the degrees),
    or of a plain decimal number."""
    m = DMS.match(text)
    if not m and re.match(r"^\s*-?\d+(\.\d*)?\s*$", text):
        return float(text)  # one entry is written in decimal degrees
    if not m:
        raise ValueError('not an angle: %r' % text)
    value = int(m.group(2)) + int(m.group(3)) / 60.0 + float(m.group(4)) / 3600.0
    return -value if m.group(1) else value


def number(value):
    text = '%.6f' % value
    text = text.rstrip('0').rstrip('.')
    return '0' if text in ('', '-0') else text


def cities(db_path, out_path):
    rows = sqlite3.connect(db_path).execute(
        'SELECT Name, Province, Country, Latitude, Longitude, TZ, Elevation FROM city ORDER BY id').fetchall()
    # Names shared within a country take their province.
    seen = {}
    for name, province, country, *_ in rows:
        key = (cut(cp1252(country)).lower(), cut(cp1252(name)).lower())
        seen[key] = seen.get(key, 0) + 1
    zones = {}
    for name, province, country, lat, lon, tz, elevation in rows:
        raw = cut(cp1252(name))
        if seen[(cut(cp1252(country)).lower(), raw.lower())] > 1 and province:
            raw = cut(cp1252(name) + b' (' + cp1252(province) + b')')
        altitude = 0.0 if elevation is None or elevation == -10 else float(elevation)
        zones.setdefault((country, float(tz)), []).append((raw, degrees(lat), degrees(lon), altitude))
    out = bytearray()
    out += b'<?xml version="1.0" encoding="windows-1252"?>\n'
    out += b'<!-- Made by tools/locations/locations.py from kstars-data citydb.sqlite. -->\n'
    out += b'<locations>\n'
    for (country, tz) in sorted(zones, key=lambda k: (k[0].lower(), k[1])):
        out += b'<country tz="%s" name="%s"/>\n' % (number(tz).encode(), cut(cp1252(country)))
        for raw, lat, lon, alt in sorted(zones[(country, tz)], key=lambda r: r[0].lower()):
            out += b'<place lat="%s" lon="%s" alt="%s" name="%s"/>\n' % (
                number(lat).encode(), number(lon).encode(), number(alt).encode(), raw)
    out += b'</locations>\n'
    with open(out_path, 'wb') as f:
        f.write(bytes(out))
    return len(rows)


def preset_record(p):
    name = cp1252(p.get('name', ''))[:39]
    date = list(p.get('dateTime', [0] * 9)) + [0] * 9
    return struct.pack('<40siIiiif I 9i I fffii',
                       name, p.get('cityIndex', -1), p.get('flags', 0), p.get('temperature', 0),
                       p.get('pressure', 0), p.get('overlayLevel', 0), p.get('magnitudeOffset', 0.0),
                       0, *date[:9], 0, p.get('longitude', 0.0), p.get('latitude', 0.0),
                       p.get('altitude', 0.0), p.get('infoBody', 0), p.get('planet', 2))


def preset(json_path, out_path):
    with open(json_path) as f:
        doc = json.load(f)
    presets = doc['presets'] if isinstance(doc, dict) else doc
    current = doc.get('current', 0) if isinstance(doc, dict) else 0
    data = struct.pack('<Iii', 128, len(presets), current)
    for p in presets:
        data += preset_record(p)
    with open(out_path, 'wb') as f:
        f.write(data)
    return len(presets)


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'cities':
        cities(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == 'preset':
        preset(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
