#!/usr/bin/env bash
# Builds the software renderer's clipper and set-up fuzzer with clang and
# libFuzzer and runs it for a while. Its seed corpus is made here: a few
# triangles and quads on small surfaces, written by the script below.
#   tests/soft/fuzz/run-fuzz.sh [seconds, default 180] [build folder, default build/fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
build=${2:-$here/build/fuzz}
seeds=$build/seeds_raster
mkdir -p "$seeds"
python3 - "$seeds" <<'PY'
import struct, sys, os
out = sys.argv[1]
def near(v):  # the harness's "near the surface" encoding
    return struct.pack('<I', (int((v + 64.0) * 256) & 0xffff) | 0x80)
for i, (w, h, opts) in enumerate([(40, 30, 4), (17, 9, 5), (64, 48, 0)]):
    head = bytes([w - 1, h - 1, i & 1, opts, 2, 2, w - 3, h - 3])
    vp = b''.join(near(v) for v in (0, 0, w - 1, h - 1))
    tri = bytes([3]) + b''.join(near(x) + near(y) + bytes([1, 128]) for x, y in ((1, 1), (w - 2, 3), (5, h - 2))) + b'\0'
    quad = bytes([4]) + b''.join(near(x) + near(y) + bytes([2, 200]) for x, y in ((-3, -3), (w + 3, -3), (w + 3, h + 3), (-3, h + 3))) + b'\1'
    open(os.path.join(out, 'seed%d' % i), 'wb').write(head + vp + tri + quad)
PY
exec "$here/tests/common/run-fuzzers.sh" "${1:-180}" "$build" "fuzz_raster=$seeds"
