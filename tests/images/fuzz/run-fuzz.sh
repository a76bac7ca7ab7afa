#!/usr/bin/env bash
# Builds the BMP, PNG and JPEG reader fuzzers and the font fuzzer (SPC
# sheets and text layout) with clang and libFuzzer (with
# AddressSanitizer and UBSan) and runs each one for a while, starting from
# the seed corpus beside this script. New inputs go to the build folder.
#   tests/images/fuzz/run-fuzz.sh [seconds per fuzzer, default 180] [build folder, default build/img-fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-180}" "${2:-$here/build/img-fuzz}" \
  "fuzz_bmp=$here/tests/images/fuzz/corpus_bmp" "fuzz_png=$here/tests/images/fuzz/corpus_png" \
  "fuzz_jpeg=$here/tests/images/fuzz/corpus_jpeg" "fuzz_font=$here/tests/images/fuzz/corpus_font"
