#!/usr/bin/env bash
# Fails when a program of the sanitizer build does not carry the runtime's
# defaults (cmake/sanitizer_defaults.cpp): run from elsewhere than the test
# run, it would lose them, and with them the leak checker's working tracer.
#   scripts/check_sanitizer_defaults.sh [build folder, default build-asan]
set -euo pipefail
out="${1:-build-asan}/out"
missing=0 programs=0
for f in "$out"/*; do
  [ -f "$f" ] && [ -x "$f" ] || continue
  # Programs only, position independent or not: shared libraries are
  # loaded by one. (Whole outputs are read: grep -q would end a pipe early.)
  header="$(readelf -h "$f" 2>/dev/null)"
  [[ "$header" == *"Type:"*"DYN"* || "$header" == *"Type:"*"EXEC"* ]] || continue
  [[ "$(readelf -l "$f" 2>/dev/null)" == *INTERP* ]] || continue
  programs=$((programs + 1))
  if [[ "$(readelf --dyn-syms --wide "$f")"$'\n' != *" __asan_default_options"$'\n'* ]]; then
    echo "$f: no sanitizer defaults"
    missing=$((missing + 1))
  fi
done
if [ "$programs" -eq 0 ]; then
  echo "sanitizer defaults: no programs in $out"
  exit 1
fi
if [ "$missing" -ne 0 ]; then
  echo "sanitizer defaults: $missing of $programs programs lack them"
  exit 1
fi
echo "sanitizer defaults: all $programs programs carry them"
