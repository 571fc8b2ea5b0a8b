#!/usr/bin/env bash
# Whole-process printing of an N-page text document (N = 1, 10, 80 unless
# given), ours beside Ghostscript on the same text, pinned to one core,
# median of 5 runs each:
#   gdihost on a fresh machine root, the default printer, to a job file
#   gs -sDEVICE=tiffg4 -r600 on the same lines as PostScript (A4, Courier)
# Each page holds 64 lines of 10-point mono text. Printed: CPU time (user +
# system) of both and their ratio, the cost of each page beyond the first
# (ours, gs, ratio) and the peak resident size of both (/usr/bin/time %M).
# The runs of ours and gs (and of the build before a change, when given)
# alternate, so that a swing of the machine's load hits them alike.
# usage: bench/print_text_gs.sh BUILD_DIR [CORE] [RUNS] [PAGE COUNTS...]
# (GDIHOST=PATH runs another gdihost build; BEFORE=PATH adds the gdihost of a
# copy of the build's out folder from before a change, timed the same way,
# its job compared byte for byte with ours.)
set -euo pipefail

build=$(cd "${1:?usage: print_text_gs.sh BUILD_DIR [CORE] [RUNS] [PAGES...]}" && pwd)
core=${2:-2}
runs=${3:-5}
shift $(($# < 3 ? $# : 3))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1 10 80)
host=${GDIHOST:-$build/out/gdihost}
before=${BEFORE:-}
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

# CPU (user + system) seconds of one run of a shell command, pinned.
cpu_of() {
  local line
  line=$({ TIMEFORMAT='%U %S' && time taskset -c "$core" bash -c "$1" >/dev/null 2>&1; } 2>&1 | tail -1)
  echo "$line" | awk '{ print $1 + $2 }'
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

# Peak resident kilobytes of one run.
peak() {
  /usr/bin/time -f %M -o peak.txt bash -c "$1" >/dev/null 2>&1 || true
  tail -1 peak.txt
}

# A gdihost with the platform library and the driver files of its own folder
# (a copied build would otherwise load them from the build it was made in).
run_host() {
  local dir
  dir=$(dirname "$1")
  echo "LD_LIBRARY_PATH='$dir' PK_DRIVER_SOURCE='$dir' '$1' -q --root root -o $2 $3"
}
ours_cmd() { echo "rm -rf root && mkdir root && $(run_host "$1" "job$2.pcl" "doc$2.txt")"; }
gs_cmd() { echo "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r600 -sOutputFile=gs$1.tif doc$1.ps"; }

if [ -n "$before" ]; then
  printf '%6s %8s %8s %6s %9s %9s %10s %11s\n' pages ours_cpu gs_cpu ratio ours_peak gs_peak before_cpu before_peak
else
  printf '%6s %8s %8s %6s %9s %9s\n' pages ours_cpu gs_cpu ratio ours_peak gs_peak
fi
first=${counts[0]}
declare -A oc gc bfc
for n in "${counts[@]}"; do
  make_docs "$n"
  ours=() theirs=() old=()
  for _ in $(seq 1 "$runs"); do
    ours+=("$(cpu_of "$(ours_cmd "$host" "$n")")")
    theirs+=("$(cpu_of "$(gs_cmd "$n")")")
    [ -z "$before" ] || old+=("$(cpu_of "$(ours_cmd "$before" "$n")")")
  done
  oc[$n]=$(median "${ours[@]}")
  gc[$n]=$(median "${theirs[@]}")
  # peak of gdihost alone: the root is made before the timed process
  rm -rf root && mkdir root
  op=$(peak "$(run_host "$host" "job$n.pcl" "doc$n.txt")")
  gp=$(peak "$(gs_cmd "$n")")
  printf '%6s %8.3f %8.3f %6.2f %8sK %8sK' "$n" "${oc[$n]}" "${gc[$n]}" \
    "$(echo "${oc[$n]} / (${gc[$n]} + 0.0001)" | bc -l)" "$op" "$gp"
  if [ -n "$before" ]; then
    bfc[$n]=$(median "${old[@]}")
    rm -rf root && mkdir root
    printf ' %10.3f %10sK' "${bfc[$n]}" "$(peak "$(run_host "$before" "before$n.pcl" "doc$n.txt")")"
    # a change for speed leaves the job's bytes as they were
    cmp -s "job$n.pcl" "before$n.pcl" && printf ' same-job' || printf ' JOB-DIFFERS'
  fi
  echo
done

# Each page beyond the first count's, from the counts' CPU times.
for n in "${counts[@]}"; do
  [ "$n" -gt "$first" ] || continue
  po=$(echo "(${oc[$n]} - ${oc[$first]}) / ($n - $first)" | bc -l)
  pg=$(echo "(${gc[$n]} - ${gc[$first]}) / ($n - $first)" | bc -l)
  printf 'per page %s..%s: ours %.4f s, gs %.4f s, ratio %.2f' "$first" "$n" "$po" "$pg" \
    "$(echo "$po / ($pg + 0.000001)" | bc -l)"
  if [ -n "$before" ]; then
    pb=$(echo "(${bfc[$n]} - ${bfc[$first]}) / ($n - $first)" | bc -l)
    printf '; before %.4f s, ratio %.2f' "$pb" "$(echo "$pb / ($pg + 0.000001)" | bc -l)"
  fi
  echo
done
