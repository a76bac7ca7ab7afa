#!/usr/bin/env bash
# Builds the star, constellation and deep-sky file fuzzers, the
# language-file fuzzer and the location, preset and body file fuzzers with clang and libFuzzer (with AddressSanitizer and
# UBSan) and runs each one for a while, starting from the seed corpus beside
# this script (cut from the build's own files by make-seeds.sh). New inputs
# go to the build folder.
#   tests/catalogues/fuzz/run-fuzz.sh [seconds per fuzzer, default 120] [build folder, default build/cat-fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-120}" "${2:-$here/build/cat-fuzz}" \
  "fuzz_stars=$here/tests/catalogues/fuzz/corpus_stars" "fuzz_constel=$here/tests/catalogues/fuzz/corpus_constel" \
  "fuzz_nebula=$here/tests/catalogues/fuzz/corpus_nebula" "fuzz_lang=$here/tests/catalogues/fuzz/corpus_lang" \
  "fuzz_locations=$here/tests/catalogues/fuzz/corpus_locations" \
  "fuzz_presets=$here/tests/catalogues/fuzz/corpus_presets" "fuzz_bodies=$here/tests/catalogues/fuzz/corpus_bodies"
