#!/usr/bin/env bash
# Makes ImageMagick's samples of the eight ITU charts at the sizes the chart
# scaling cases compare with, into the folder given (ccitt<n>_<w>x<h>.pbm).
# CTest runs it once before those cases (fixture chart_samples); the folder
# is made again only when this recipe changes. A missing peer tool leaves no
# folder (the cases then skip, or fail under CI=true, naming the tool).
# ImageMagick reads each chart once and writes its samples as PGM; netpbm
# packs them to PBM (ImageMagick's own PBM writer takes seconds a file). The
# eight charts are made side by side, each in a job of its own.
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm convert pgmtopbm
sizes=(3456x792 3456x1584 576x792 1152x1584 3456x4752)
# chart <n>: the samples of chart n.
chart() {
  local n=$1 size
  jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "$part/chart$n.pbm"
  local steps=()
  for size in "${sizes[@]}"; do
    steps+=('(' +clone -sample "$size!" -write "$part/ccitt${n}_$size.pgm" +delete ')')
  done
  convert "$part/chart$n.pbm" "${steps[@]}" null:
  for size in "${sizes[@]}"; do
    pgmtopbm -threshold "$part/ccitt${n}_$size.pgm" >"$part/ccitt${n}_$size.pbm"
    rm "$part/ccitt${n}_$size.pgm"
  done
  rm "$part/chart$n.pbm"
}
fixture_side_by_side "chart "{1..8}
fixture_end
