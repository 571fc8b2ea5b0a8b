#!/usr/bin/env bash
# Makes the JBIG peer cases' files into the folder given: the eight ITU
# charts as PBM (ccitt1.pbm ... ccitt8.pbm); pbmtojbg's file of each chart
# and of jbigkit's test-t82.pbm in every option the encoder case checks, with
# jbgtopbm's image of it (enc.txt: the file, its image, the picture and the
# options); and the file each decoder case's tool writes of each picture
# (dec.txt: the file, the picture and the tool with its options; a tool that
# refuses a picture leaves no file). A picture is named by its file here, or
# by its path. CTest runs it once before the JbigPeer cases (fixture
# jbig_peer), which read the files; the folder is made again only when this
# recipe changes. A missing peer tool leaves no folder (the cases then skip,
# or fail under CI=true, naming it).
set -euo pipefail
out=$1
# shellcheck source=tests/support/peer_fixture.sh
source "$(dirname "$0")/../../support/peer_fixture.sh"
fixture_begin "$out" jbgtopbm pbmtojbg pbmtojbg85
cd "$part"
data=/usr/share/jbigkit-testdata
seq 1 8 | xargs -P"$(nproc)" -I{} jbgtopbm "$data/ccitt{}.jbg" ccitt{}.pbm
pictures=(ccitt1.pbm ccitt2.pbm ccitt3.pbm ccitt4.pbm ccitt5.pbm ccitt6.pbm ccitt7.pbm ccitt8.pbm "$data/test-t82.pbm")
n=0
for picture in "${pictures[@]}"; do
  for options in 0 8 64 72; do
    n=$((n + 1))
    echo "e$n.jbg e$n.pbm $picture $options"
  done
done >enc.txt
n=0
for picture in "${pictures[@]}"; do
  for tool in "pbmtojbg -q" "pbmtojbg -q -p 64" "pbmtojbg -q -p 72" "pbmtojbg -q -r" "pbmtojbg -q -C text" \
    "pbmtojbg -q -Y 3000" "pbmtojbg85 -s 1" "pbmtojbg85 -Y 3000 2000"; do
    n=$((n + 1))
    echo "d$n.jbg $picture $tool"
  done
done >dec.txt
# Every file side by side.
xargs -P"$(nproc)" -L1 sh -c 'pbmtojbg -q -s 128 -m 0 -o 0 -p "$4" "$3" "$1" && jbgtopbm "$1" "$2"' enc <enc.txt
xargs -P"$(nproc)" -L1 sh -c 'f=$1 p=$2; shift 2; "$@" "$p" "$f" 2>/dev/null || rm -f "$f"' dec <dec.txt
fixture_end
