#!/usr/bin/env bash
# Whole-process printing of an N-page text document (N = 1, 10, 80 unless
# given), ours beside Ghostscript on the same text, pinned to one core,
# median of 5 runs each:
#   gdihost on a fresh machine root, the default printer, to a job file
#   gs -sDEVICE=tiffg4 -r600 on the same lines as PostScript (A4, Courier)
# Each page holds 64 lines of 10-point mono text. Printed: CPU time (user +
# system) of both and their ratio, the cost of each page beyond the first
# (ours, gs, ratio) and the peak resident size of both (/usr/bin/time %M).
# usage: bench/print_text_gs.sh BUILD_DIR [CORE] [RUNS] [PAGE COUNTS...]
# (GDIHOST=PATH runs another gdihost build, e.g. a copy from before a change.)
set -euo pipefail

build=$(cd "${1:?usage: print_text_gs.sh BUILD_DIR [CORE] [RUNS] [PAGES...]}" && pwd)
core=${2:-2}
runs=${3:-5}
shift $(($# < 3 ? $# : 3))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 10 80)
host=${GDIHOST:-$build/out/gdihost}
work=$(mktemp -d "${TMPDIR:-/tmp}/print-text-gs-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

lines=64
line() { echo "Page $1 line $2: The quick brown fox jumps over the lazy dog 0123456789 ABCDEFGH"; }

# The document for gdihost and the same text as PostScript, N pages each.
make_docs() {
  local n=$1
  {
    echo "document \"Text $n\""
    echo "unit pt"
    echo "font mono 10"
    for p in $(seq 1 "$n"); do
      echo "page"
      for l in $(seq 1 $lines); do echo "text 20 $((20 + l * 12)) \"$(line "$p" "$l")\""; done
    done
  } >"doc$n.txt"
  {
    echo "%!PS"
    echo "<< /PageSize [595 842] >> setpagedevice"
    echo "/Courier findfont 10 scalefont setfont"
    for p in $(seq 1 "$n"); do
      for l in $(seq 1 $lines); do echo "40 $((822 - l * 12)) moveto ($(line "$p" "$l")) show"; done
      echo "showpage"
    done
  } >"doc$n.ps"
}

# Median CPU (user + system) seconds of `runs` runs of a shell command, pinned.
median_cpu() {
  local cpus=()
  for _ in $(seq 1 "$runs"); do
    local line
    line=$({ TIMEFORMAT='%U %S' && time taskset -c "$core" bash -c "$1" >/dev/null 2>&1; } 2>&1 | tail -1)
    cpus+=("$(echo "$line" | awk '{ print $1 + $2 }')")
  done
  printf '%s\n' "${cpus[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

# Peak resident kilobytes of one run.
peak() {
  /usr/bin/time -f %M -o peak.txt bash -c "$1" >/dev/null 2>&1 || true
  tail -1 peak.txt
}

ours_cmd() { echo "rm -rf root && mkdir root && '$host' -q --root root -o job$1.pcl doc$1.txt"; }
gs_cmd() { echo "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r600 -sOutputFile=gs$1.tif doc$1.ps"; }

printf '%6s %8s %8s %6s %9s %9s\n' pages ours_cpu gs_cpu ratio ours_peak gs_peak
first=${counts[0]}
declare -A oc gc
for n in "${counts[@]}"; do
  make_docs "$n"
  oc[$n]=$(median_cpu "$(ours_cmd "$n")")
  gc[$n]=$(median_cpu "$(gs_cmd "$n")")
  # peak of gdihost alone: the root is made before the timed process
  rm -rf root && mkdir root
  op=$(peak "'$host' -q --root root -o job$n.pcl doc$n.txt")
  gp=$(peak "$(gs_cmd "$n")")
  printf '%6s %8.3f %8.3f %6.2f %8sK %8sK\n' "$n" "${oc[$n]}" "${gc[$n]}" \
    "$(echo "${oc[$n]} / (${gc[$n]} + 0.0001)" | bc -l)" "$op" "$gp"
done

# Each page beyond the first count's, from the counts' CPU times.
for n in "${counts[@]}"; do
  [ "$n" -gt "$first" ] || continue
  po=$(echo "(${oc[$n]} - ${oc[$first]}) / ($n - $first)" | bc -l)
  pg=$(echo "(${gc[$n]} - ${gc[$first]}) / ($n - $first)" | bc -l)
  printf 'per page %s..%s: ours %.4f s, gs %.4f s, ratio %.2f\n' "$first" "$n" "$po" "$pg" \
    "$(echo "$po / ($pg + 0.000001)" | bc -l)"
done
