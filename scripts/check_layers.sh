#!/usr/bin/env bash
# Checks every `#include "..."` line of the tree against the folders each
# folder may include, so that dependencies keep pointing downward and no two
# folders include each other. A folder may always include itself. Prints each
# include that breaks the table and exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder                        the folders it may include ("x/*": every folder
#                               below x; a path with a file name: that file alone)
rules='
platform/win/base
platform/win/text               platform/win/base
platform/win/machine            platform/win/base platform/win/text
platform/win/files              platform/win/base platform/win/text platform/win/machine
platform/win/module             platform/win/base platform/win/text platform/win/machine platform/win/files
platform/win                    platform/win/base platform/win/text platform/win/machine platform/win/files platform/win/module
platform/spooler                platform/win platform/win/*
platform/gdi                    platform/win platform/win/*
platform/ui                     platform/win platform/win/* platform/spooler platform/gdi
platform/mfc                    platform/win platform/win/* platform/gdi platform/ui
raster/core/base
raster/core/storage             raster/core/base
raster/core                     raster/core/base raster/core/storage
raster/core/read                raster/core/base raster/core/storage raster/core
raster/core/write               raster/core/base raster/core/storage raster/core
raster/codecs                   raster/core raster/core/*
raster/codecs/ccitt             raster/core raster/core/* raster/codecs
raster/codecs/jbig              raster/core raster/core/* raster/codecs
raster/codecs/jpeg              raster/core raster/core/* raster/codecs
raster/formats/base             raster/core raster/core/* raster/codecs raster/codecs/*
raster/formats/tiff             raster/core raster/core/* raster/codecs raster/codecs/* raster/formats/base
raster/formats                  raster/core raster/core/* raster/codecs raster/codecs/* raster/formats/base raster/formats/tiff
raster/formats/tiff/write       raster/core raster/core/* raster/codecs raster/codecs/* raster/formats/base raster/formats/tiff
raster/geometry/base            raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/*
raster/geometry/runs            raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/*
raster/geometry/clip            raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry/base raster/geometry/runs
raster/geometry/convert         raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry/base raster/geometry/runs
raster/geometry/pixel           raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry/base raster/geometry/runs raster/geometry/clip raster/geometry/convert
raster/geometry/filter          raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry/base raster/geometry/runs raster/geometry/clip raster/geometry/convert raster/geometry/pixel
raster/geometry/join            raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry/base raster/geometry/runs
raster/geometry/turn            raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry/base raster/geometry/runs
raster/geometry/scale           raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry/base raster/geometry/runs raster/geometry/turn
raster/geometry                 raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry/base raster/geometry/runs raster/geometry/clip raster/geometry/convert raster/geometry/pixel raster/geometry/filter raster/geometry/join raster/geometry/turn raster/geometry/scale
raster/color/transform          raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/*
raster/color/channel            raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/* raster/color/transform
raster/color                    raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/* raster/color/transform raster/color/channel
raster/mrc/label                raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/* raster/color raster/color/*
raster/mrc/segment              raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/* raster/color raster/color/* raster/mrc/label
raster/mrc/canvas               raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/* raster/color raster/color/* raster/mrc/label raster/mrc/segment
raster/mrc/pdf                  raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/* raster/color raster/color/*
raster/mrc/read                 raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/* raster/color raster/color/* raster/mrc/label raster/mrc/segment raster/mrc/canvas raster/mrc/pdf
raster/mrc                      raster/core raster/core/* raster/codecs raster/codecs/* raster/formats raster/formats/* raster/geometry raster/geometry/* raster/color raster/color/* raster/mrc/label raster/mrc/segment raster/mrc/canvas raster/mrc/pdf raster/mrc/read
outside                         platform/win platform/win/* raster/*
settings/access                 platform/win platform/win/* platform/spooler platform/gdi
settings/model                  platform/win platform/win/* platform/spooler platform/gdi settings/access
settings/services               platform/win platform/win/* platform/spooler platform/gdi settings/access settings/model
settings/defaults               platform/win platform/win/* platform/spooler platform/gdi settings/access settings/model settings/services
settings/devmode                platform/win platform/win/* platform/spooler platform/gdi settings/access settings/model settings/services settings/defaults
settings/store                  platform/win platform/win/* platform/spooler platform/gdi settings/access settings/model settings/services settings/defaults settings/devmode
settings/conflicts              platform/win platform/win/* platform/spooler platform/gdi settings/access settings/model settings/services settings/defaults settings/devmode settings/store
settings/conflict_actions       platform/win platform/win/* platform/spooler platform/gdi settings/access settings/model settings/services settings/defaults settings/devmode settings/store settings/conflicts
settings/choices                platform/win platform/win/* platform/spooler platform/gdi settings/access settings/model settings/services settings/defaults settings/devmode settings/store settings/conflicts
settings/capabilities           platform/win platform/win/* platform/spooler platform/gdi settings/access settings/model settings/services settings/defaults settings/devmode settings/store settings/conflicts
models
resources                       platform/win platform/win/* platform/gdi platform/ui printer_interface/*
graphics_driver/core/colour     platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/job_output/band_sink.h
graphics_driver/core/pdev       platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/job_output/band_sink.h
graphics_driver/core/draw       platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/job_output/band_sink.h graphics_driver/core/pdev
graphics_driver/core/fonts      platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/job_output/band_sink.h graphics_driver/core/pdev
graphics_driver/core/marks      platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/job_output/band_sink.h graphics_driver/core/pdev
graphics_driver/core/spool      platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/job_output/band_sink.h
graphics_driver/core            platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/job_output/band_sink.h graphics_driver/core/colour graphics_driver/core/pdev graphics_driver/core/draw graphics_driver/core/fonts graphics_driver/core/marks graphics_driver/core/spool
graphics_driver/job_output      platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/core graphics_driver/core/*
graphics_driver/job_output/compression platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/core graphics_driver/core/* graphics_driver/job_output
graphics_driver/job_output/pipeline    platform/win platform/win/* platform/spooler platform/gdi settings/* outside graphics_driver/core graphics_driver/core/* graphics_driver/job_output graphics_driver/job_output/compression
printer_interface/text          platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/*
printer_interface/framework     platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/text
printer_interface/checks        platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/text
printer_interface/fax           platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/text
printer_interface/stamps        platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/*
printer_interface/controls      platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/framework printer_interface/text
printer_interface/favourites    platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/checks printer_interface/controls printer_interface/framework printer_interface/text
printer_interface/pages         platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/checks printer_interface/controls printer_interface/favourites printer_interface/framework printer_interface/text
printer_interface/entry         platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/framework printer_interface/text
printer_interface/spooler       platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/entry printer_interface/framework printer_interface/text
printer_interface/events        platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/entry printer_interface/framework printer_interface/stamps printer_interface/text
printer_interface/sheets        platform/win platform/win/* platform/spooler platform/gdi platform/ui settings/* printer_interface/checks printer_interface/controls printer_interface/entry printer_interface/favourites printer_interface/fax printer_interface/framework printer_interface/pages printer_interface/spooler printer_interface/stamps printer_interface/text
preview                         platform/* raster/* outside
host                            platform/win platform/win/* platform/spooler platform/gdi settings/*
host/sheetctl                   platform/win platform/win/* platform/spooler platform/ui settings/*
bench                           *
tests                           *
'

# Single files allowed across the table, each with its reason.
# file                                      folder it may include as well
exceptions='
platform/win/windows.h                      platform/spooler   # the one header of every Windows name
platform/win/windows.h                      platform/ui
'

# The include lines of every C and C++ file, tracked or new.
globs=('*.cpp' '*.cc' '*.c' '*.h' '*.hpp' '*.inc')
{
  git ls-files -co --exclude-standard | sed 's/^/F /'
  git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -- "${globs[@]}" | sed 's/^/I /'
} | awk -v rules="$rules" -v exceptions="$exceptions" '
function trim(s) { sub(/#.*/, "", s); gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
# The path of a file relative to the tree, "." and ".." taken out.
function normal(p,    n, a, i, k, out) {
  n = split(p, a, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (a[i] == "" || a[i] == ".") continue
    if (a[i] == "..") { if (k > 0) k--; continue }
    part[++k] = a[i]
  }
  out = ""
  for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") part[i]
  return out
}
# The folder of the table a file belongs to: the longest row that holds it.
function folder_of(f,    best, r) {
  best = ""
  for (r in allowed) if (index(f, r "/") == 1 && length(r) > length(best)) best = r
  return best
}
function may_include(from, to, target,    n, a, i) {
  if (from == to) return 1
  n = split(allowed[from], a, " ")
  for (i = 1; i <= n; i++) {
    if (a[i] == "*" || a[i] == to || a[i] == target) return 1
    if (a[i] ~ /\/\*$/ && index(to, substr(a[i], 1, length(a[i]) - 1)) == 1) return 1
  }
  return 0
}
# Walks the rows a row may include (folders, not single files) and reports a
# row met again on the current path: a circle of folders.
function visit(r, path,    q, inside) {
  if (state[r] == 2) return
  if (state[r] == 1) {
    printf "layers table: folders include each other:%s %s\n", substr(path, index(path " ", " " r " ")), r
    circle = 1; return
  }
  state[r] = 1
  for (q in allowed)
    if (q != r && allowed[r] !~ /(^| )\*( |$)/ && may_include(r, q, "")) visit(q, path " " r " ->")
  state[r] = 2
}
BEGIN {
  n = split(rules, lines, "\n")
  for (i = 1; i <= n; i++) {
    line = trim(lines[i]); if (line == "") continue
    k = split(line, w, /[ \t]+/); rest = ""
    for (j = 2; j <= k; j++) rest = rest " " w[j]
    allowed[w[1]] = rest
  }
  # The table itself points one way: no folder reaches itself again.
  circle = 0
  for (r in allowed) visit(r, "")
  if (circle) { bad = 1; exit 1 }
  n = split(exceptions, lines, "\n")
  for (i = 1; i <= n; i++) {
    line = trim(lines[i]); if (line == "") continue
    split(line, w, /[ \t]+/); excepted[w[1] " " w[2]] = 1
  }
}
$1 == "F" { exists[substr($0, 3)] = 1; next }
{
  # I <file>:<line>:#include "<name>"
  rec = substr($0, 3)
  file = rec; sub(/:.*/, "", file)
  rest = substr(rec, length(file) + 2)
  lineno = rest; sub(/:.*/, "", lineno)
  name = rest; sub(/^[^"]*"/, "", name); sub(/".*/, "", name)
  dir = file; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
  # As the compiler looks: beside the file, then from the top of the tree
  # and from tests/. A name found nowhere (a system or generated header)
  # crosses no folder of ours.
  target = ""
  if (exists[normal(dir "/" name)]) target = normal(dir "/" name)
  else if (exists[normal(name)]) target = normal(name)
  else if (exists[normal("tests/" name)]) target = normal("tests/" name)
  if (target == "") next
  from = folder_of(file)
  to = folder_of(target)
  if (from == "") {
    if (!(file in unlisted)) printf "%s: its folder has no row in the table\n", file
    unlisted[file] = 1; bad = 1; next
  }
  if (to == "" || may_include(from, to, target) || excepted[file " " to]) next
  printf "%s:%s: includes \"%s\": %s may not include %s\n", file, lineno, name, from, to
  bad = 1
}
END { exit bad }
' && status=0 || status=$?
if [ "$status" -ne 0 ]; then
  echo "layers: includes against the allowed directions (table in scripts/check_layers.sh)"
  exit 1
fi
echo "layers: every include follows the allowed directions"
