#!/usr/bin/env bash
# Writes the fuzzer's seed corpus with tlhwrite from a native build.
#   tests/scene/fuzz/make-seeds.sh [native build folder, default build/native]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
tool=${1:-$here/build/native}/bin/tlhwrite
out=$here/tests/scene/fuzz/corpus_tlh
rm -rf "$out" && mkdir -p "$out"
"$tool" fixtures "$out"
"$tool" obj "$here/tests/scene/fixtures/quad.obj" "$out/quad_obj.tlh"
"$tool" cube "$out/cube_half.tlh" 0.5
"$tool" sphere "$out/sphere.tlh"
