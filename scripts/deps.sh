#!/usr/bin/env bash
# Cross-builds the program's libraries for i686 Windows from Debian's source
# packages into a prefix inside the build tree:
#   libpng 1.6, libjpeg-turbo, GLEW (static), plus Debian's mingw zlib.
# apt-get source runs with a source list and state directory of its own,
# derived from the machine's binary sources, so the machine's apt
# configuration stays untouched. Reruns are no-ops.
#   usage: scripts/deps.sh [BUILD_DIR]   (default: <repo>/build)
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
deps=$build/deps
prefix=$deps/i686
stamp=$prefix/.orq-deps-v1
[ -f "$stamp" ] && exit 0

host=i686-w64-mingw32
jobs=$(nproc)
mkdir -p "$deps/src" "$prefix/include" "$prefix/lib"

# --- a private apt for source packages ---------------------------------
apt=$deps/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
: > "$apt/sources.list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  # The security archive serves no sources here: keep the main suites only.
  awk 'BEGIN{RS="";ORS="\n\n"} !/security/' "$f" |
    sed -e 's/^Types:.*/Types: deb-src/' > "$apt/sources.list.d/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  grep -v security /etc/apt/sources.list | sed -n -e 's/^deb \(.*\)/deb-src \1/p' > "$apt/sources.list"
fi
aptopts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
         -o "Dir::State=$apt" -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
         -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=root" -q)

fetch() {  # fetch PACKAGE: unpacks Debian's source of PACKAGE under $deps/src
  local pkg=$1
  if ! ls -d "$deps/src/$pkg"-*/ >/dev/null 2>&1; then
    [ -f "$apt/.updated" ] || { apt-get "${aptopts[@]}" update >/dev/null; touch "$apt/.updated"; }
    (cd "$deps/src" && apt-get "${aptopts[@]}" source "$pkg" >/dev/null 2>&1)
  fi
  ls -d "$deps/src/$pkg"-*/ | head -n 1
}

cmake_cross=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=i686
             -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_CXX_COMPILER=$host-g++-posix
             -DCMAKE_RC_COMPILER=$host-windres
             -DCMAKE_FIND_ROOT_PATH="/usr/$host;$prefix"
             -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
             -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
             -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release)

# --- zlib: Debian's mingw build, copied so the prefix is self-contained ---
cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$prefix/include/"
cp /usr/$host/lib/libz.a "$prefix/lib/"

# --- libpng 1.6 -------------------------------------------------------------
if [ ! -f "$prefix/lib/libpng16.a" ] && [ ! -f "$prefix/lib/libpng.a" ]; then
  src=$(fetch libpng1.6)
  rm -rf "$deps/build-png"
  cmake -S "$src" -B "$deps/build-png" "${cmake_cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" \
        -DZLIB_INCLUDE_DIR="$prefix/include" >"$deps/png.log" 2>&1
  cmake --build "$deps/build-png" -j"$jobs" >>"$deps/png.log" 2>&1
  cmake --install "$deps/build-png" >>"$deps/png.log" 2>&1
fi

# --- libjpeg-turbo (no SIMD: nasm is not required) ---------------------------
if [ ! -f "$prefix/lib/libjpeg.a" ]; then
  src=$(fetch libjpeg-turbo)
  rm -rf "$deps/build-jpeg"
  cmake -S "$src" -B "$deps/build-jpeg" "${cmake_cross[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=0 -DWITH_TURBOJPEG=OFF -DENABLE_SHARED=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
        -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" >"$deps/jpeg.log" 2>&1
  cmake --build "$deps/build-jpeg" -j"$jobs" >>"$deps/jpeg.log" 2>&1
  cmake --install "$deps/build-jpeg" >>"$deps/jpeg.log" 2>&1
fi

# --- GLEW, static ---------------------------------------------------------------
if [ ! -f "$prefix/lib/libglew32.a" ]; then
  src=$(fetch glew)
  make -C "$src" SYSTEM=linux-mingw32 HOST=$host CC=$host-gcc-posix LD=$host-ld \
       AR=$host-ar STRIP=$host-strip glew.lib.static -j"$jobs" >"$deps/glew.log" 2>&1
  cp "$src"/lib/libglew32.a "$prefix/lib/"
  mkdir -p "$prefix/include/GL"
  cp "$src"/include/GL/glew.h "$src"/include/GL/wglew.h "$prefix/include/GL/"
fi

touch "$stamp"
echo "deps: built into $prefix"
