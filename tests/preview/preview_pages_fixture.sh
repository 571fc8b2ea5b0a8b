#!/usr/bin/env bash
# Makes the bridge and document cases' costlier pages into the folder given,
# written by ImageMagick from the ITU charts and from drawn scenes:
#   charts.tif   the charts 1 to 3, G4 at 200 dpi
#   scan.tif     a 1200 x 1600 LZW colour scan at 300 dpi: paper, a blue
#                square and Gaussian noise
#   palette.tif palette.gif  the same scene in 200 colours, as an LZW palette
#                TIFF and as a GIF
#   photo.tif    a 1200 x 1600 LZW photo at 300 dpi: plasma, a dark disc, noise
#   pal.tif      an 8 x 8 1-bit page with a two-entry colormap
#   huge.tif     a blank 10000 x 10000 G4 page at 600 dpi
#   NAME.thumb.png  vipsthumbnail's 240 x 320 picture of scan.tif,
#                palette.tif, palette.gif and photo.tif (where vipsthumbnail
#                is found: the cases that compare with it need it)
# CTest runs it once before those cases (fixture preview_pages); the files
# are made again only when this recipe changes. A missing peer tool leaves no
# folder (the cases then fail naming the file).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm /usr/bin/convert pbmmake pnmtotiff
cd "$part"

charts() {
  local n
  for n in 1 2 3; do jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "c$n.pbm"; done
  /usr/bin/convert c1.pbm c2.pbm c3.pbm -density 200 -units PixelsPerInch -compress Group4 charts.tif
  rm c1.pbm c2.pbm c3.pbm
}
scan() {
  /usr/bin/convert -size 1200x1600 "xc:rgb(243,238,222)" -fill "rgb(40,90,160)" -draw "rectangle 300,400 900,1000" \
    -seed 7 -attenuate 0.5 +noise Gaussian -alpha off -depth 8 -type TrueColor -density 300 -units PixelsPerInch \
    -compress lzw scan.tif
}
palette() {
  /usr/bin/convert -size 1200x1600 "xc:rgb(244,239,223)" -fill "rgb(40,90,160)" -draw "rectangle 300,400 900,1000" \
    -seed 7 -attenuate 0.5 +noise Gaussian -alpha off -depth 8 -colors 200 -density 300 -units PixelsPerInch \
    palette.png
  /usr/bin/convert palette.png -type Palette -compress lzw palette.tif
  /usr/bin/convert palette.png palette.gif
  rm palette.png
}
photo() {
  /usr/bin/convert -size 1200x1600 -seed 11 plasma:fractal -blur 0x3 -fill "rgb(30,40,60)" \
    -draw "circle 600,800 600,1100" -seed 12 -attenuate 0.4 +noise Gaussian -alpha off -depth 8 -type TrueColor \
    -density 300 -units PixelsPerInch -compress lzw photo.tif
}
pal() { /usr/bin/convert -size 8x8 xc:black -fill white -draw "point 1,1" -type Palette -colors 2 pal.tif; }
huge() { pbmmake -white 10000 10000 | pnmtotiff -g4 -xresolution 600 -yresolution 600 >huge.tif; }
fixture_side_by_side charts scan palette photo pal huge
thumbs() {
  local file
  for file in scan.tif palette.tif palette.gif photo.tif; do
    vipsthumbnail "$file" -s '240x320!' -o "$file.thumb.png"
  done
}
if command -v vipsthumbnail >/dev/null; then thumbs; fi
fixture_end
