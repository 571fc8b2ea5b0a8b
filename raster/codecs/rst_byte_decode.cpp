// Sun raster byte decoding.
#include "raster/codecs/rst_byte_decode.h"

#include <climits>
#include <cstring>

#include "raster/codecs/rst_decoder_node.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

// Expands byte-encoded data into raw lines, pulling code bytes through code_. take_run() loads one
// run into run_value_ and run_left_ and read() spends it, so a run longer than what is left of a
// line carries over into the pad byte and the next line. reset() has to drop that state together
// with the buffered bytes, or a new pass would begin with leftovers.
RstByteDecode* RstByteDecode::create(RstRead* source) {
  return rst_decoder_node(
      source, RstDataForm::byte_encode, RstDecoderFit::bytes, rst_where<kReport, "create()">,
      [&](const RstHeader& h) { return rst_new<RstByteDecode>(source, rst_decoder_row_bytes(h), h.height); });
}

RstByteDecode::RstByteDecode(RstRead* source, int32_t line_bytes, int32_t height)
    : RstProcess(source), line_bytes_(line_bytes), pad_(line_bytes % 2 != 0), height_(height), code_(source) {}

void RstByteDecode::header(RstHeader& h) {
  RstProcess::header(h);
  h.data_form = RstDataForm::raw;
}

void RstByteDecode::reset() {
  source()->reset();
  line_counter_ = 0;
  run_left_ = 0;
  run_value_ = 0;
  code_.clear();
}

bool RstByteDecode::take_run() {
  int32_t x = code_.take_byte();
  if (x < 0) {
    run_value_ = -1;
    return false;
  }
  if (x != 0x80) {
    run_value_ = static_cast<int16_t>(x);
    run_left_ = 1;
    return true;
  }
  int32_t c = code_.take_byte();
  if (c < 0) {
    run_value_ = -1;
    return false;
  }
  if (c == 0) {
    run_value_ = 0x80;
    run_left_ = 1;
    return true;
  }
  int32_t v = code_.take_byte();
  if (v < 0) {
    run_value_ = -1;
    return false;
  }
  run_value_ = static_cast<int16_t>(v);
  // The count byte is one less than the run length: 0x80 0x03 0x41 gives four bytes of 0x41.
  run_left_ = c + 1;
  return true;
}

int RstByteDecode::read(uint8_t* line) {
  // Exactly height lines.
  if (line_counter_ >= height_) return 0;
  ++line_counter_;
  int32_t produced = 0;
  while (produced < line_bytes_) {
    if (run_left_ == 0 && !take_run()) {
      rst_report(RstCode::unsupported_form, rst_where<kReport, "read()">);
      return produced;
    }
    int32_t n = run_left_ < line_bytes_ - produced ? run_left_ : line_bytes_ - produced;
    std::memset(line + produced, run_value_, static_cast<size_t>(n));
    produced += n;
    run_left_ -= n;
  }
  // The pad byte is coded like the others and may belong to the run that filled the line, so a
  // 3-byte line uses up 4 decoded bytes.
  if (pad_) {
    if (run_left_ == 0 && !take_run()) {
      rst_report(RstCode::unsupported_form, rst_where<kReport, "read()">);
      // The line itself is already complete, so its full size is returned despite the report.
      return line_bytes_;
    }
    --run_left_;
  }
  return line_bytes_;
}
