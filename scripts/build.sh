#!/usr/bin/env bash
# Configures and builds one tree.
#   usage: scripts/build.sh win32|native [BUILD_DIR]
# win32: the Windows program, plug-ins and tests (mingw-w64 i686);
# native: the portable code and its tests with AddressSanitizer and UBSan.
# ORQ_JOBS sets the build's parallel jobs (default: every core).
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kind=$1
dir=${2:-$here/build/$kind}
case $kind in
  win32)  args=(-DCMAKE_TOOLCHAIN_FILE="$here/cmake/i686-mingw.cmake"
                -DORQ_DEPS_PREFIX="$here/build/deps/i686") ;;
  native) args=(-DORQ_SANITIZE=ON) ;;
  *) echo "build.sh: win32 or native" >&2; exit 2 ;;
esac
mkdir -p "$dir"
cmake -S "$here" -B "$dir" "${args[@]}" >"$dir/configure.log" 2>&1 ||
  { cat "$dir/configure.log" >&2; exit 1; }
if ! cmake --build "$dir" -j"${ORQ_JOBS:-$(nproc)}" >"$dir/build.log" 2>&1; then
  grep -E -B2 -A6 "error" "$dir/build.log" | head -80 >&2
  echo "build ($kind) failed: see $dir/build.log" >&2
  exit 1
fi
grep -E "warning:" "$dir/build.log" | grep -v "/usr/src/googletest" | sort -u | head -40 >&2 || true
echo "build ($kind): ok"
