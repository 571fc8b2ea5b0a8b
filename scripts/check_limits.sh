#!/usr/bin/env bash
# The reading limits of the raster library are written once, as the defaults
# of its context (raster/core/base/rst_context.h), and read from the context
# everywhere else: no reader, program or test keeps a size limit of its own.
# Two checks: the old names of the limits appear nowhere else, and no other
# constant named as a largest size (max, most, limit) holds a size of 2^16 or
# more, except the bounds listed below, which are facts of a format or of an
# arithmetic rather than limits a caller could raise. Prints each line that
# breaks this and exits 1 if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

defaults=raster/core/base/rst_context.h
found=$(git grep --untracked -nE 'kMaxBytes|kMaxMirroredBytes|kMaxPixels|kMaxSide|max_held_bytes|kMostWidth' \
  -- raster tests | grep -v "^$defaults:" || true)
if [ -n "$found" ]; then
  echo "size limits outside $defaults (make them the context's defaults and read them from rst_context()):"
  echo "$found"
  exit 1
fi

# file:name of the bounds that are not reading limits.
facts=(
  # 32-bit signed heights of a JBIG image.
  raster/codecs/jbig/rst_jbig_decoder_stages.cpp:kMaxHeight
  # A TIFF writer's positions are 32-bit signed.
  raster/formats/tiff/write/rst_write_tiff_file_structure.cpp:max_position
  raster/formats/tiff/write/rst_write_tiff_header.cpp:max_position
  # The IFD chain walked: a loop bound, not a size.
  raster/formats/tiff/rst_read_tiff_header.h:max_pages
  # 32-bit sums of kernel weights.
  raster/geometry/filter/rst_kernel.cpp:kMax
  # Positions of 20.12 fixed point.
  raster/geometry/scale/rst_scale_height.cpp:kMaxLines
  # Placements are doubles checked against 32-bit rows and 24-bit widths.
  raster/mrc/read/rst_read_tiff_mrc_child.cpp:kMaxRow
  raster/mrc/read/rst_read_tiff_mrc_child.h:max_placed_width
  # A page the driver lays out, not one it reads.
  outside/movrane/page_geometry.h:kMaxPageDots
)
# A definition whose name says "largest" and whose value is 2^16 or more: a
# shift of 16 or more, a literal of 5 decimal or hex digits and up, or a
# type's largest value.
name='(k(Max|Most|Limit|Largest)[A-Za-z0-9_]*|(max|most|limit)_[a-z0-9_]+)'
dec='(6553[6-9]|655[4-9][0-9]|65[6-9][0-9]{2}|6[6-9][0-9]{3}|[7-9][0-9]{4}|[1-9][0-9]{5,})'
big="(<<[[:space:]]*(1[6-9]|[2-6][0-9])\b|\b$dec\b|\b0[xX]0*[1-9a-fA-F][0-9a-fA-F]{4,}\b|_MAX\b|::max\(\))"
defs=$(git grep --untracked -nE "(constexpr|const)[^=;(]*\b$name[[:space:]]*=[^;]*$big" \
  -- raster outside preview tests/tools | grep -v "^$defaults:" || true)
bad=""
while IFS= read -r line; do
  [ -n "$line" ] || continue
  file=${line%%:*}
  id=$(sed -nE "s/.*\b$name[[:space:]]*=.*/\1/p" <<<"${line#*:*:}")
  listed=0
  for f in "${facts[@]}"; do [ "$f" = "$file:$id" ] && listed=1; done
  [ $listed = 1 ] || bad+="$line"$'\n'
done <<<"$defs"
if [ -n "$bad" ]; then
  echo "size limits outside $defaults (make them fields of the context, or list a format's bound above):"
  printf '%s' "$bad"
  exit 1
fi
