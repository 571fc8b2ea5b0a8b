// Bilevel pages of the benchmarks beside Leptonica: packed rows (1 set), the
// same pixels as a Leptonica PIX and our run lines; and a source that hands
// the run lines of such a page out one a read.
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/codecs/rst_encode_rle.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_read.h"
#include "raster/core/read/rst_read_raw_from_byte_array.h"

struct BilevelPage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rows;  // packed, 1 = set
  PIX* pix = nullptr;
  std::vector<std::vector<uint8_t>> runs;
};

inline RstHeader bilevel_header(int32_t width, int32_t height, int32_t form) {
  RstHeader h;
  h.width = width;
  h.height = height;
  h.bits_per_sample = 1;
  h.samples_per_pixel = 1;
  h.data_form = form;
  h.color_type = RstColorType::s_gray_reverse();
  return h;
}

// Makes the page's PIX and run lines from its rows.
inline void finish(BilevelPage& p) {
  const int32_t stride = (p.width + 7) / 8;
  p.pix = pixCreate(p.width, p.height, 1);
  l_uint32* data = pixGetData(p.pix);
  const int32_t wpl = pixGetWpl(p.pix);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t i = 0; i < stride; ++i)
      SET_DATA_BYTE(data + static_cast<size_t>(y) * static_cast<size_t>(wpl), i,
                    p.rows[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(i)]);
  RstRead* enc = RstEncodeRLE::create(RstReadRawFromByteArray::create(
      p.rows.data(), bilevel_header(p.width, p.height, RstDataForm::raw), stride, false, false));
  std::vector<uint8_t> line(static_cast<size_t>(enc->line_size()));
  for (int n; (n = enc->read(line.data())) > 0;) p.runs.emplace_back(line.begin(), line.begin() + n);
  enc->end();
}

// The run lines of a page (anything with a width, a height and runs),
// delivered one a read.
template <class Page>
class RunLines : public RstRead {
 public:
  explicit RunLines(const Page* page) : page_(page) {}
  void header(RstHeader& h) override { h = bilevel_header(page_->width, page_->height, RstDataForm::rle); }
  int read(uint8_t* line) override {
    if (next_ >= page_->runs.size()) return 0;
    const auto& l = page_->runs[next_++];
    std::memcpy(line, l.data(), l.size());
    return static_cast<int>(l.size());
  }
  void reset() override { next_ = 0; }
  int line_size() override { return ((page_->width + 1) / 2) * 8 + 8; }

 private:
  const Page* page_;
  size_t next_ = 0;
};
