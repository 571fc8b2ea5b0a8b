#!/usr/bin/env bash
# Fails when a source folder (tests and benchmarks aside) holds more than 60
# C++ files: a folder that grows past that is filed into subfolders by
# concern, so that a newcomer finds a codec or a drawing routine by its
# folder. Prints each folder over the limit.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=60
over=$(git ls-files -co --exclude-standard '*.cpp' '*.h' | grep -v '^tests/\|^bench/' | xargs -r -n1 dirname |
  sort | uniq -c | awk -v limit="$limit" '$1 > limit { printf "%s holds %d C++ files (at most %d)\n", $2, $1, limit }')
if [ -n "$over" ]; then
  echo "$over"
  exit 1
fi
echo "folders: none holds more than $limit C++ files"
