#!/usr/bin/env bash
# Creates the private 32-bit Wine prefix used by the tests and reports
# Windows XP so that version texts are stable. Safe to rerun.
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${ORQ_WINEPREFIX:-$here/build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
lock="$WINEPREFIX.lock"
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$lock"
flock 9
if [ ! -f "$WINEPREFIX/.orq-ready-v3" ]; then
  [ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
  wine winecfg -v winxp >/dev/null 2>&1
  # A persistent wineserver (the test run keeps one) never exits: bound the wait.
  timeout 20 wineserver -w || true
  # The shell folders of a new prefix link to the real home directory: make
  # them plain folders so tests never write into the user's files.
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then rm -f "$link"; mkdir -p "$link"; fi
  done
  touch "$WINEPREFIX/.orq-ready-v3"
fi
