#!/usr/bin/env bash
# Runs a Windows test program under Wine with the project's private test
# prefix (32-bit, Windows XP), a quiet Wine and the test display.
# Environment: ORQ_WINEPREFIX (default: <repo>/build/wineprefix), DISPLAY.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${ORQ_WINEPREFIX:-$here/build/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
if [ ! -f "$WINEPREFIX/.orq-ready-v3" ]; then
  "$here/scripts/wine-prefix.sh" || exit 1
fi
# The program's folder first, so plug-ins built beside it are found.
exec wine "$@"
