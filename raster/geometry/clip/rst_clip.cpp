// Rectangle clips.
#include "raster/geometry/clip/rst_clip.h"

#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/clip/rst_clip_height.h"
#include "raster/geometry/clip/rst_clip_width.h"

// Weighs the request against the header first, then stacks two nodes, a column clip over the
// source and a line clip over that, so a read of the result passes through both. Either create may
// hand back its own input when its axis is whole. A request the line clip would refuse goes
// straight to it, so that it makes the report before a column node exists.
RstRead* RstClip::create(RstRead* source, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  const char* where = rst_where<kReport, "create()">;
  if (!source) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.data_form == RstDataForm::rle_n && h.bits_per_sample != 8 && h.bits_per_sample != 16 &&
      h.bits_per_sample != 32) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  // The line clip's refusals come first and touch nothing; once they are
  // ruled out it cannot refuse the column clip built below.
  if (height == 0 || y < 0 || y >= h.height ||
      (h.data_form != RstDataForm::raw && h.data_form != RstDataForm::rle && h.data_form != RstDataForm::rle_n)) {
    return RstClipHeight::create(source, y, height);
  }
  RstRead* columns = nullptr;
  // RstClipWidth passes run lines on to RstClipWidthRLE, so only valued runs are told apart by
  // depth here.
  if (h.data_form != RstDataForm::rle_n) columns = RstClipWidth::create(source, x, width);
  else if (h.bits_per_sample == 8) columns = RstClipWidthRLEN<uint8_t>::create(source, x, width);
  else if (h.bits_per_sample == 16) columns = RstClipWidthRLEN<uint16_t>::create(source, x, width);
  else columns = RstClipWidthRLEN<uint32_t>::create(source, x, width);
  if (!columns) return nullptr;
  return RstClipHeight::create(columns, y, height);
}
