#!/usr/bin/env bash
# Builds the WAV reader fuzzer with clang and libFuzzer (with
# AddressSanitizer and UBSan) and runs it for a while, starting from the
# seed corpus beside this script (made by make_corpus.py). New inputs go to
# the build folder.
#   tests/audio/fuzz/run-fuzz.sh [seconds, default 180] [build folder, default build/fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
seconds=${1:-180}
build=${2:-$here/build/fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORQ_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j8 --target fuzz_wav
corpus="$build/corpus_wav"
mkdir -p "$corpus"
echo "== fuzz_wav for $seconds s"
"$build/bin/fuzz_wav" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$corpus" "$here/tests/audio/fuzz/corpus_wav"
