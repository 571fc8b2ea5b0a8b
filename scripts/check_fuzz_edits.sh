#!/usr/bin/env bash
# Checks that the fuzz entries' fixed-budget runs edit their seeds' bytes
# through the one shared edit (tests/support/fuzz_mutate.h, MutateByte): an
# entry that flips a bit or writes 0xFF into its input by hand keeps an edit
# of its own, which drifts from the shared one. Edits that know the format
# (inserting a token, setting a count field) stay in the entry. Prints each
# hand edit and exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

shared=tests/support/fuzz_mutate.h
# A bit flipped at a random place of the byte, or 0xFF (or 0) written.
edits='1u?[[:space:]]*<<[[:space:]]*\(?[[:space:]]*rng\(\)[[:space:]]*%[[:space:]]*8|rng\(\)[[:space:]]*%[[:space:]]*2[[:space:]]*\?[[:space:]]*0xFF'
entries=$(git ls-files -co --exclude-standard -- 'tests/*fuzz*.cpp' 'tests/*fuzz*.h' | grep -vxF "$shared" || true)
if [ -n "$entries" ] && found=$(grep -nE "$edits" $entries); then
  printf '%s\n' "$found" | sed 's/$/   <- a byte edit of its own/'
  echo "fuzz edits: entries edit seed bytes by hand; call pk::fuzz::MutateByte ($shared)"
  exit 1
fi
echo "fuzz edits: every fuzz entry edits seed bytes through $shared"
