#!/usr/bin/env bash
# Builds the update-file fuzzer (the update reader over the XML reader) with
# clang and libFuzzer (with AddressSanitizer and UBSan) and runs it for a
# while from the seed corpus beside this script.
#   tests/net/fuzz/run-fuzz.sh [seconds, default 180] [build folder, default build/net-fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-180}" "${2:-$here/build/net-fuzz}" \
  "fuzz_update=$here/tests/net/fuzz/corpus_update"
