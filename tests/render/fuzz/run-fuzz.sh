#!/usr/bin/env bash
# Builds the sprite-set fuzzer with clang and libFuzzer (with
# AddressSanitizer and UBSan) and runs it for a while from the seed corpus
# beside this script. New inputs go to the build folder.
#   tests/render/fuzz/run-fuzz.sh [seconds, default 180] [build folder, default build/sprite-fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-180}" "${2:-$here/build/sprite-fuzz}" \
  "fuzz_sprites=$here/tests/render/fuzz/corpus_sprites"
