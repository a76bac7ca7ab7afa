#!/usr/bin/env bash
# Builds the software renderer's clipper, set-up and filler fuzzer with
# clang and libFuzzer and runs it for a while. Its seed corpus is made here:
# a texture, flat, shaded, textured and two-stage materials, and a few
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
def material(i):  # colour, sided, mode bytes a and b, blend, opacity, specular level, ambient and specular pairs
    a = [0x02, 0x24, 0x26, 0xa4][i]  # flat; Gouraud, one stage; two stages; bump
    b = [0x10, 0x21, 0x00, 0x50][i]  # combine and filter codes (0x40: sprite)
    return bytes([200, 150, 100, 1, a, b, [0, 2, 3, 0][i], 180, 90]) + bytes([60, 200] * 3)
def poly(points, q, flags, uv):
    out = bytes([len(points)])
    out += b''.join(near(x) + near(y) + bytes([1, q]) for x, y in points)
    out += b''.join(near(u * 16) for u in uv * len(points))
    out += bytes([90, 40]) * (2 * len(points) + 2)
    return out + bytes([flags])
for i, (w, h, opts) in enumerate([(40, 30, 4), (17, 9, 5), (64, 48, 0)]):
    head = bytes([w - 1, h - 1, i & 1, opts, 2, 2, w - 3, h - 3])
    vp = b''.join(near(v) for v in (0, 0, w - 1, h - 1))
    tex = bytes([3, 15, 7, i % 3, [0x80, 0x42, 0x04][i]])
    mats = b''.join(material(k) for k in range(4))
    tri = poly(((1, 1), (w - 2, 3), (5, h - 2)), 128, 2 + i, [0.0, 0.0, 1.0, 0.5])
    quad = poly(((-3, -3), (w + 3, -3), (w + 3, h + 3), (-3, h + 3)), 200, 3 + i, [0.2, 0.9, 0.7, 0.1])
    open(os.path.join(out, 'seed%d' % i), 'wb').write(head + vp + tex + mats + tri + quad)
PY
exec "$here/tests/common/run-fuzzers.sh" "${1:-180}" "$build" "fuzz_raster=$seeds"
