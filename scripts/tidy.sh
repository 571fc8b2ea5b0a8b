#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on the C and C++ lines changed
# since BASE, uncommitted changes included: scripts/tidy.sh [BASE]. BASE
# defaults to the first parent of HEAD, so that on a merge commit the lines a
# branch brings are checked. Prints each finding and exits 1 if there is one.
# scripts/tidy.sh --all [FOLDER...] checks whole files instead: every compiled
# file under the folders (default: the whole tree) and the headers they
# include, each finding once, and prints the count per folder.
# The compile commands come from a configure of the project in build-tidy/
# (TIDY_BUILD_DIR), made on first use; nothing is built. TIDY_JOBS: the
# clang-tidy runs at once (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."

all=0
if [ "${1:-}" = --all ]; then
  all=1
  shift
fi
base=${1:-HEAD^}
dir=${TIDY_BUILD_DIR:-build-tidy}
tidy=${CLANG_TIDY:-clang-tidy}
tidy_diff=${CLANG_TIDY_DIFF:-clang-tidy-diff}
tools=("$tidy")
[ "$all" = 1 ] || tools+=("$tidy_diff")
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "tidy: $tool not found (scripts/deps.sh installs it)" >&2
    exit 2
  fi
done

if [ "$all" = 0 ] && ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  # A clone of one commit has no parent to compare with: nothing to check.
  if [ "$(git rev-parse --is-shallow-repository)" = true ] || [ "$base" = "HEAD^" ]; then
    echo "tidy: no commit $base in this clone; no changed lines to check"
    exit 0
  fi
  echo "tidy: no commit $base to compare with" >&2
  exit 2
fi

# Configured at every run (quick once made), so that the commands follow the
# build files of the tree checked; without the compiler launcher, so that each
# command starts with the compiler, and without the tests' precompiled
# headers, gcc's form of which clang-tidy cannot read.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCCACHE_PROGRAM=CCACHE_PROGRAM-NOTFOUND \
  -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON -DPK_TEST_BATCH=1 \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$dir.log" 2>&1 || {
  cat "$dir.log" >&2
  exit 2
}

if [ "$all" = 1 ]; then
  # One compile command a file: the settings library and the tests compile
  # some files more than once, and one pass finds what the others would.
  db=$(mktemp -d "$dir/tidy-all.XXXXXX")
  trap 'rm -rf "$db"' EXIT
  python3 - "$dir/compile_commands.json" "$db/compile_commands.json" "$PWD" "$@" <<'PY' >"$db/files"
import json, os, sys
src, dst, top, folders = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
folders = [os.path.normpath(f) + "/" for f in folders]
seen, keep = set(), []
for entry in json.load(open(src)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, top)
    if path in seen or rel.startswith("..") or rel.startswith("build"):
        continue
    if folders and not any(rel.startswith(f) for f in folders):
        continue
    seen.add(path)
    keep.append(entry)
    print(rel)
json.dump(keep, open(dst, "w"), indent=1)
PY
  if [ ! -s "$db/files" ]; then
    echo "tidy: no compiled file under ${*:-the tree}" >&2
    exit 2
  fi
  out=$(xargs -P "${TIDY_JOBS:-$(nproc)}" -n 4 "$tidy" -p "$db" --quiet <"$db/files" 2>&1) || true
  findings=$(printf '%s\n' "$out" | grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' |
    sed "s|^$PWD/||" | sort -u || true)
  if [ -n "$findings" ]; then
    printf '%s\n' "$findings"
    echo "tidy: findings per folder:"
    printf '%s\n' "$findings" | awk -F: '{ n = split($1, p, "/"); d = p[1]; if (n > 2) d = d "/" p[2]; c[d]++ }
      END { for (d in c) printf "%6d  %s\n", c[d], d }' | sort -k2
    echo "tidy: findings in whole files: $(printf '%s\n' "$findings" | wc -l) (.clang-tidy)"
    exit 1
  fi
  if printf '%s\n' "$out" | grep -qE 'error: (unable|no such file|unknown)|Error while processing'; then
    printf '%s\n' "$out" >&2
    echo "tidy: clang-tidy could not run (see above)" >&2
    exit 2
  fi
  echo "tidy: $(wc -l <"$db/files") files under ${*:-the tree} pass .clang-tidy"
  exit 0
fi

out=$(git diff -U0 --no-color "$base" -- '*.cpp' '*.cc' '*.c' '*.h' '*.hpp' |
  "$tidy_diff" -p1 -path "$dir" -clang-tidy-binary "$(command -v "$tidy")" -j "${TIDY_JOBS:-$(nproc)}" -quiet 2>&1) || true
findings=$(printf '%s\n' "$out" | grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' || true)
if [ -n "$findings" ]; then
  printf '%s\n' "$out" | grep -vE '^[0-9]+ (warning|error)s? (generated|treated as errors)\.$|^$' || true
  echo "tidy: findings on the lines changed since $base: $(printf '%s\n' "$findings" | wc -l) (.clang-tidy)"
  exit 1
fi
if printf '%s\n' "$out" | grep -qE 'error: (unable|no such file|unknown)|Error while processing'; then
  printf '%s\n' "$out" >&2
  echo "tidy: clang-tidy could not run (see above)" >&2
  exit 2
fi
echo "tidy: the lines changed since $base pass .clang-tidy"
