#!/usr/bin/env bash
# Installs what building and testing Halcyra needs on Debian 12, when it is
# missing: the i386 architecture, Wine (32-bit), the mingw-w64 i686 cross
# compilers, Xvfb and Mesa's i386 GL libraries, CMake, GoogleTest's sources,
# the native test tools, clang-format, sox for the interface sounds, the
# inputs of the generated tables (Debian's kstars-data, and npm astronomia
# and d3-celestial through npm into BUILD_DIR/gen-inputs); then cross-builds
# the libraries (scripts/deps.sh).
#   usage: scripts/setup.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

packages=(wine wine32:i386 g++-mingw-w64-i686 gcc-mingw-w64-i686 libz-mingw-w64-dev
          xvfb xauth libgl1-mesa-dri:i386 libglx-mesa0:i386 libgl1:i386
          cmake make g++ googletest zlib1g-dev dpkg-dev xdotool x11-apps imagemagick
          libpng-dev libjpeg62-turbo-dev libfreetype-dev fonts-dejavu-core
          python3 python3-pyftpdlib ca-certificates clang-format kstars-data xplanet-images
          stellarium-data sox)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -q >/dev/null
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi
build=${1:-$here/build}
# The npm inputs of plan404's generated tables (scripts/check-generated.sh).
astronomia=$build/gen-inputs/node_modules/astronomia
if [ ! -f "$astronomia/package.json" ] || ! grep -q '"version": "4.3.0"' "$astronomia/package.json"; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "setup: installing npm"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends npm >/dev/null
  fi
  echo "setup: fetching astronomia 4.3.0 (npm) into $build/gen-inputs"
  mkdir -p "$build/gen-inputs"
  npm install --prefix "$build/gen-inputs" --no-audit --no-fund --silent astronomia@4.3.0 >/dev/null
fi
# The npm input of the constellation figures and names (tools/skycat).
celestial=$build/gen-inputs/node_modules/d3-celestial
if [ ! -f "$celestial/package.json" ] || ! grep -q '"version": "0.7.35"' "$celestial/package.json"; then
  echo "setup: fetching d3-celestial 0.7.35 (npm) into $build/gen-inputs"
  mkdir -p "$build/gen-inputs"
  npm install --prefix "$build/gen-inputs" --no-audit --no-fund --silent --ignore-scripts d3-celestial@0.7.35 >/dev/null
fi
"$here/scripts/deps.sh" "$build"
