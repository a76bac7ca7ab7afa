#!/usr/bin/env bash
# Builds the archive and gzip reader fuzzers with clang and libFuzzer (with
# AddressSanitizer and UBSan) and runs each one for a while, starting from
# the seed corpus beside this script. New inputs go to the build folder.
#   tests/files/fuzz/run-fuzz.sh [seconds per fuzzer, default 120] [build folder, default build/fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-120}" "${2:-$here/build/fuzz}" \
  "fuzz_archive=$here/tests/files/fuzz/corpus_archive" "fuzz_gzip=$here/tests/files/fuzz/corpus_gzip"
