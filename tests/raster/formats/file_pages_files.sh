#!/usr/bin/env bash
# Makes the FilePages cases' files into the folder given, each case's in a
# folder of its own:
# - count/: a small page (ImageMagick's plasma) in every format the harness
#   counts pages of, f.tif (two pages), f.jpg, f.png, f.bmp, f.ras, f.cal,
#   f.pdf (two pages) and f.gif (three frames);
# - refusals/: JBIG code of a page with and without lower resolution layers
#   (one.jbg, layers.jbg), PDFs of an RGB and of a CMYK JPEG, and
#   Ghostscript's PDF of an inline image (inline.pdf);
# - pdf/: a PDF of two Group 4 pages (two.pdf), with pdfimages' image of
#   each as plain PBM (peer1.txt, peer2.txt).
# CTest runs it once before the FilePages cases (fixture file_pages), which
# read the files; the folder is made again only when this recipe changes. A
# missing peer tool leaves no folder (the cases then skip, or fail under
# CI=true, naming it).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" convert ppmtopgm pgmtopbm pnmcolormap pnmremap pnmtotiff tiffcp cjpeg pnmtopng ppmtobmp \
  pnmtorast img2pdf pamtogif pbmtojbg gs pdfimages pnmtoplainpnm
cd "$part"
mkdir count refusals pdf

# The counted formats' files, written side by side from one page.
tif() { pnmtotiff b.pbm >a.tif && pnmtotiff g.pgm >b.tif && tiffcp a.tif b.tif f.tif && rm a.tif b.tif; }
jpg() { cjpeg -quality 90 rgb.ppm >f.jpg; }
png() { pnmtopng rgb.ppm >f.png; }
bmp() { ppmtobmp -bpp 8 q.ppm >f.bmp 2>/dev/null; }
ras() { pnmtorast -standard rgb.ppm >f.ras 2>/dev/null; }
cal() { /usr/bin/convert b.pbm cals:f.cal; }
pdf() { cjpeg -quality 90 rgb.ppm >p.jpg && img2pdf p.jpg p.jpg -o f.pdf && rm p.jpg; }
# ImageMagick writes the palette frames from GIF copies of them: it reads
# those as palette images with the same colours, where it quantizes a PPM or
# PBM again, a second or two of work a frame.
gif() {
  pamtogif q.ppm >q.gif 2>/dev/null && pamtogif b.pbm >b.gif 2>/dev/null &&
    /usr/bin/convert q.gif b.gif g.pgm -set delay 10 f.gif && rm q.gif b.gif
}
count() {
  cd count
  /usr/bin/convert -size 37x23 plasma:fractal -seed 5 rgb.ppm
  ppmtopgm rgb.ppm >g.pgm
  pgmtopbm g.pgm >b.pbm
  pnmcolormap 256 rgb.ppm >q.map 2>/dev/null
  pnmremap -mapfile=q.map rgb.ppm >q.ppm 2>/dev/null
  fixture_side_by_side tif jpg png bmp ras cal pdf gif
  rm rgb.ppm g.pgm b.pbm q.map q.ppm
}

# ImageMagick thresholds the page in a PGM and pgmtopbm packs its bits (its
# PBM writer would quantize the two grays again, a second or two).
refusals() {
  cd refusals
  /usr/bin/convert -size 64x48 plasma:fractal -seed 3 rgb.ppm
  /usr/bin/convert rgb.ppm -colorspace Gray -threshold 50% -depth 8 t.pgm
  pgmtopbm -threshold -value 0.5 t.pgm >b.pbm
  pbmtojbg b.pbm one.jbg
  pbmtojbg -d 2 b.pbm layers.jbg
  cjpeg rgb.ppm >rgb.jpg
  /usr/bin/convert rgb.ppm -colorspace CMYK cmyk.jpg
  img2pdf rgb.jpg -o rgb.pdf
  img2pdf cmyk.jpg -o cmyk.pdf
  # Ghostscript writes a small image inline in the page content.
  gs -q -sDEVICE=pdfwrite -o inline.pdf -c '72 72 scale 1 1 8 [1 0 0 1 0 0] {<ff00ff>} false 3 colorimage showpage'
  rm rgb.ppm t.pgm b.pbm rgb.jpg cmyk.jpg
}

# Two Group 4 pages in a PDF (img2pdf keeps their CCITT code), and what
# pdfimages takes out of each page.
pages() {
  cd pdf
  /usr/bin/convert -size 200x150 xc:white -fill black -draw 'rectangle 20,20 90,60' -compress group4 p1.tif
  /usr/bin/convert -size 200x150 xc:white -fill black -draw 'circle 100,75 140,75' -compress group4 p2.tif
  img2pdf p1.tif p2.tif -o two.pdf
  for page in 1 2; do
    pdfimages -f $page -l $page two.pdf pi
    pnmtoplainpnm pi-000.pbm >peer$page.txt
    rm pi-000.pbm
  done
  rm p1.tif p2.tif
}
fixture_side_by_side count refusals pages
fixture_end
