#!/usr/bin/env bash
# Whole-process page reads from files, ours beside the peers on the same data,
# pinned to one core, median of 5 runs each:
#   JBIG-in-TIFF A4 600-dpi page to PBM (decode_page) / jbgtopbm85 on its T.85 data
#   A4 300-dpi LZW RGB page to PPM (decode_page)        / tiffcp -c none
#   the preview's fit render of that page (render_page)  / vips thumbnail
#   20 decode_page calls on a 20-page G4 file           / tiffcp -c none of the file
#   20 /bin/true calls (the process-start floor of that row) / the same tiffcp run
#   A4 300-dpi JPEG page to PPM (decode_page)           / djpeg
# and the read and seek calls of each of ours (strace -c; for the G4 file one
# page) beside the budget file size / 4096 + strips + 50. Wall and CPU times
# are printed with their ratios (ours / peer). The pages are made here with netpbm,
# ImageMagick and jbigkit.
# usage: bench/page_file_peers.sh BUILD_DIR [CORE] [RUNS]
set -euo pipefail

build=$(cd "${1:?usage: page_file_peers.sh BUILD_DIR [CORE] [RUNS]}" && pwd)
core=${2:-2}
runs=${3:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/page-file-peers-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The pages: small text tiled over A4, a posterised plasma for colour.
pbmtext -builtin fixed "The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ" |
  pnmpad -white -bottom 60 -right 300 >line.pbm
pnmtile 4960 7016 line.pbm >a4_600.pbm
pbmtojbg85 a4_600.pbm a4_600.jbg
python3 "$here/page_file_jbig_tiff.py" a4_600.jbg jbig.tif 600
pbmtext -builtin fixed "Page text with several words on a line, 1234567890 and a few more WORDS" |
  pnmpad -white -bottom 30 -right 200 >line2.pbm
pnmtile 2480 3508 line2.pbm >a4_300.pbm
for i in $(seq 1 20); do pnmtotiff -g4 -xresolution 300 -yresolution 300 a4_300.pbm >"p$i.tif" 2>/dev/null; done
tiffcp $(for i in $(seq 1 20); do echo "p$i.tif"; done) g4.tif
convert -size 2480x3508 -seed 3 plasma:fractal -posterize 12 -depth 8 rgb.ppm
pnmtotiff -lzw -rowsperstrip 8 -xresolution 300 -yresolution 300 rgb.ppm >lzw.tif 2>/dev/null
cjpeg -quality 85 rgb.ppm >page.jpg

# Median wall and CPU (user + system) seconds of `runs` runs of a shell
# command, pinned. On a shared machine the CPU time is the steadier figure.
median() {
  local walls=() cpus=()
  for _ in $(seq 1 "$runs"); do
    local line
    line=$({ TIMEFORMAT='%R %U %S' && time taskset -c "$core" bash -c "$1" >/dev/null 2>&1; } 2>&1 | tail -1)
    walls+=("$(echo "$line" | awk '{ print $1 }')")
    cpus+=("$(echo "$line" | awk '{ print $2 + $3 }')")
  done
  local mid=$(((runs + 1) / 2))
  echo "$(printf '%s\n' "${walls[@]}" | sort -g | sed -n "${mid}p") $(printf '%s\n' "${cpus[@]}" | sort -g | sed -n "${mid}p")"
}

# read + lseek calls of one command.
calls() {
  strace -f -c -e trace=read,lseek -o calls.txt "$@" >/dev/null 2>&1 || true
  awk '$NF == "read" || $NF == "lseek" { n += $4 } END { print n + 0 }' calls.txt
}
strips() { tiffinfo "$1" 2>/dev/null | awk '/Rows\/Strip/ { r = $3 } /Image Length/ { h = $6 } END { print (r ? int((h + r - 1) / r) : 1) }'; }
budget() { echo $(($(stat -c %s "$1") / 4096 + $2 + 50)); }

printf '%-32s %8s %8s %6s %8s %8s %6s %7s %7s\n' case ours_s peer_s ratio ours_cpu peer_cpu ratio calls budget
row() {
  local name=$1 c=$4 b=$5
  read -r ow oc <<<"$2"
  read -r pw pc <<<"$3"
  printf '%-32s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %7s %7s\n' "$name" "$ow" "$pw" "$(echo "$ow / $pw" | bc -l)" \
    "$oc" "$pc" "$(echo "$oc / ($pc + 0.0001)" | bc -l)" "$c" "$b"
}

d="$build/out/decode_page"
ours=$(median "$d jbig.tif 1 out.pbm")
peer=$(median "jbgtopbm85 a4_600.jbg out85.pbm")
row "JBIG-in-TIFF / jbgtopbm85" "$ours" "$peer" "$(calls "$build/out/decode_page" jbig.tif 1 out.pbm)" "$(budget jbig.tif 1)"

ours=$(median "$d lzw.tif 1 out.ppm")
peer=$(median "tiffcp -c none lzw.tif none.tif")
row "LZW RGB to PPM / tiffcp -c none" "$ours" "$peer" "$(calls "$build/out/decode_page" lzw.tif 1 out.ppm)" \
  "$(budget lzw.tif "$(strips lzw.tif)")"

if [ -x "$build/out/render_page" ]; then
  ours=$(median "$build/out/render_page lzw.tif 1 25 2 0 fit.ppm")
  peer=$(median "vips thumbnail lzw.tif thumb.ppm 620")
  row "LZW RGB fit / vips thumbnail" "$ours" "$peer" "$(calls "$build/out/render_page" lzw.tif 1 25 2 0 fit.ppm)" \
    "$(budget lzw.tif "$(strips lzw.tif)")"
fi

ours=$(median "for i in \$(seq 1 20); do $d g4.tif \$i out.pbm; done")
peer=$(median "tiffcp -c none g4.tif none.tif")
row "20 G4 pages / tiffcp -c none" "$ours" "$peer" "$(calls "$build/out/decode_page" g4.tif 1 out.pbm)" \
  "$(budget g4.tif "$(strips g4.tif)")"
# What 20 process starts cost alone on this machine now, beside the same
# tiffcp run: the G4 row cannot go below this ratio, however fast the decoding.
floor=$(median "for i in \$(seq 1 20); do /bin/true; done")
row "20 /bin/true / tiffcp -c none" "$floor" "$peer" - -

ours=$(median "$d page.jpg 1 out.ppm")
peer=$(median "djpeg -outfile djpeg.ppm page.jpg")
row "JPEG to PPM / djpeg" "$ours" "$peer" "$(calls "$build/out/decode_page" page.jpg 1 out.ppm)" "$(budget page.jpg 1)"
