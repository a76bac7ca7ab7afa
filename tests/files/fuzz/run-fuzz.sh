#!/usr/bin/env bash
# Builds the archive and gzip reader fuzzers with clang and libFuzzer (with
# AddressSanitizer and UBSan) and runs each one for a while, starting from
# the seed corpus beside this script. New inputs go to the build folder.
#   tests/files/fuzz/run-fuzz.sh [seconds per fuzzer, default 120] [build folder, default build/fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
seconds=${1:-120}
build=${2:-$here/build/fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORQ_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j8 --target fuzz_archive fuzz_gzip
for reader in archive gzip; do
  corpus="$build/corpus_$reader"
  mkdir -p "$corpus"
  echo "== fuzz_$reader for $seconds s"
  "$build/bin/fuzz_$reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" "$here/tests/files/fuzz/corpus_$reader"
done
