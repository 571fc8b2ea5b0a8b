#!/usr/bin/env bash
# Builds every fuzz entry as a libFuzzer program (clang, AddressSanitizer and
# UBSan, into build-fuzz/) and runs each on a scratch copy of its seed corpus
# in tests/data/fuzz/<program>/ for SECONDS; prints one line a program: runs,
# runs a second, coverage and features, and "clean" or the saved finding.
# Fails when an entry has no program or no seeds, or on any finding.
#
#   scripts/fuzz.sh [SECONDS] [PROGRAM...]   (5 seconds; every program)
#
# FUZZ_SKIP="a b"   programs that are built but not run, and may lack seeds
# FUZZ_JOBS=N       programs run at once (default: the number of cores)
# FUZZ_TIMEOUT=S    seconds one input may take before it counts as a finding
# FUZZ_ALLOW_TIMEOUTS=1  an input past FUZZ_TIMEOUT is kept and listed, but
#                   fails nothing (crashes, leaks and UB still do)
# NINJA_JOBS=N      parallel build jobs (default: ninja's own)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-5}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [PROGRAM...]" >&2
  exit 2
fi
only=("$@")
skip_list=${FUZZ_SKIP:-}
read -r -a skip <<<"${skip_list//,/ }"
jobs=${FUZZ_JOBS:-$(nproc)}
timeout=${FUZZ_TIMEOUT:-20}
build=build-fuzz
seeds=tests/data/fuzz

# The build needs clang and its sanitizer and libFuzzer run-times besides the
# project's own packages.
bash scripts/deps.sh
missing=()
for p in clang libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "fuzz: installing ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DSANITIZE=ON -DPK_LIBFUZZER=ON >"$build/configure.log" 2>&1 ||
  {
    cat "$build/configure.log"
    echo "fuzz: configuring $build failed" >&2
    exit 1
  }
rm -f "$build/configure.log"
if ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
  echo "fuzz: $build was configured with another compiler than clang++; remove it and run again" >&2
  exit 1
fi

# Every entry has a program and, unless skipped, seeds.
declare -A program_of
while read -r name entry; do program_of[$entry]=$name; done <"$build/fuzzers.txt"
mapfile -t programs < <(cut -d' ' -f1 "$build/fuzzers.txt")
problems=0
while read -r entry; do
  if [ -z "${program_of[$entry]:-}" ]; then
    echo "fuzz: $entry has no libFuzzer program (pk_add_fuzzer in its CMakeLists.txt)"
    problems=1
  fi
done < <(find tests -name '*_fuzz_target.cpp' | sort)
skipped() {
  local s
  for s in "${skip[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}
chosen() {
  [ ${#only[@]} -eq 0 ] || printf '%s\n' "${only[@]}" | grep -qx "$1"
}
for name in "${programs[@]}"; do
  if chosen "$name" && ! skipped "$name" && [ -z "$(ls -A "$seeds/$name" 2>/dev/null)" ]; then
    echo "fuzz: $name has no seeds in $seeds/$name/"
    problems=1
  fi
done
[ "$problems" -eq 0 ] || exit 1

if [ ${#only[@]} -gt 0 ]; then
  for name in "${only[@]}"; do
    printf '%s\n' "${programs[@]}" | grep -qx "$name" || {
      echo "fuzz: no program $name (see $build/fuzzers.txt)" >&2
      exit 2
    }
  done
  targets=("${only[@]}")
else
  targets=(fuzzers)
fi
echo "fuzz: building ${targets[*]} in $build/"
ninja -C "$build" ${NINJA_JOBS:+-j "$NINJA_JOBS"} "${targets[@]}" >"$build/ninja.log" 2>&1 ||
  {
    tail -n 40 "$build/ninja.log"
    echo "fuzz: building the libFuzzer programs failed" >&2
    exit 1
  }
rm -f "$build/ninja.log"

run=()
for name in "${programs[@]}"; do
  chosen "$name" || continue
  if skipped "$name"; then
    printf '%-28s skipped\n' "$name"
    continue
  fi
  if [ ! -x "$build/out/$name" ]; then
    echo "fuzz: $name was not built" >&2
    exit 1
  fi
  run+=("$name")
done

# A finding aborts the program at once and leaves its input in findings/.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:symbolize=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings=$build/findings
mkdir -p "$findings"

# Runs one program in its own scratch folder; prints its line and answers 1
# on a finding.
fuzz_one() {
  local name=$1 dir=$scratch/$1
  rm -rf "${root:?}/$findings/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp" "$dir/no-driver"
  cp -r "$seeds/$name/." "$dir/corpus/"
  local status=0 f
  # Machine roots the entries make go into the scratch folder, removed at
  # the end; a fresh root installs the build's data files but no driver
  # library, whatever else the build folder holds (an instrumented
  # Sumbrel.so loaded and unloaded per root is no finding of the entry).
  for f in "$root/$build/out"/*.DDD "$root/$build/out"/*.ddd "$root/$build/out"/*.vbn "$root/$build/out"/*.CLX; do
    if [ -e "$f" ]; then ln -s "$f" "$dir/no-driver/"; fi
  done
  (cd "$dir" && TMPDIR="$dir/tmp" PK_DRIVER_SOURCE="$dir/no-driver" \
    "$root/$build/out/$name" -max_total_time="$seconds" -timeout="$timeout" \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" corpus >log 2>&1) || status=$?
  local runs rate cov ft
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$dir/log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$dir/log" | tail -n 1 | cut -d' ' -f2)
  local result=clean
  local artifact timeout_input
  # An input that is merely slow (libFuzzer's slow-unit) is kept but is no
  # finding; one past the timeout is.
  artifact=$(find "$dir/artifacts" -type f ! -name 'slow-unit-*' | head -n 1)
  timeout_input=$(find "$dir/artifacts" -type f -name 'timeout-*' | head -n 1)
  if [ "${FUZZ_ALLOW_TIMEOUTS:-0}" = 1 ] && [ -n "$timeout_input" ] && [ "$artifact" = "$timeout_input" ]; then
    mkdir -p "$root/$findings/$name"
    cp "$dir/log" "$timeout_input" "$root/$findings/$name/"
    result="clean (an input past the timeout is kept: $findings/$name/$(basename "$timeout_input"))"
  elif [ -n "$artifact" ] || [ "$status" -ne 0 ]; then
    mkdir -p "$root/$findings/$name"
    cp "$dir/log" "$root/$findings/$name/log"
    if [ -n "$artifact" ]; then
      cp "$artifact" "$root/$findings/$name/"
      result="FINDING $findings/$name/$(basename "$artifact")"
    else
      result="FAILED (exit $status) $findings/$name/log"
    fi
  fi
  printf '%-28s runs %8s  runs/s %6s  cov %6s  ft %6s  %s\n' "$name" "${runs:--}" "${rate:--}" "${cov:--}" \
    "${ft:--}" "$result"
  [ "${result%% *}" = clean ]
}
export -f fuzz_one
export root build seeds scratch seconds timeout findings

failed=0
printf '%s\n' "${run[@]}" | xargs -P "$jobs" -I{} bash -c 'fuzz_one "$@"' _ {} | tee "$scratch/results" || failed=1
clean=$(grep -cE ' clean($| \()' "$scratch/results" || true)
if [ "$failed" -ne 0 ]; then
  echo "fuzz: findings above; each input and log is in $findings/"
  echo "fuzz: $clean passed, $((${#run[@]} - clean)) failed"
  exit 1
fi
echo "fuzz: ${#run[@]} programs ran ${seconds}s each, no finding"
echo "fuzz: $clean passed, 0 failed"
