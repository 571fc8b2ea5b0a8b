#!/usr/bin/env bash
# Whole-process JPEG coding from files, ours beside libjpeg-turbo's tools on
# the same data, pinned to one core, median of RUNS runs each:
#   a 4000 x 3000 photo-like PPM to quality-90 4:2:0 JPEG: encode_jpeg / cjpeg -quality 90
#   that JPEG (made by cjpeg) to PPM:                       decode_page --rgb / djpeg
#   the same at 8000 x 6000 (48 Mpx)
# Wall and CPU times are printed with their ratios (ours / peer), and each
# output's size. The pictures are made here with ImageMagick. A second build
# folder (an older commit's, say) is timed on the same files, its rows marked
# with a star.
# usage: bench/jpeg_file_peers.sh BUILD_DIR [CORE] [RUNS] [OTHER_BUILD_DIR]
set -euo pipefail

build=$(cd "${1:?usage: jpeg_file_peers.sh BUILD_DIR [CORE] [RUNS] [OTHER_BUILD_DIR]}" && pwd)
core=${2:-2}
runs=${3:-5}
builds=("$build")
[ -n "${4:-}" ] && builds+=("$(cd "$4" && pwd)")
work=$(mktemp -d "${TMPDIR:-/tmp}/jpeg-file-peers-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Soft fractal colour with fine noise over it, as a photograph has.
convert -size 4000x3000 -seed 5 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 photo12.ppm
convert photo12.ppm -resize 8000x6000! -depth 8 photo48.ppm
for p in 12 48; do cjpeg -quality 90 "photo$p.ppm" >"photo$p.jpg"; done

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

printf '%-30s %8s %8s %6s %8s %8s %6s %10s %10s\n' case ours_s peer_s ratio ours_cpu peer_cpu ratio ours_B peer_B
row() {
  local name=$1
  read -r ow oc <<<"$2"
  read -r pw pc <<<"$3"
  printf '%-30s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %10s %10s\n' "$name" "$ow" "$pw" "$(echo "$ow / $pw" | bc -l)" \
    "$oc" "$pc" "$(echo "$oc / ($pc + 0.0001)" | bc -l)" "$(stat -c %s "$4")" "$(stat -c %s "$5")"
}

for p in 12 48; do
  peer=$(median "cjpeg -quality 90 -outfile peer$p.jpg photo$p.ppm")
  mark=""
  for b in "${builds[@]}"; do
    ours=$(median "$b/out/encode_jpeg photo$p.ppm ours$p.jpg 90 420")
    row "${p} Mpx PPM to JPEG / cjpeg$mark" "$ours" "$peer" "ours$p.jpg" "peer$p.jpg"
    mark=" *"
  done
  peer=$(median "djpeg -outfile peer$p.ppm photo$p.jpg")
  mark=""
  for b in "${builds[@]}"; do
    ours=$(median "$b/out/decode_page --rgb photo$p.jpg 1 ours$p.ppm")
    row "${p} Mpx JPEG to PPM / djpeg$mark" "$ours" "$peer" "ours$p.ppm" "peer$p.ppm"
    mark=" *"
  done
done
