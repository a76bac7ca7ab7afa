#!/usr/bin/env bash
# Builds the BMP, PNG and JPEG reader fuzzers and the font fuzzer (SPC
# sheets and text layout) with clang and libFuzzer (with
# AddressSanitizer and UBSan) and runs each one for a while, starting from
# the seed corpus beside this script. New inputs go to the build folder.
#   tests/images/fuzz/run-fuzz.sh [seconds per fuzzer, default 180] [build folder, default build/img-fuzz]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
seconds=${1:-180}
build=${2:-$here/build/img-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORQ_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j8 --target fuzz_bmp fuzz_png fuzz_jpeg fuzz_font
for reader in bmp png jpeg font; do
  corpus="$build/corpus_$reader"
  mkdir -p "$corpus"
  echo "== fuzz_$reader for $seconds s"
  "$build/bin/fuzz_$reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$here/tests/images/fuzz/corpus_$reader"
done
