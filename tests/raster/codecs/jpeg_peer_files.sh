#!/usr/bin/env bash
# Makes the JPEG peer cases' files into the folder given: five pictures
# ImageMagick draws (seeded, so the same each time) as PPM, and the JPEG file
# cjpeg writes of each picture in every option, with and without
# -progressive, at qualities 60, 90 and 100. cases.txt lists them, a line a
# file: the file, the picture, the quality and cjpeg's options. CTest runs it
# once before the JpegPeer cases (fixture jpeg_peer), which read the files;
# the folder is made again only when this recipe changes. A missing peer tool
# leaves no folder (the cases then skip, or fail under CI=true, naming it).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" convert cjpeg
cd "$part"
# Each picture as <name> <ImageMagick source> <size>.
printf '%s\n' "plasma plasma:fractal 300x200" "rose rose: 70x46" "noise xc:gray_+noise_Random 640x480" \
  "tiny xc:red 1x1" "odd plasma:fractal 17x17" |
  xargs -P"$(nproc)" -L1 sh -c 'convert -seed 7 -size "$3" $(echo "$2" | tr _ " ") -depth 8 "ppm:$1.ppm"' picture
options=("-grayscale" "-sample 1x1" "-sample 1x2" "-sample 2x1" "-sample 2x2" "-sample 4x1" "-restart 1"
  "-restart 3B" "-optimize" "-rgb" "-sample 2x2,1x2,1x2 -progressive")
n=0
for picture in plasma rose noise tiny odd; do
  for option in "${options[@]}"; do
    for progressive in "" " -progressive"; do
      for quality in 60 90 100; do
        n=$((n + 1))
        echo "e$n.jpg $picture $quality $option$progressive -quality $quality"
      done
    done
  done
done >cases.txt
# cjpeg over every line, side by side.
xargs -P"$(nproc)" -L1 sh -c 'f=$1 p=$2; shift 3; cjpeg "$@" -outfile "$f" "$p.ppm"' cjpeg <cases.txt
fixture_end
