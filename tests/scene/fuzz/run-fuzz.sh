#!/usr/bin/env bash
# Builds the scene file reader's fuzzer with clang and libFuzzer (with
# AddressSanitizer and UBSan) and runs it for a while from the seed corpus
# beside this script (written by tlhwrite: tests/scene/fuzz/make-seeds.sh).
# New inputs go to the build folder.
#   tests/scene/fuzz/run-fuzz.sh [seconds, default 180] [build folder, default build/tlh-fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-180}" "${2:-$here/build/tlh-fuzz}" \
  "fuzz_tlh=$here/tests/scene/fuzz/corpus_tlh"
