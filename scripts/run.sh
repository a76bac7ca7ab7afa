#!/usr/bin/env bash
# Builds the program and runs it under Wine on the user's X display.
# Uses the user's Wine prefix (WINEPREFIX, default ~/.wine).
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh" win32
: "${DISPLAY:?run.sh needs an X display (DISPLAY is not set)}"
cd "$here/build/win32/bin"
exec env WINEDEBUG=${WINEDEBUG:--all} wine ./halcyra.exe "$@"
