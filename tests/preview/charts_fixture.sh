#!/usr/bin/env bash
# Makes the preview window cases' jobs into the folder given: the three ITU
# charts as one G4 TIFF at 200 dpi (charts3.tif) and the first alone
# (charts1.tif), written by ImageMagick; and, where img2pdf is found, two
# PDFs of the message cases: mixed.pdf (chart 1 as a G4 page, then a Flate
# page of a square) and flate.pdf (the Flate page alone; the cases make them
# themselves when they are missing). CTest runs it once before those
# cases (fixture window_charts, both window programs); the files are made again
# only when this recipe changes. A missing peer tool leaves no folder (the
# cases then skip, or fail under CI=true, naming the tool).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm convert
for n in 1 2 3; do jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "$part/c$n.pbm"; done
convert "$part/c1.pbm" "$part/c2.pbm" "$part/c3.pbm" -density 200 -units PixelsPerInch -compress Group4 \
  "$part/charts3.tif"
convert "$part/c1.pbm" -density 200 -units PixelsPerInch -compress Group4 "$part/charts1.tif"
rm "$part"/c?.pbm
if command -v img2pdf >/dev/null; then
  convert -size 300x200 xc:white -fill black -draw 'rectangle 40,40 160,160' -type TrueColor "$part/flate.png"
  img2pdf "$part/charts1.tif" "$part/flate.png" -o "$part/mixed.pdf"
  img2pdf "$part/flate.png" -o "$part/flate.pdf"
  rm "$part/flate.png"
fi
fixture_end
