#!/usr/bin/env bash
# Makes the preview window cases' job: the three ITU charts as one G4 TIFF at
# 200 dpi, written by ImageMagick, into the folder given (charts.tif). CTest
# runs it once before those cases (fixture lindvar_charts); the file is made
# again only when this recipe changes. A missing peer tool leaves no folder
# (the cases then skip, or fail under CI=true, naming the tool).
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
for n in 1 2 3; do jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "$part/c$n.pbm"; done
convert "$part/c1.pbm" "$part/c2.pbm" "$part/c3.pbm" -density 200 -units PixelsPerInch -compress Group4 \
  "$part/charts.tif"
rm "$part"/c?.pbm
echo "$recipe" >"$part/recipe"
rm -rf "$out"
mkdir -p "$(dirname "$out")"
mv "$part" "$out"
trap - EXIT
