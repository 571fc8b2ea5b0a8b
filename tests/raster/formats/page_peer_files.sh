#!/usr/bin/env bash
# Makes the page peer cases' files into the folder given: the eight ITU
# charts as PBM (c1.pbm ... c8.pbm); the coding cases' sources (bilevel.tif,
# a cut of chart 1, gray.tif and rgb.tif, uncompressed) and tiffcp's copy of
# each in every coding they are read in, strip size and byte order, with
# tifftopnm's image of it; and the eight charts in one file as ImageMagick
# writes it in Group4 and Fax coding (pages_<coding>.tif), with tifftopnm's
# images of every page (all_<coding>.pbm). codings.txt lists the copies, a
# line a file: the copy, its image, the source, the coding and tiffcp's
# options. The folders variants/, unreadable/, alpha/ and sixteen/ hold the
# pages of the cases of those kinds, with tifftopnm's image of the first page
# of a file, where a case compares with it, as <file>.pnm. CTest runs it
# once before the PagePeer cases (fixture page_peer),
# which read the files; the folder is made again only when this recipe
# changes. A missing peer tool leaves no folder (the cases then skip, or fail
# under CI=true, naming it).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm convert pamcut ppm2tiff tiffcp tifftopnm tiffset pbmtog3 fax2tiff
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
# tifftopnm's image of the first page of each TIFF file in the folder, as
# <file>.pnm (cut out with tiffcp first: tifftopnm writes every page).
references() {
  local f
  for f in *.tif; do
    tiffcp "$f,0" ref.tif && tifftopnm ref.tif >"$f.pnm" 2>/dev/null
  done
  rm -f ref.tif
}
# ImageMagick's and the fax tools' variants of a page: min-is-black and
# min-is-white, palette, LZW with the predictor, 1-bit LZW, big-endian, a
# fax2tiff page and a G4 page with PhotometricInterpretation 1.
variants() {
  mkdir variants && cd variants
  convert -size 90x41 gradient:black-white -depth 8 -colorspace Gray g.pgm
  convert rose: -depth 8 rose.ppm
  ppm2tiff -c none ../c3.pbm raw.tif && cp raw.tif mib.tif && tiffset -s 262 1 mib.tif
  convert g.pgm -depth 8 gray_black.tif
  convert g.pgm -depth 8 -define quantum:polarity=min-is-white gray_white.tif
  convert rose.ppm -depth 8 rgb.tif && convert rose.ppm -type Palette -compress RLE palette.tif
  convert rose.ppm -depth 8 -compress LZW rgb_lzw.tif && convert ../c3.pbm -compress LZW bilevel_lzw.tif
  convert rose.ppm -depth 8 -define tiff:endian=msb rgb_msb.tif
  pbmtog3 ../c3.pbm >c3.g3 2>/dev/null && fax2tiff -o fax2tiff.tif c3.g3 2>/dev/null
  tiffcp -c g4 mib.tif mib_g4.tif
  references
  rm g.pgm rose.ppm c3.g3
}
# Pages the harness refuses: codings, sample sizes, layouts and colours it
# does not read.
unreadable() {
  mkdir unreadable && cd unreadable
  convert rose: -depth 8 rose.ppm && ppm2tiff -c none rose.ppm rgb.tif
  convert -size 40x20 gradient:black-white -depth 16 -colorspace Gray -compress LZW -define tiff:predictor=2 deep.tif
  tiffcp -c zip rgb.tif zip.tif && tiffcp -t rgb.tif tiled.tif
  tiffcp -c lzma rgb.tif lzma.tif && tiffcp -c zstd rgb.tif zstd.tif && tiffcp -c webp rgb.tif webp.tif
  convert rose: -threshold 50% -depth 1 bilevel.tif && tiffcp -c jbig bilevel.tif jbig.tif
  tiffcp -p separate rgb.tif separate.tif
  tiffcp -8 rgb.tif big.tif && tiffcp -8 -B rgb.tif big_msb.tif
  convert rose: -colorspace Gray -depth 12 deep12.tif && convert rose: -colorspace Gray -depth 32 deep32.tif
  # ImageMagick's floating-point page gives SMinSampleValue as FLOAT (it
  # writes the page and ends with 1 over a tag libtiff does not know).
  convert rose: -colorspace Gray -depth 16 -define quantum:format=floating-point im_float.tif 2>/dev/null || true
  test -s im_float.tif
  convert rose: -colorspace Lab -depth 16 lab16.tif
  convert rose: -colorspace CMYK -quality 90 cmyk.jpg && convert rose: -colorspace CMYK -compress JPEG cmyk_jpeg.tif
  rm rose.ppm
}
# Pages with an alpha channel, uncompressed and LZW, 8 and 16 bits, with
# tifftopnm's images of them; gray and CMYK pages with and without alpha.
alpha() {
  mkdir alpha && cd alpha
  convert rose: -depth 8 rose.ppm && convert rose: -depth 16 rose16.ppm
  convert rose.ppm -alpha set -compress lzw a_lzw.tif && convert rose.ppm -alpha set -compress None a_raw.tif
  convert rose16.ppm -alpha set -compress None a16.tif
  references
  # tifftopnm reads no gray page with alpha: the one without it is the
  # reference there.
  convert rose.ppm -colorspace Gray -alpha set -compress None ga.tif
  convert rose.ppm -colorspace Gray -compress None g.tif
  convert rose.ppm -colorspace CMYK -alpha set -compress None cmyka.tif
  convert rose.ppm -colorspace CMYK -compress None cmyk.tif
  rm rose.ppm rose16.ppm
}
# A 16-bit page in both byte orders: ImageMagick writes its TIFF files
# little-endian whatever -endian says, tiffcp -B makes the big-endian one.
sixteen() {
  mkdir sixteen && cd sixteen
  convert rose: -depth 16 rose16.ppm
  convert rose16.ppm -compress None lsb.tif && tiffcp -B lsb.tif msb.tif
}
fixture_side_by_side sources gray rgb "charts Group4" "charts Fax" variants unreadable alpha sixteen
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
