#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on the C and C++ lines changed
# since BASE, uncommitted changes included: scripts/tidy.sh [BASE]. BASE
# defaults to the first parent of HEAD, so that on a merge commit the lines a
# branch brings are checked. Prints each finding and exits 1 if there is one.
# The compile commands come from a configure of the project in build-tidy/
# (TIDY_BUILD_DIR), made on first use; nothing is built. TIDY_JOBS: the
# clang-tidy runs at once (default: one a core).
set -euo pipefail
cd "$(dirname "$0")/.."

base=${1:-HEAD^}
dir=${TIDY_BUILD_DIR:-build-tidy}
tidy=${CLANG_TIDY:-clang-tidy}
tidy_diff=${CLANG_TIDY_DIFF:-clang-tidy-diff}
for tool in "$tidy" "$tidy_diff"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "tidy: $tool not found (scripts/deps.sh installs it)" >&2
    exit 2
  fi
done

if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  # A clone of one commit has no parent to compare with: nothing to check.
  if [ "$(git rev-parse --is-shallow-repository)" = true ] || [ "$base" = "HEAD^" ]; then
    echo "tidy: no commit $base in this clone; no changed lines to check"
    exit 0
  fi
  echo "tidy: no commit $base to compare with" >&2
  exit 2
fi

if [ ! -f "$dir/compile_commands.json" ]; then
  # Without the compiler launcher, so that each command starts with the compiler.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCCACHE_PROGRAM=CCACHE_PROGRAM-NOTFOUND \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$dir.log" 2>&1 || {
    cat "$dir.log" >&2
    exit 2
  }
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
