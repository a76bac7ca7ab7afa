#!/usr/bin/env bash
# Builds libFuzzer harnesses of the file readers with clang (with
# AddressSanitizer and UBSan) and runs each for a while from its seed
# corpus; new inputs and any crashing input go to the build folder.
#   tests/common/run-fuzzers.sh SECONDS BUILD HARNESS=SEED_FOLDER...
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
seconds=$1
build=$2
shift 2
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cmake -S "$here" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORQ_FUZZ=ON \
  "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
targets=()
for pair in "$@"; do targets+=("${pair%%=*}"); done
cmake --build "$build" -j"${ORQ_JOBS:-8}" --target "${targets[@]}"
for pair in "$@"; do
  harness=${pair%%=*}
  corpus="$build/corpus_${harness#fuzz_}"
  mkdir -p "$corpus"
  echo "== $harness for $seconds s"
  "$build/bin/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "${pair#*=}"
done
