#!/usr/bin/env bash
# Cuts the seed corpus of the catalogue fuzzers from the files a build made:
# the head of each catalogue with its count set to the records kept, the
# whole constellation file, the head and the whole of the English texts.
#   tests/catalogues/fuzz/make-seeds.sh [build folder, default build/native]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../../../build/native}
data=$build/gen/data-zpk/data
/usr/bin/python3 - "$data" "$build/bin/english.lng.xml" "$here" "$here/../../../tools/locations" <<'PY'
import os, struct, sys
data, lang, out, tool = sys.argv[1:]
def cut(src, size, keep):
    b = open(src, "rb").read()
    return b[:12] + struct.pack("<i", keep) + b[16:16 + size * keep]
def put(folder, name, b):
    os.makedirs(os.path.join(out, folder), exist_ok=True)
    open(os.path.join(out, folder, name), "wb").write(b)
put("corpus_stars", "head20", cut(data + "/sktstars.dat", 32, 20))
put("corpus_stars", "head3", cut(data + "/sktstars.dat", 32, 3))
put("corpus_nebula", "messier8", cut(data + "/nebula.dat", 36, 8))
put("corpus_nebula", "head120", cut(data + "/nebula.dat", 36, 120))
put("corpus_constel", "all", open(data + "/constel.dat", "rb").read())
# A small figure file over the fuzzer's six stars.
put("corpus_constel", "small", b"SKYCCNST\1\0\0\0" + struct.pack("<i3Hi", 3, 2, 1, 0, 3) +
    struct.pack("<6H", 0, 1, 1, 2, 3, 4))
text = open(lang, "rb").read()
put("corpus_lang", "english", text)
put("corpus_lang", "head", text[:600] + b"</text>\r\n")
places = open(data + "/../location.xml", "rb").read().split(b"\n")
put("corpus_locations", "head40", b"\n".join(places[:40]) + b"\n")
put("corpus_locations", "mars", b'<place lat="1" lon="2" name="Before"/><country name="No zone"/>'
    b'<place lat="45" lon="-74" alt="10" name="A"/><planet name="Mars"/><place lat="1e1" lon="-3" name="a"/>')
bodies = open(data + "/bodies.xml", "rb").read()
put("corpus_bodies", "all", bodies)
put("corpus_bodies", "io", bodies[:bodies.index(b"</entry>") + 9] +
    b"<entry><Name>Io</Name><parent>Sun</parent><SemiMajorAxis>421700</SemiMajorAxis>"
    b"<RotationPeriod>42</RotationPeriod><OrbitalPeriod>1.77</OrbitalPeriod><Epoch>2000 1 1.5</Epoch>"
    b"<iJupiter>1</iJupiter></entry>")
sys.path.insert(0, tool)
import locations
put("corpus_presets", "two", struct.pack("<Iii", 128, 2, 1) +
    locations.preset_record({"name": "Home", "flags": 4, "pressure": 1013, "latitude": 0.9, "planet": 2}) +
    locations.preset_record({"name": "Field", "flags": 8, "pressure": 980, "longitude": -1.0, "planet": 3,
                             "dateTime": [0, 30, 12, 15, 6, 120, 2, 0, 0]}))
put("corpus_presets", "short", struct.pack("<Iii", 128, 3, 0) + locations.preset_record({"name": "X"})[:60])
PY
