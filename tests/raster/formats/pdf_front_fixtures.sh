#!/usr/bin/env bash
# Makes the PDF front's peer-made files into the folder given: the three ITU
# charts and five small pages as G4 TIFFs, the PDFs tiff2pdf, exiftool and
# img2pdf make of them, and CMYK JPEGs as ImageMagick (YCCK) and Ghostscript
# (plain CMYK) write them, each as img2pdf places it. CTest runs it once
# before the PdfFront cases (fixture pdf_front), which read the files; the
# folder is made again only when this recipe changes. A missing peer tool
# leaves no folder (the cases then skip, or fail under CI=true, naming the
# tool); under CI the recipe fails too.
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" tiff2pdf img2pdf pdfinfo jbgtopbm pnmtotiff tiffcp exiftool cjpeg iconv convert gs pgmtopbm
cd "$part"
# The four groups of files below depend on no other group's files and are
# made side by side, each in a job of its own.
charts() {
  local n
  for n in 1 2 3; do
    jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "c$n.pbm"
    pnmtotiff -g4 -xresolution 300 -yresolution 300 "c$n.pbm" >"c$n.tif" 2>/dev/null
  done
  tiffcp c1.tif c2.tif c3.tif charts.tif
  tiff2pdf -o charts.pdf -t 'Plain Title' -a 'An Author' -s 'A Subject' -k 'key words' -c 'The Creator' charts.tif
}
# Five small pages that differ, at 300 dpi; netpbm packs ImageMagick's
# drawing to PBM (ImageMagick's own PBM writer takes a second a file).
small_pages() {
  local i
  for i in 1 2 3 4 5; do
    convert -size "$((40 + 8 * i))x30" xc:white -fill black -draw "rectangle $i,2 $((10 + 4 * i)),20" pgm:- |
      pgmtopbm -threshold >"s$i.pbm"
    pnmtotiff -g4 -xresolution 300 -yresolution 300 "s$i.pbm" >"s$i.tif" 2>/dev/null
  done
  tiffcp s1.tif s2.tif s3.tif s4.tif s5.tif five.tif
  tiff2pdf -o five.pdf five.tif
  tiffcp s1.tif s2.tif s3.tif three.tif
  tiff2pdf -o three.pdf three.tif
  tiff2pdf -o one.pdf s1.tif
  cp one.pdf utf16.pdf
  exiftool -q -overwrite_original -Title='日本語テスト' utf16.pdf
}
gradient_jpeg() {
  convert -size 64x48 gradient:red-blue ppm:g.ppm
  cjpeg -quality 95 g.ppm >g.jpg
  img2pdf -o jpeg.pdf g.jpg
}
# Both JPEGs carry Adobe's segment and inverted samples, which img2pdf
# undoes with a Decode array. The colours change smoothly, so that the
# viewers' smoothing of image edges plays no part. Ghostscript's JPEG comes
# with an ICC profile (ICCBased in the PDF) and without one (DeviceCMYK).
cmyk_jpegs() {
  convert -size 48x64 gradient:yellow-cyan -rotate 90 \( -size 64x48 gradient:white-magenta \) \
    -compose multiply -composite ppm:c.ppm
  convert c.ppm -colorspace CMYK -quality 95 cmyk_ycck.jpg
  img2pdf -o cmyk_ycck.pdf cmyk_ycck.jpg
  img2pdf -o c.pdf c.ppm
  gs -q -sDEVICE=jpegcmyk -dJPEGQ=95 -r96 -o cmyk_icc.jpg c.pdf
  img2pdf -o cmyk_icc.pdf cmyk_icc.jpg
  cp cmyk_icc.jpg cmyk_adobe.jpg
  exiftool -q -overwrite_original -ICC_Profile:all= cmyk_adobe.jpg 2>/dev/null
  img2pdf -o cmyk_adobe.pdf cmyk_adobe.jpg
}
fixture_side_by_side charts small_pages gradient_jpeg cmyk_jpegs
fixture_end
