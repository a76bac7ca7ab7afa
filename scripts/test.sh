#!/usr/bin/env bash
# Builds everything and runs every test: the Windows build under Wine (on
# an Xvfb display started here unless ORQ_TEST_DISPLAY names one, with a
# private Wine prefix and a persistent wineserver), then the native build
# with AddressSanitizer and UBSan. Exits non-zero when anything fails.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh" || exit 1

export ORQ_WINEPREFIX=$here/build/wineprefix
export WINEPREFIX=$ORQ_WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
# DirectSound needs an ALSA device: the test run (and only it) sees a null one.
mkdir -p "$here/build"
printf '%s\n' '</usr/share/alsa/alsa.conf>' 'pcm.!default { type null }' 'ctl.!default { type hw card 0 }' \
  > "$here/build/alsa-null.conf"
export ALSA_CONFIG_PATH=$here/build/alsa-null.conf

xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
if [ -n "${ORQ_TEST_DISPLAY:-}" ]; then
  export DISPLAY=$ORQ_TEST_DISPLAY
else
  for n in $(seq 90 120); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    break
  done
fi

status=0
echo "== building (win32, native); generated tables against their regeneration =="
"$here/scripts/check-generated.sh" "$here/build/gen-inputs" & g=$!
"$here/scripts/build.sh" win32 & b1=$!
"$here/scripts/build.sh" native & b2=$!
wait $b1 || status=1
wait $b2 || status=1
wait $g || status=1
[ $status -eq 0 ] || { echo "build or generated-table check failed"; exit 1; }

"$here/scripts/wine-prefix.sh" || exit 1
wineserver -p >/dev/null 2>&1
# The first Wine process starts the prefix's background services, which
# inherit its output and live as long as the wineserver: start them here,
# away from CTest's pipes, or CTest waits for them forever.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
# Wine's desktop process starts with the first program that needs a window
# and keeps that program's output handles while any program uses the
# desktop; under CTest a test would then be waited for long after it ended.
# The keeper opens the desktop here and holds it for the run.
ready=$here/build/win32/desktop-ready
rm -f "$ready"
wine "$here/build/win32/bin/desktop_keeper.exe" "$(winepath -w "$ready")" >/dev/null 2>&1 </dev/null &
for _ in $(seq 100); do [ -e "$ready" ] && break; sleep 0.2; done
[ -e "$ready" ] || echo "warning: the Wine desktop did not open before the tests"

echo "== tests: Windows build under Wine (DISPLAY=$DISPLAY) =="
ctest --test-dir "$here/build/win32" --output-on-failure -LE bench -j4 || status=1
echo "== tests: native build (ASan, UBSan) =="
ctest --test-dir "$here/build/native" --output-on-failure -LE bench -j"${ORQ_JOBS:-$(nproc)}" || status=1
exit $status
