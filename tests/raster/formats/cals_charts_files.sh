#!/usr/bin/env bash
# Makes the CALS chart cases' files into the folder given: the eight ITU
# charts as jbigkit decodes them (c1.pbm ... c8.pbm), each as ImageMagick
# writes it as CALS (c1.cal ...), and ImageMagick's raw T.6 stream of chart 1
# (c1.g4). CTest runs it once before the ChartFiles cases (fixture
# cals_charts), which read the files; the folder is made again only when this
# recipe changes. A missing peer tool leaves no folder (the cases then skip,
# or fail under CI=true, naming it).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm convert
cd "$part"
# ImageMagick's CALS writer is slow: the charts are made side by side.
seq 1 8 | xargs -P"$(nproc)" -I{} sh -c \
  'jbgtopbm /usr/share/jbigkit-testdata/ccitt{}.jbg c{}.pbm && convert c{}.pbm cals:c{}.cal'
convert c1.pbm group4:c1.g4
fixture_end
