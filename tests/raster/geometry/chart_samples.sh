#!/usr/bin/env bash
# Makes ImageMagick's samples of the eight ITU charts at the sizes the chart
# scaling cases compare with, into the folder given (ccitt<n>_<w>x<h>.pbm).
# CTest runs it once before those cases (fixture chart_samples); the folder
# is made again only when this recipe changes. A missing peer tool leaves no
# folder (the cases then skip, or fail under CI=true, naming the tool).
set -euo pipefail
out=$1
recipe=$(sha256sum "$0" | cut -d' ' -f1)
if [ -f "$out/recipe" ] && [ "$(cat "$out/recipe")" = "$recipe" ]; then exit 0; fi
for tool in jbgtopbm convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "peer tool $tool is missing (scripts/deps.sh installs it)"
    [ "${CI:-}" = true ] && exit 1
    exit 0
  fi
done
part="$out.part.$$"
rm -rf "$part"
mkdir -p "$part"
trap 'rm -rf "$part"' EXIT
for n in 1 2 3 4 5 6 7 8; do
  jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "$part/chart.pbm"
  for size in 3456x792 3456x1584 576x792 1152x1584 3456x4752; do
    convert "$part/chart.pbm" -sample "$size!" "$part/ccitt${n}_$size.pbm"
  done
done
rm "$part/chart.pbm"
echo "$recipe" >"$part/recipe"
rm -rf "$out"
mkdir -p "$(dirname "$out")"
mv "$part" "$out"
trap - EXIT
