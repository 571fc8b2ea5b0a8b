#!/usr/bin/env bash
# Prints what each failed test of the last ctest run in BUILD_DIR wrote, so
# the end of a long log (all a CI page may keep) says why it failed. Each
# test's output is cut to its last LINES lines.
#
#   show_failed_tests.sh BUILD_DIR [LINES]
set -u
dir=${1:?build folder}
keep=${2:-120}
failed="$dir/Testing/Temporary/LastTestsFailed.log"
log="$dir/Testing/Temporary/LastTest.log"
[ -f "$failed" ] && [ -f "$log" ] || exit 0
while IFS= read -r entry; do
  name=${entry#*:}
  printf '\n== output of the failed test %s\n' "$name"
  awk -v want="$name" '
    index($0, "Test: ") && substr($0, index($0, "Test: ") + 6) == want { on = 1; next }
    on && /^<end of output>/ { exit }
    on { print }' "$log" | tail -n "$keep"
done <"$failed"
