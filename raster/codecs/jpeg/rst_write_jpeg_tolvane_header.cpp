// The header record of the JPEG encoder stage.
#include "raster/codecs/jpeg/rst_write_jpeg_tolvane_header.h"

#include "raster/codecs/jpeg/rst_jpeg_core_tables.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_status_context.h"

// Turns an image header and a writer option into the parameter record that the encoder stage is
// started with. The constructor does all the work through init(), which unpacks the sampling code
// into divisors, allocates and fills the record, and then loads the base quantisation tables.
// Those tables are shared by the whole process and are not part of the record. Failures are
// reported, not returned, so callers have to test record() for null.
RstWriteJPEGTolvaneHeader::RstWriteJPEGTolvaneHeader(const RstHeader& header, const RstWriteJPEGOption& option)
    : RstWriteTolvaneHeaderBase(header), option_(option) {
  init();
}

bool RstWriteJPEGTolvaneHeader::divisors(uint32_t sampling, uint8_t (&out)[6]) {
  if (!RstJPEGSampling::find(sampling)) return false;
  // Nibbles from the top: 1, the horizontal divisors of components 1 and 2,
  // 0, 1, their vertical divisors, 0.
  out[0] = uint8_t(sampling >> 28 & 0xF);
  out[1] = uint8_t(sampling >> 24 & 0xF);
  out[2] = uint8_t(sampling >> 20 & 0xF);
  out[3] = uint8_t(sampling >> 12 & 0xF);
  out[4] = uint8_t(sampling >> 8 & 0xF);
  out[5] = uint8_t(sampling >> 4 & 0xF);
  return true;
}

void RstWriteJPEGTolvaneHeader::load_base_tables(const RstJPEGOption& option) {
  int32_t values[2][64];
  int32_t found = 0;
  if (option.tables) {
    const RstJPEGQTableArray& q = option.tables->quantization;
    for (int32_t i = 0; i < q.slot_count() && found < 2; ++i) {
      // Empty or invalid slots do not use up a place: with good tables only in slots 1 and 3, slot
      // 1 becomes luminance and slot 3 chrominance.
      if (!q[i] || !q[i]->ok()) continue;
      for (int32_t k = 0; k < 64; ++k) values[found][k] = int32_t(q[i]->values()[k]);
      ++found;
    }
  }
  if (found == 0) rst_jpeg_default_base_qtables();
  else rst_jpeg_set_base_qtables(values[0], found > 1 ? values[1] : nullptr);
}

void RstWriteJPEGTolvaneHeader::init() {
  const char* where = rst_where<kReport, "init()">;
  uint8_t d[6];
  if (!divisors(option_.sampling, d)) {
    rst_report(RstCode::bad_argument, where);
    return;
  }
  auto* p = rst_new<JpegEncoderParams>();
  if (!p) {
    rst_report(RstCode::no_memory, where);
    return;
  }
  params_.reset(p);
  if (!params_.has_count()) {
    rst_report(RstCode::no_memory, where);
    return;
  }
  p->image = tolvane_.image_info();
  p->image.colormap = nullptr;
  p->x_resolution = option_.x_resolution;
  p->y_resolution = option_.y_resolution;
  p->quality = -option_.quality;
  for (int32_t i = 0; i < 6; ++i) p->divisors[i] = d[i];
  // Done last, so the early returns above leave the shared base tables as they were.
  load_base_tables(option_);
}
