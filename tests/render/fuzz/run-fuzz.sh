#!/usr/bin/env bash
# Builds the sprite-set, shader-script and ps.1.4 translator fuzzers with
# clang and libFuzzer (with AddressSanitizer and UBSan) and runs each one for
# a while, starting from the seed corpora beside this script (the program's
# own scripts are added from app/media). New inputs go to the build folder.
#   tests/render/fuzz/run-fuzz.sh [seconds per fuzzer, default 180] [build folder, default build/render-fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-180}" "${2:-$here/build/render-fuzz}" \
  "fuzz_sprites=$here/tests/render/fuzz/corpus_sprites" "fuzz_shader=$here/tests/render/fuzz/corpus_shader" \
  "fuzz_ps=$here/tests/render/fuzz/corpus_ps"
