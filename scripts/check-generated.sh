#!/usr/bin/env bash
# Regenerates every generated table from its inputs into a scratch folder
# and compares it with the committed files; fails on any difference, and on
# a missing input (scripts/setup.sh installs them).
#   usage: scripts/check-generated.sh [INPUTS_DIR]
# INPUTS_DIR holds the npm inputs (default build/gen-inputs, filled by
# scripts/setup.sh); the VSOP87 series come from Debian's kstars-data.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
inputs=${1:-$here/build/gen-inputs}
astronomia=$inputs/node_modules/astronomia
vsop=/usr/share/kstars
# The generators use only the standard library of Debian's Python.
python=/usr/bin/python3
gen=$here/tools/plan404gen
fixtures=$here/tests/plan404/fixtures

missing=0
for need in "$vsop/earth.L0.vsop" "$astronomia/data/elpMppDe.js" "$astronomia/src/jupitermoons.js" \
            "$astronomia/data/deltat.txt" "$python"; do
  [ -e "$need" ] || { echo "check-generated: missing input $need (run scripts/setup.sh)" >&2; missing=1; }
done
[ $missing -eq 0 ] || exit 1

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() { "$python" "$@" >"$out/log.txt" 2>&1 || { cat "$out/log.txt" >&2; echo "check-generated: $2 failed" >&2; exit 1; }; }

# plan404/generated: the order matters, the Uranus and Neptune correction
# is fitted on the regenerated VSOP87 tables.
mkdir -p "$out/plan404"
run "$gen/plan404gen.py" --vsop-dir "$vsop" --elp "$astronomia/data/elpMppDe.js" --out "$out/plan404"
run "$gen/plan404moons.py" --src "$astronomia/src/jupitermoons.js" --out "$out/plan404/p404_jupiter_data.cpp"
run "$gen/plan404deltat.py" --src "$astronomia/data/deltat.txt" --out "$out/plan404/p404_deltat_data.cpp"
run "$gen/plan404fit.py" --fixtures "$fixtures" --out "$out/plan404/p404_marsuranus_data.cpp"
run "$gen/plan404vsopfix.py" --fit "$fixtures/uranus_neptune_fit.txt" \
    --check "$fixtures/planets_1900_2100.txt" "$fixtures/planets_coarse.txt" \
    --vsop "$out/plan404/p404_vsop87_data.cpp" --out "$out/plan404/p404_vsopfix_data.cpp"

status=0
# Every committed file of the folder has to come out again, and nothing else.
if ! diff -r -q "$here/plan404/generated" "$out/plan404" >"$out/diff.txt"; then
  echo "check-generated: plan404/generated differs from its regeneration:" >&2
  cat "$out/diff.txt" >&2
  diff -r "$here/plan404/generated" "$out/plan404" | head -40 >&2
  status=1
fi
[ $status -eq 0 ] && echo "check-generated: plan404/generated matches its regeneration"
exit $status
