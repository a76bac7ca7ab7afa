#!/bin/sh
# make-sounds.sh: synthesises the four interface sounds with sox (Debian
# package sox) into FOLDER as plain PCM wave files, 16-bit mono at 22050 Hz:
#   menu.wav           page and menu choices: a soft rising two-note chime
#   option-change.wav  a setting stepped to its next value: a short blip
#   error.wav          a refused action: a low falling buzz
#   click.wav          buttons and list entries: a brief tick
# Only sine, square and triangle tones are used and sox runs without dither
# (-D) in repeatable mode (-R), so the files are the same bytes on every run.
#   usage: make-sounds.sh FOLDER
set -eu
[ $# -eq 1 ] || { echo "usage: make-sounds.sh FOLDER" >&2; exit 2; }
out=$1
mkdir -p "$out"
sox=${SOX:-sox}
fmt="-r 22050 -c 1 -b 16 -e signed-integer"

tone() { # FILE SYNTH-ARGS... -- EFFECTS...
  file=$1; shift
  "$sox" -R -D -n $fmt -t wav "$out/$file" synth "$@"
}

# Two notes, E6 and B6 70 ms later, mixed into one channel and faded out.
tone menu.wav 0.16 sine 1318.5 sine 1975.5 delay 0 0.07 remix 1v0.5,2v0.5 \
  fade t 0.005 0.23 0.12 gain -6
tone option-change.wav 0.07 sine 880-1320 fade t 0.004 0.07 0.05 gain -8
tone error.wav 0.22 square 220-160 gain -6 lowpass 1800 fade t 0.005 0.22 0.08 gain -8
tone click.wav 0.018 triangle 2400 fade t 0.001 0.018 0.014 gain -6
