// Swapping the bytes of 16-bit samples.
#include "raster/formats/tiff/rst_swap_samples_16.h"

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"

// Puts a node over a source of raw 16-bit lines that lets the source fill the caller's buffer,
// then swaps each byte pair there in place.
RstSwapSamples16* RstSwapSamples16::create(RstRead* source) {
  static const char* const where = rst_where<kReport, "create()">;
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.data_form != RstDataForm::raw || h.bits_per_sample != 16) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  RstCreateGuard guard(source);
  return rst_create_end(rst_new<RstSwapSamples16>(source), guard);
}

int RstSwapSamples16::read(uint8_t* line) {
  int n = static_cast<RstRead*>(source())->read(line);
  // With n = 5, bytes 0-1 and 2-3 swap and byte 4 stays; an n of 0 or below skips the loop and is
  // returned unchanged.
  for (int i = 0; i + 1 < n; i += 2) {
    uint8_t t = line[i];
    line[i] = line[i + 1];
    line[i + 1] = t;
  }
  return n;
}
