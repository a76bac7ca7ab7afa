#!/usr/bin/env bash
# The program's two archives. bin/halcyra.zpk holds every file the program
# reads from media/ (the interface's files, those the program's sources
# name, and every file of the build's media list) with the bytes of the
# loose media folder. A second build of the media, and of the data files,
# from nothing gives the same halcyra.zpk and data.zpk, byte for byte.
#   usage: media_archive_test.sh ZPK ARCHIVE MANIFEST SOURCE_DIR BUILD_DIR DATA_ARCHIVE DATA_FOLDER
set -u
zpk=$1 archive=$2 manifest=$3 src=$4 build=$5 data_archive=$6 data_folder=$7
media=$(dirname "$archive")/media
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$zpk" list "$archive" >"$work/list" || { echo "FAIL: zpk cannot list $archive"; exit 1; }
awk 'NF == 2 && $1 ~ /^[0-9]+$/ { print tolower($2) }' "$work/list" | sort >"$work/names"
has() { grep -qxF "$(tr '[:upper:]' '[:lower:]' <<<"$1")" "$work/names"; }

# The interface sounds, the text font, the skin, the sprites, the menu's
# background, the Earth map and the shader scripts.
expected=(media/menu.wav media/option-change.wav media/error.wav media/click.wav media/typo04.png
          media/typo04.spc media/skyui.png media/skyui.spc media/star.png media/point.png media/nebula.png
          media/halcyra.png media/earth.jpg media/dot3.xml media/lamberttex.xml media/dot3spec.xml
          media/earth.xml media/sunclock.xml)
# Every "media/..." name written out in the program's sources.
mapfile -t named < <(grep -rhoE '"media/[A-Za-z0-9_./-]+"' "$src/app" | tr -d '"' | sort -u)
[ ${#named[@]} -gt 0 ] || fail "no media names found in $src/app"
for name in "${expected[@]}" "${named[@]}"; do
  has "$name" || fail "$name is not in the archive"
done

# Every listed file is packed, with the bytes of its loose copy, and the
# archive holds nothing else. A "@" line of the list is a listing whose
# lines "NAME.EXT: ..." name files beside it.
while IFS= read -r entry; do
  case $entry in
    @*) listing=${entry#@}
        echo "$listing" >>"$work/listings"
        sed -nE 's/^([A-Za-z0-9_.-]+[.][A-Za-z0-9]+): .*/\1/p' "$listing" | while IFS= read -r name; do
          echo "$(dirname "$listing")/$name"
        done ;;
    ?*) echo "$entry" ;;
  esac
done <"$manifest" | sort -u >"$work/files"
touch "$work/listings"
"$zpk" extract "$archive" "$work/out" >/dev/null || fail "zpk cannot extract $archive"
count=0
while IFS= read -r file; do
  name=media/${file#"$media"/}
  count=$((count + 1))
  has "$name" || { fail "$name of the media list is not in the archive"; continue; }
  cmp -s "$file" "$work/out/$name" || fail "$name differs from $file"
done <"$work/files"
entries=$(wc -l <"$work/names")
[ "$entries" -eq "$count" ] || fail "the archive has $entries entries, the media list $count files"

# A second build: the listed files, the data files and both archives
# removed, the archives' targets built again.
cp "$archive" "$work/first.zpk"
cp "$data_archive" "$work/first-data.zpk"
while IFS= read -r file; do
  rm -f "$file"
done < <(cat "$work/files" "$work/listings")
rm -rf "$archive" "$data_archive" "$data_folder"
if ! cmake --build "$build" --target halcyra_media_zpk halcyra_data >"$work/rebuild.log" 2>&1; then
  tail -40 "$work/rebuild.log"
  fail "the media and data could not be built again"
else
  cmp "$work/first.zpk" "$archive" || fail "the second build's halcyra.zpk differs from the first"
  cmp "$work/first-data.zpk" "$data_archive" || fail "the second build's data.zpk differs from the first"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "halcyra.zpk: $entries entries; it and data.zpk the same after a second build"
