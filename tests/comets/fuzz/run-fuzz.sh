#!/usr/bin/env bash
# Builds the comets.xml reader and element-line converter fuzzers with clang
# and libFuzzer (with AddressSanitizer and UBSan) and runs each for a while
# from the seed corpus beside this script (made by make-seeds.sh).
#   tests/comets/fuzz/run-fuzz.sh [seconds per fuzzer, default 120] [build folder, default build/comet-fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-120}" "${2:-$here/build/comet-fuzz}" \
  "fuzz_comets=$here/tests/comets/fuzz/corpus_comets" "fuzz_mpc_lines=$here/tests/comets/fuzz/corpus_mpc_lines"
