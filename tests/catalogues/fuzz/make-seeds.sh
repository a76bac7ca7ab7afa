#!/usr/bin/env bash
# Cuts the seed corpus of the catalogue fuzzers from the files a build made:
# the head of each catalogue with its count set to the records kept, the
# whole constellation file, the head and the whole of the English texts.
#   tests/catalogues/fuzz/make-seeds.sh [build folder, default build/native]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../../../build/native}
data=$build/gen/data-zpk/data
/usr/bin/python3 - "$data" "$build/bin/english.lng.xml" "$here" <<'PY'
import os, struct, sys
data, lang, out = sys.argv[1:]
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
PY
