#!/usr/bin/env bash
# Formats the tree's C++ sources with its .clang-format files (clang-format
# 14, installed by scripts/setup.sh). Generated tables are left as their
# tools wrote them.
#   usage: scripts/format.sh            rewrite the files in place
#          scripts/format.sh --check    list the files that would change; exit 1 if any
set -eu
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
command -v clang-format >/dev/null || { echo "format.sh: clang-format missing (scripts/setup.sh installs it)" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^plan404/generated/')
if [ "${1:-}" = "--check" ]; then
  changed=0
  for f in "${files[@]}"; do
    if ! clang-format --style=file "$f" | cmp -s - "$f"; then
      echo "$f"
      changed=1
    fi
  done
  exit $changed
fi
clang-format -i --style=file "${files[@]}"
