#!/usr/bin/env bash
# Makes the CCITT chart cases' files into the folder given, for each ITU
# chart N (1 to 8): the chart as jbigkit decodes it (cN.pbm), uncompressed
# (plainN.tif), tiffcp's copy in each CCITT coding in one strip and in
# strips of 64 rows (tN-<coding>-<rows>.tif), its G4 copy in FillOrder 2
# (lsbN.tif), ImageMagick's raw G3 and G4 streams (cN.g3, cN.g4) and those
# wrapped by fax2tiff (fax3_N.tif, fax4_N.tif). CTest runs it once before the
# chart cases (fixture ccitt_charts), which read the files; the folder is
# made again only when this recipe changes. A missing peer tool leaves no
# folder (the cases then skip, or fail under CI=true, naming it).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm ppm2tiff tiffcp convert fax2tiff
cd "$part"
chart() {
  local n=$1 coding rows
  jbgtopbm "/usr/share/jbigkit-testdata/ccitt$n.jbg" "c$n.pbm"
  ppm2tiff -c none "c$n.pbm" "plain$n.tif"
  for coding in g3:1d g3:1d:fill g3:2d g3:2d:fill g4; do
    for rows in 2376 64; do
      tiffcp -c "$coding" -r "$rows" "plain$n.tif" "t$n-$coding-$rows.tif"
    done
  done
  tiffcp -f lsb2msb -c g4 "plain$n.tif" "lsb$n.tif"
  convert "c$n.pbm" "fax:c$n.g3"
  convert "c$n.pbm" "group4:c$n.g4"
  fax2tiff -M -o "fax3_$n.tif" "c$n.g3" 2>/dev/null
  fax2tiff -4 -M -X 1728 -o "fax4_$n.tif" "c$n.g4" 2>/dev/null
}
# The charts side by side, each in a job of its own.
fixture_side_by_side "chart "{1..8}
fixture_end
