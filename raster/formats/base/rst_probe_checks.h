// What the probes and readers of format detection share: the meaning of a
// private header's status for the caller (a file of another format is no
// error and is not reported; every other failure is), the size test of a
// bilevel page, and the painting of a reader's run lines into rows.
#pragma once

#include <cstdint>
#include <climits>

#include "raster/core/base/rst_context.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_private_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/codecs/rst_reader_front.h"
#include "raster/formats/base/rst_format_creators.h"

// A bilevel page has a line and a pixel. Its size against the context's
// limits is tested where the reader is made, so that the refusal names the
// limit: the decoders size their run lines for the worst line before
// reading one, and a few coded bytes can describe a white line of any width.
inline bool rst_bilevel_size_fits(int64_t width, int64_t height) { return width >= 1 && height >= 1; }

// Rows painted from the run lines `make_runs()` gives. Without the painter's
// creator: -50 with `where`, before anything is made; a failed step has
// reported itself and gives null, the run lines ended.
template <class MakeRuns>
RstRead* rst_paint_run_lines(MakeRuns make_runs, const char* where) {
  RstRead* (*paint)(RstRead*) = rst_format_creators().decode_rle;
  if (!paint) {
    rst_report(RstCode::unsupported_option, where);
    return nullptr;
  }
  RstOwner<RstRead> runs(make_runs());
  if (!runs) return nullptr;
  RstRead* rows = paint(runs.get());
  if (!rows) return nullptr;
  runs.release();  // held by the painter
  return rows;
}
