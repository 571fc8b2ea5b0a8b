#!/usr/bin/env bash
# Checks that no fuzz entry names /tmp itself: an entry writes its files in
# the temporary folder it is given (TMPDIR, std::filesystem::temp_directory_path),
# which scripts/fuzz.sh points into its scratch folder and removes, so that a
# run leaves nothing in /tmp. Prints each such line and exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

entries=$(git ls-files -co --exclude-standard -- 'tests/*fuzz_target.cpp' 'tests/*fuzz_target.h' || true)
if [ -n "$entries" ] && found=$(grep -nE '"/tmp(/|")' $entries); then
  printf '%s\n' "$found" | sed 's/$/   <- a path in \/tmp of its own/'
  echo "fuzz temp: entries write under /tmp by name; use the temporary folder they are given"
  exit 1
fi
echo "fuzz temp: no fuzz entry names /tmp"
