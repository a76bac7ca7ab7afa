#!/usr/bin/env bash
# Derives the Earth's 8-bit relief map for bump mapping from the day map of
# Debian's xplanet-images (/usr/share/xplanet/images/earth.jpg, NASA
# imagery, public domain; NASA asks to be credited): the oceans (pixels
# where blue leads red and green) are flat at 0, the land rises with its
# brightness. The program turns the relief into its normal map at load.
# Needs ImageMagick. The output holds no time stamps, so a rerun gives the
# same bytes.
#   tools/heightmap/make-heightmap.sh INPUT.jpg OUTPUT.png [WIDTHxHEIGHT, default 1024x512]
set -eu
input=$1
output=$2
size=${3:-1024x512}
convert "$input" -resize "$size!" \
  -fx "(b > r + 0.04 && b > g) ? 0 : 0.2 + 0.8 * (0.3 * r + 0.59 * g + 0.11 * b)" \
  -colorspace Gray -depth 8 -strip -define png:exclude-chunks=date,time,tIME \
  -define png:color-type=0 -define png:bit-depth=8 "PNG:$output"
