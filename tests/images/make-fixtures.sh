#!/usr/bin/env bash
# Makes the reference images of the image tests with ImageMagick (Debian's
# /usr/bin/convert; /usr/local/bin/convert may be a stand-in). Every encoded
# file comes with the raw pixels ImageMagick decodes from it (.rgb, .rgba,
# .gray: rows top first, 8 bits per sample unless the name says 16).
#   usage: make-fixtures.sh OUTPUT_DIR
set -eu
out=$1
C=/usr/bin/convert
[ -x "$C" ] || { echo "make-fixtures: $C not found (install imagemagick)" >&2; exit 1; }
mkdir -p "$out"
cd "$out"

# A deterministic colourful master, 37 x 23 (odd sizes catch row padding).
$C -seed 7 -size 37x23 plasma:fractal -depth 8 -strip -define png:color-type=2 src.png

# PNG: RGB, RGBA, palette, grey 4 and 8 bits, interlaced, 16-bit RGBA, gAMA.
$C src.png -define png:color-type=2 png_rgb.png
$C png_rgb.png -depth 8 rgb:png_rgb.rgb
$C src.png -alpha set -channel A -fx "(i+j)/(w+h)" +channel -depth 8 -define png:color-type=6 \
   -define png:bit-depth=8 png_rgba.png
$C png_rgba.png -depth 8 rgba:png_rgba.rgba
$C src.png -colors 50 -define png:color-type=3 PNG8:png_pal.png
$C png_pal.png -depth 8 rgb:png_pal.rgb
$C -size 37x23 gradient:black-white -colorspace gray -define png:bit-depth=4 \
   -define png:color-type=0 png_grey4.png
$C png_grey4.png -depth 8 gray:png_grey4.gray
$C src.png -colorspace gray -define png:bit-depth=8 -define png:color-type=0 png_grey8.png
$C png_grey8.png -depth 8 gray:png_grey8.gray
$C png_rgb.png -interlace PNG png_inter.png
$C src.png -alpha set -channel A -fx "i/w" +channel -depth 16 -define png:color-type=6 \
   -define png:bit-depth=16 png_rgba16.png
$C png_rgba16.png -depth 16 -endian MSB rgba:png_rgba16.rgba

# JPEG: colour, grey, progressive.
$C src.png -quality 92 jpg_rgb.jpg
$C jpg_rgb.jpg -depth 8 rgb:jpg_rgb.rgb
$C src.png -colorspace gray -quality 92 jpg_grey.jpg
$C jpg_grey.jpg -depth 8 gray:jpg_grey.gray
$C src.png -quality 92 -interlace JPEG jpg_prog.jpg
$C jpg_prog.jpg -depth 8 rgb:jpg_prog.rgb

# BMP, 30 pixels wide (90-byte rows padded to 92): 24 and 32 bits with the
# 40-byte header, 8 bits uncompressed, and 8 and 24 bits with the 124-byte
# header (the rows then start at the data offset, not after 54 + table).
$C src.png -crop 30x23+0+0 +repage src30.png
$C src30.png BMP3:bmp_24.bmp
$C bmp_24.bmp -depth 8 rgb:bmp_24.rgb
$C src30.png -compress none bmp_24v5.bmp
$C png_rgba.png -crop 30x23+0+0 +repage -define bmp3:alpha=true BMP3:bmp_32.bmp
$C bmp_32.bmp -depth 8 rgba:bmp_32.rgba
$C src30.png -colors 40 -type palette -compress none BMP3:bmp_8.bmp
$C bmp_8.bmp -depth 8 rgb:bmp_8.rgb
$C src30.png -colors 40 -type palette -compress none bmp_8v5.bmp
$C bmp_8v5.bmp -depth 8 rgb:bmp_8v5.rgb
touch stamp
