#!/usr/bin/env bash
# The reading limits of the raster library are written once, as the defaults
# of its context (raster/core/rst_context.h), and read from the context
# everywhere else: no reader or test keeps a size limit of its own under the
# old names. Prints each line that breaks this and exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

defaults=raster/core/rst_context.h
found=$(git grep --untracked -nE 'kMaxBytes|kMaxMirroredBytes|kMaxPixels|kMaxSide|max_held_bytes|kMostWidth' \
  -- raster tests | grep -v "^$defaults:" || true)
if [ -n "$found" ]; then
  echo "size limits outside $defaults (make them the context's defaults and read them from rst_context()):"
  echo "$found"
  exit 1
fi
