// The raw-to-run-line node.
#include "raster/codecs/rst_encode_rle.h"

#include "raster/core/base/rst_context.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

// Converts packed 1-bit rows into run lines, one source row for each read. create() admits a raw
// bilevel source and hands over a node that initiate() has to prepare first, since the row buffer
// and the output bound are set there. read() then fills that buffer from the source and lets the
// converter write the runs into the caller's line.
RstEncodeRLE* RstEncodeRLE::create(RstRead* source) {
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstHeader h(source);
  if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.data_form != RstDataForm::raw || h.width < 0) {
    rst_report(RstCode::unsupported_form, rst_where<kReport, "create()">);
    return nullptr;
  }
  // The height goes in as 1, so the source's own height plays no part in this check.
  if (!rst_size_allowed(h.width, 1, rst_where<kReport, "create()">)) return nullptr;
  return rst_create_end(rst_new<RstEncodeRLE>(source, h.width), guard);
}

RstEncodeRLE::RstEncodeRLE(RstRead* source, int32_t width) : RstProcess(source), core_(width) {}

RstEncodeRLE::~RstEncodeRLE() { rst_free(row_); }

void RstEncodeRLE::header(RstHeader& h) {
  RstProcess::header(h);
  h.data_form = RstDataForm::rle;
}

bool RstEncodeRLE::initiate() {
  // The bound is the worst case of alternating pixels: width 5 gives at most 3 runs, so 3 * 8
  // bytes plus 8 for the terminator, 32.
  bound_ = core_.buffer_size();
  source_line_size_ = source()->line_size();
  // The converter reads whole bytes of the row: never less than the row.
  int32_t row_bytes = (core_.width + 7) / 8;
  int32_t size = source_line_size_ > row_bytes ? source_line_size_ : row_bytes;
  row_ = static_cast<uint8_t*>(rst_malloc(static_cast<size_t>(size)));
  if (!row_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

int RstEncodeRLE::read(uint8_t* line) {
  int n = source()->read(row_);
  // A short or failed row gives 0 bytes, without even a terminator.
  if (n != source_line_size_ || n <= 0) return 0;
  return core_.encode_line(row_, line);
}

int RstEncodeRLE::skip(int n) {
  if (n == 0) return 0;
  return source()->skip(n);
}

void RstEncodeRLE::reset() { source()->reset(); }
