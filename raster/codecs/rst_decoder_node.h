// The one shape a decoder node is made in: its coded source pinned, checked
// for the data form the node decodes and for a size it can hold, then the
// node built from the source's header and initiated.
#pragma once

#include <climits>
#include <cstdint>
#include <utility>

#include "raster/core/base/rst_context.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_read.h"
#include "raster/core/base/rst_status_context.h"

// What a decoder asks of its source's size beyond its data form.
enum class RstDecoderFit {
  lines,  // no negative width or height: the node decodes runs
  bytes,  // rows of whole bytes that fit an int32_t, no negative height
};

// Bytes in a row of the header's pixels; -1 when negative or past INT_MAX.
inline int32_t rst_decoder_row_bytes(const RstHeader& h) {
  int64_t bits = int64_t{h.width} * h.samples_per_pixel * h.bits_per_sample;
  if (bits < 0 || (bits + 7) / 8 > INT_MAX) return -1;
  return static_cast<int32_t>((bits + 7) / 8);
}

// The node `make(header)` builds over `source`, or null. No source: -2; a
// source of another data form or a size the node cannot hold: -3; both
// with `where`; a size past the context's limits: -1 naming the limit. The
// source stays the caller's on every failure.
template <class Make>
auto rst_decoder_node(RstRead* source, int32_t form, RstDecoderFit fit, const char* where, Make make)
    -> decltype(make(std::declval<const RstHeader&>())) {
  RstCreateGuard guard(source);
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  bool fits = fit == RstDecoderFit::lines ? h.width >= 0 : rst_decoder_row_bytes(h) >= 0;
  if (h.data_form != form || !fits || h.height < 0) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  // The node sizes its lines from the width of a header taken from outside
  // bytes, and its height says how much a few coded bytes may deliver.
  if (!rst_size_allowed(h.width, h.height, where)) return nullptr;
  return rst_create_end(make(h), guard);
}
