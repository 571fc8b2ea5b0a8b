#!/usr/bin/env bash
# Makes ImageMagick's samples of the eight ITU charts at the sizes the chart
# scaling cases compare with, into the folder given (ccitt<n>_<w>x<h>.pbm).
# CTest runs it once before those cases (fixture chart_samples); the folder
# is made again only when this recipe changes. A missing peer tool leaves no
# folder (the cases then skip, or fail under CI=true, naming the tool).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm convert
for n in 1 2 3 4 5 6 7 8; do
  jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "$part/chart.pbm"
  for size in 3456x792 3456x1584 576x792 1152x1584 3456x4752; do
    convert "$part/chart.pbm" -sample "$size!" "$part/ccitt${n}_$size.pbm"
  done
done
rm "$part/chart.pbm"
fixture_end
