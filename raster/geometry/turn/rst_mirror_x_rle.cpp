// Left-right mirroring of run lines.
#include "raster/geometry/turn/rst_mirror_x_rle.h"

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/runs/rst_run_line_source.h"

// Mirrors bilevel run lines by rewriting run ends instead of pixels. Each read pulls a source line
// into runs_, compacts it there, then writes it reversed into the caller's line. It relies on the
// buffer, sizes and last column that initiate sets.
RstMirrorXRLE* RstMirrorXRLE::create(RstRead* source) {
  if (!rst_check_run_line_source(source, rst_where<kReport, "create()">)) return nullptr;
  RstCreateGuard guard(source);
  return rst_create_end_node_or_drop(rst_new<RstMirrorXRLE>(source), guard);
}

RstMirrorXRLE::~RstMirrorXRLE() { rst_free(runs_); }

bool RstMirrorXRLE::initiate() {
  RstHeader h(source());
  last_x_ = h.width - 1;
  line_bytes_ = source()->line_size();
  runs_size_ = line_bytes_ > 8 ? line_bytes_ : 8;
  runs_ = static_cast<int32_t*>(rst_malloc(size_t(runs_size_)));
  if (!runs_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

int RstMirrorXRLE::read(uint8_t* line) {
  int n = source()->read(reinterpret_cast<uint8_t*>(runs_));
  if (n <= 0 || line_bytes_ < 8) return 0;
  int32_t pairs = (n < runs_size_ ? n : runs_size_) / 8;
  // Clean the runs in place first (never more than were read), keeping room
  // for the terminator in the caller's line.
  int32_t room = line_bytes_ / 8 - 1, kept = 0;
  int32_t next = 0;  // first column not covered yet
  for (int32_t k = 0; k < pairs; ++k) {
    int32_t first = runs_[2 * k], last = runs_[2 * k + 1];
    // Tested before clamping, which would turn the terminator's -1 into column 0.
    if (first == -1) break;
    if (first < next) first = next;
    if (last > last_x_) last = last_x_;
    if (first > last) continue;
    // An overlapping run was clipped to next, so it also joins here; kept > 0 stops a first run at
    // column 0 from writing before the buffer.
    if (kept > 0 && first == next) {
      runs_[2 * kept - 1] = last;  // touches the previous run
    } else {
      if (kept == room) break;
      runs_[2 * kept] = first;
      runs_[2 * kept + 1] = last;
      ++kept;
    }
    next = last + 1;
  }
  int32_t* out = reinterpret_cast<int32_t*>(line);
  for (int32_t k = 0; k < kept; ++k) {
    // Taking runs from the back and swapping their ends keeps the output ascending: with last_x_
    // 9, (2,6) (8,9) becomes (0,1) (3,7).
    const int32_t* r = runs_ + 2 * (kept - 1 - k);
    out[2 * k] = last_x_ - r[1];
    out[2 * k + 1] = last_x_ - r[0];
  }
  out[2 * kept] = -1;
  out[2 * kept + 1] = -1;
  return kept * 8 + 8;
}
