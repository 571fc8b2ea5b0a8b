#!/usr/bin/env bash
# Whether printing slows down as a machine root's job history grows: the CPU
# time (user + system, pinned to one core, median of RUNS runs) of a one-page
# text job on a fresh root, then on that root after HISTORY ten-page jobs
# (300 unless given), with the ratio. The fresh figure is taken on a root set
# up beforehand with no job yet, so both runs do the same work but for the
# history. Also printed: the machine database's size and job rows after the
# history, which the spooler's retention bounds.
# usage: bench/print_history.sh BUILD_DIR [CORE] [RUNS] [HISTORY]
set -euo pipefail

build=$(cd "${1:?usage: print_history.sh BUILD_DIR [CORE] [RUNS] [HISTORY]}" && pwd)
core=${2:-2}
runs=${3:-5}
history=${4:-300}
host=$build/out/gdihost
spoolctl=$build/out/spoolctl
work=$(mktemp -d "${TMPDIR:-/tmp}/print-history-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# N pages of 64 lines of 10-point mono text.
make_doc() {
  local n=$1 p l
  {
    echo "document \"Text $n\""
    echo "unit pt"
    echo "font mono 10"
    for p in $(seq 1 "$n"); do
      echo "page"
      for l in $(seq 1 64); do
        echo "text 20 $((20 + l * 12)) \"Page $p line $l: The quick brown fox jumps over the lazy dog 0123456789\""
      done
    done
  } >"doc$n.txt"
}
make_doc 1
make_doc 10

# CPU seconds of one pinned run of gdihost on the root.
cpu_of() {
  local line
  line=$({ TIMEFORMAT='%U %S' && time taskset -c "$core" "$host" -q --root "$1" -o job.pcl "$2" >/dev/null 2>&1; } 2>&1 | tail -1)
  echo "$line" | awk '{ print $1 + $2 }'
}
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }

# Fresh: a root set up (its printer, driver files and database made) with no job.
fresh=()
for i in $(seq 1 "$runs"); do
  rm -rf "fresh$i" && "$spoolctl" --root "fresh$i" printers >/dev/null
  fresh+=("$(cpu_of "fresh$i" doc1.txt)")
done

# The history: ten-page jobs printed one after the other on one root.
"$spoolctl" --root old printers >/dev/null
start=$(date +%s)
for i in $(seq 1 "$history"); do "$host" -q --root old -o job.pcl doc10.txt >/dev/null 2>&1; done
took=$(($(date +%s) - start))
later=()
for i in $(seq 1 "$runs"); do later+=("$(cpu_of old doc1.txt)"); done

f=$(median "${fresh[@]}")
l=$(median "${later[@]}")
echo "one-page job, fresh root:               ${f} s CPU (runs: ${fresh[*]})"
echo "one-page job after ${history} ten-page jobs: ${l} s CPU (runs: ${later[*]})"
awk -v f="$f" -v l="$l" 'BEGIN { printf "ratio: %.2f (target at most 1.20)\n", l / f }'
echo "history: ${history} jobs in ${took} s; machine.db $(du -k old/machine.db | cut -f1) KB;" \
  "jobs listed: $("$spoolctl" --root old jobs | wc -l); retention: $("$spoolctl" --root old retention)"
