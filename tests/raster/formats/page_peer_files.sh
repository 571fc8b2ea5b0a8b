#!/usr/bin/env bash
# Makes the page peer cases' files into the folder given: the eight ITU
# charts as PBM (c1.pbm ... c8.pbm); the coding cases' sources (bilevel.tif,
# a cut of chart 1, gray.tif and rgb.tif, uncompressed) and tiffcp's copy of
# each in every coding they are read in, strip size and byte order, with
# tifftopnm's image of it; and the eight charts in one file as ImageMagick
# writes it in Group4 and Fax coding (pages_<coding>.tif), with tifftopnm's
# images of every page (all_<coding>.pbm). codings.txt lists the copies, a
# line a file: the copy, its image, the source, the coding and tiffcp's
# options. CTest runs it once before the PagePeer cases (fixture page_peer),
# which read the files; the folder is made again only when this recipe
# changes. A missing peer tool leaves no folder (the cases then skip, or fail
# under CI=true, naming it).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm convert pamcut ppm2tiff tiffcp tifftopnm
cd "$part"
seq 1 8 | xargs -P"$(nproc)" -I{} jbgtopbm /usr/share/jbigkit-testdata/ccitt{}.jbg c{}.pbm
sources() {
  # pamcut keeps the bits as they are (ImageMagick's PBM writer quantizes again).
  pamcut 600 800 400 300 c1.pbm >cut.pbm && ppm2tiff -c none cut.pbm bilevel.tif
  rm cut.pbm
}
gray() { convert -size 70x33 gradient:white-black -depth 8 -colorspace Gray gray.pgm && ppm2tiff -c none gray.pgm gray.tif; }
rgb() { convert rose: -depth 8 rose.ppm && ppm2tiff -c none rose.ppm rgb.tif; }
charts() {
  convert c1.pbm c2.pbm c3.pbm c4.pbm c5.pbm c6.pbm c7.pbm c8.pbm -compress "$1" "pages_$1.tif"
  tifftopnm "pages_$1.tif" >"all_$1.pbm" 2>/dev/null
}
fixture_side_by_side sources gray rgb "charts Group4" "charts Fax"
n=0
for coding in "bilevel.tif none" "bilevel.tif g3:1d" "bilevel.tif g3:2d" "bilevel.tif g4" "bilevel.tif packbits" \
  "bilevel.tif lzw" "gray.tif none" "gray.tif packbits" "gray.tif lzw" "gray.tif lzw:2" "rgb.tif none" \
  "rgb.tif packbits" "rgb.tif lzw" "rgb.tif lzw:2"; do
  for strips in "-r 1" "-r 8" "-r 64" "-s -r 100000"; do
    for order in -B -L; do
      n=$((n + 1))
      echo "t$n.tif t$n.pnm $coding -c ${coding#* } $strips $order"
    done
  done
done >codings.txt
# tiffcp's copy and tifftopnm's image of its page, side by side.
xargs -P"$(nproc)" -L1 sh -c 'f=$1 r=$2 s=$3; shift 4
  tiffcp "$@" "$s" "$f" && tiffcp "$f,0" "$r.tif" && tifftopnm "$r.tif" >"$r" 2>/dev/null && rm "$r.tif"' copy \
  <codings.txt
fixture_end
