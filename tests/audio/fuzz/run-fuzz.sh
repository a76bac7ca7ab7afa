#!/usr/bin/env bash
# Builds the WAV reader fuzzer with clang and libFuzzer and runs it for a
# while, starting from the seed corpus beside this script (made by
# make_corpus.py). New inputs go to the build folder.
#   tests/audio/fuzz/run-fuzz.sh [seconds, default 180] [build folder, default build/fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
exec "$here/tests/common/run-fuzzers.sh" "${1:-180}" "${2:-$here/build/fuzz}" \
  "fuzz_wav=$here/tests/audio/fuzz/corpus_wav"
