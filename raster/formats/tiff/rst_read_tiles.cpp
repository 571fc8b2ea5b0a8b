// Strip switching, strip windows and raw strips of the TIFF reading chain.
#include "raster/formats/tiff/rst_read_tiles.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/base/rst_lost_rows.h"
#include "raster/core/read/rst_read_raw.h"
#include "raster/core/base/rst_status.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"

uint64_t rst_raw_line_bytes(const RstHeader& h) {
  return (uint64_t(uint32_t(h.width)) * uint32_t(h.samples_per_pixel) * uint32_t(h.bits_per_sample) + 7) / 8;
}

RstReadTiles::RstReadTiles(InputStorage* input, const RstHeader& header, const RstCountedPtr<RstTileSpecArray>& specs)
    : specs_(specs), input_(input), header_(header) {}

RstReadTiles::~RstReadTiles() = default;

int RstReadTiles::read(uint8_t* line) { return link_ ? link_->read(line) : 0; }

const RstTileSpec* RstReadTiles::next_tile_spec() {
  if (!specs_) return nullptr;
  while (specs_used_ < specs_->size()) {
    const RstTileSpec& spec = (*specs_)[specs_used_++];
    if (spec.rows == 0) continue;
    spec_ = spec;
    ++specs_taken_;
    return &spec_;
  }
  return nullptr;
}

RstHeader RstReadTiles::tile_header() const {
  RstHeader h(header_);
  h.width = int32_t(spec_.width);
  h.height = int32_t(spec_.rows);
  return h;
}

RstReadTilesAndAlignX::RstReadTilesAndAlignX(InputStorage* input, const RstHeader& header,
                                             const RstCountedPtr<RstTileSpecArray>& specs, bool reverse_bits)
    : RstReadTiles(input, header, specs), reverse_bits_(reverse_bits) {}

RstReadTilesAndAlignX::~RstReadTilesAndAlignX() {
  // The band node reads from the windows and the reverser: it goes first.
  link_.reset();
  windows_.clear();
}

bool RstReadTilesAndAlignX::initiate() {
  if (!reverse_bits_) return true;
  reverser_.reset(rst_new<BitReverseInput<>>(input_));
  if (!reverser_) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  return true;
}

void RstReadTilesAndAlignX::end_link() {
  link_.reset();
  windows_.clear();
}

int RstReadTilesAndAlignX::read(uint8_t* line) {
  if (rows_left_ == 0) {
    if (failed_) return 0;
    start_band();
    if (link_ && std::exchange(band_had_loss_, false))
      rst_report(RstCode::rows_read_again, rst_where<kReport, "read() - the rows after a damaged strip are read.">);
  }
  const uint64_t lost_before = rst_lost_row_reports();
  int n = band_lost_ ? 0 : RstReadTiles::read(line);
  // A row in which the decoder met damage is not the row as written, and a
  // decoder that lost its place in the code gives nothing sound after it.
  const bool damaged = n > 0 && rst_lost_row_reports() != lost_before;
  if ((n <= 0 || damaged) && rows_left_ > 0 && (link_ || band_lost_) && (damaged || !out_of_memory())) {
    band_lost_ = true;
    n = lost_row(line);
  }
  if (n != 0 && rows_left_ > 0 && --rows_left_ == 0) band_done();
  return n;
}

// A strip that stops for want of memory is not damaged: the page ends there,
// where a damaged strip's rows are told lost and the next strip is read.
bool RstReadTilesAndAlignX::out_of_memory() const {
  return !band_lost_ && RstStatusContext::instance()->last_status == RstCode::no_memory;
}

int RstReadTilesAndAlignX::lost_row(uint8_t* line) {
  rst_report(RstCode::end_of_input, rst_where<kReport, "read() - a row of a damaged strip is lost.">);
  RstHeader h;
  header(h);
  if (h.data_form == RstDataForm::rle) {
    const int32_t end[2] = {-1, -1};
    std::memcpy(line, end, sizeof end);
    return int(sizeof end);
  }
  const int bytes = int(rst_raw_line_bytes(h));
  // Paper: no ink where 0 is white (white-is-zero, CMYK), full where it is black.
  const bool zero_is_paper =
      h.color_type && (h.color_type == RstColorType::default_gray_reverse() ||
                       h.color_type == RstColorType::s_gray_reverse() || h.color_type->is_cmyk());
  std::memset(line, zero_is_paper ? 0x00 : 0xFF, size_t(bytes));
  return bytes;
}

void RstReadTilesAndAlignX::band_done() {
  band_lost_ = false;
  band_had_loss_ = rst_lost_row_reports() != lost_at_band_;
}

int RstReadTilesAndAlignX::skip(int n) {
  int skipped = 0;
  while (skipped < n) {
    if (rows_left_ == 0) {
      if (failed_) break;
      start_band();
      if (link_ && std::exchange(band_had_loss_, false))
        rst_report(RstCode::rows_read_again, rst_where<kReport, "skip() - the rows after a damaged strip are read.">);
    }
    if (!link_ && !band_lost_) break;
    const uint64_t lost_before = rst_lost_row_reports();
    if (band_lost_ || link_->skip(1) == 0) {
      if (rows_left_ == 0 || (!band_lost_ && out_of_memory())) break;
      band_lost_ = true;
      rst_report(RstCode::end_of_input, rst_where<kReport, "skip() - a row of a damaged strip is lost.">);
    } else if (rst_lost_row_reports() != lost_before) {
      band_lost_ = true;
    }
    if (rows_left_ > 0 && --rows_left_ == 0) band_done();
    ++skipped;
  }
  return skipped;
}

void RstReadTilesAndAlignX::reset() {
  rows_left_ = 0;
  band_lost_ = false;
  specs_used_ = 0;
  failed_ = false;
}

RstRead* RstReadTilesAndAlignX::current_link() {
  if (!link_ && !failed_ && !(band_lost_ && rows_left_ > 0)) start_band();
  return link_.get();
}

// Whether the last report refused a strip's bytes (outside the file, not the
// stream its Compression names, bad code or tables), not the page's form,
// options or coding variant, which every strip would be refused for, nor
// memory.
bool RstReadTilesAndAlignX::strip_bytes_refused() {
  switch (RstStatusContext::instance()->last_status) {
    case RstCode::invalid_code:
    case RstCode::io_failure:
    case RstCode::not_this_format:
    case RstCode::bad_tile_strip: return true;
    default: return false;
  }
}

void RstReadTilesAndAlignX::start_band() {
  end_link();
  const uint64_t taken = specs_taken_;
  try {
    link_.attach(next_aligned_link());
  } catch (const RstStatus&) {
    // A strip's refused bytes are that strip's loss (the report is made);
    // any other error ends the page as it did.
    if (!strip_bytes_refused()) throw;
    link_.reset();
  }
  failed_ = !link_;
  if (link_ || specs_taken_ == taken || spec_.rows == 0 || !strip_bytes_refused()) return;
  // A strip whose decoder refuses its bytes loses its rows as a damaged
  // strip does, with the tiles beside it; the strips after it are read.
  lost_at_band_ = rst_lost_row_reports();
  uint64_t width = spec_.width;
  while (width < uint64_t(uint32_t(header_.width)) && spec_.width != 0 && next_tile_spec()) width += spec_.width;
  rows_left_ = spec_.rows;
  band_lost_ = true;
  failed_ = false;
}

RstRead* RstReadTilesAndAlignX::next_aligned_link() {
  const char* where = rst_where<kReport, "next_aligned_link()">;
  rows_left_ = 0;
  band_lost_ = false;
  lost_at_band_ = rst_lost_row_reports();
  // Strips of one band, left to right, until they cover the page width.
  std::vector<RstOwner<RstRead>> nodes;
  uint64_t width = 0;
  uint32_t rows = 0;
  while (width < uint64_t(uint32_t(header_.width)) || nodes.empty()) {
    RstOwner<RstRead> node(next_link());
    if (!node) return nullptr;
    width += spec_.width;
    rows = spec_.rows;
    try {
      nodes.push_back(std::move(node));
    } catch (const std::bad_alloc&) {
      rst_report(RstCode::no_memory, where);
      return nullptr;
    }
    if (spec_.width == 0) break;
  }
  if (nodes.size() == 1) {
    rows_left_ = rows;
    return nodes.front().release();
  }
  // Tiles of one band: joined, and cut to the page width when they overhang.
  RstFormatCreators& creators = rst_format_creators();
  if (!creators.align_x || !creators.clip_width) {
    rst_report(RstCode::unsupported_option, where);
    return nullptr;
  }
  std::vector<RstRead*> inputs;
  try {
    for (auto& n : nodes) inputs.push_back(n.get());
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  RstOwner<RstRead> band(creators.align_x(inputs));
  if (!band) return nullptr;
  for (auto& n : nodes) n.release();  // held by the band now
  if (width > uint64_t(uint32_t(header_.width))) {
    RstRead* clipped = creators.clip_width(band.get(), 0, header_.width);
    if (!clipped) return nullptr;
    band.release();
    band.attach(clipped);
  }
  rows_left_ = rows;
  return band.release();
}

InputStorage* RstReadTilesAndAlignX::strip_window(const char* where) {
  InputStorage* in = input();
  int64_t size = in->size();
  int64_t offset = spec_.offset;
  if (offset >= size || in->seek(int32_t(offset)) != offset) {
    rst_report(RstCode::io_failure, where);
    return nullptr;
  }
  int64_t length = size - offset;
  if (spec_.byte_count != 0) length = std::min<int64_t>(length, spec_.byte_count);
  // The strips of a band are read side by side, line by line: each window
  // keeps its own position in the shared input.
  int32_t end = int32_t(std::min<int64_t>(offset + length, INT32_MAX));
  std::unique_ptr<SharedParentWindow> window(
      rst_new<SharedParentWindow>(MoveInMoveOutInputStorage<>(in, 0), int32_t(offset), end));
  if (!window) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  try {
    windows_.push_back(std::move(window));
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  return windows_.back().get();
}

RstReadRawTiles* RstReadRawTiles::create(InputStorage* input, const RstHeader& header,
                                         const RstCountedPtr<RstTileSpecArray>& specs, bool reverse_bits) {
  if (!input || !specs || specs->size() == 0 || header.data_form != RstDataForm::raw) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstOwner<RstReadRawTiles> owner(rst_new<RstReadRawTiles>(input, header, specs, reverse_bits));
  return rst_create_end(owner);
}

RstRead* RstReadRawTiles::next_link() {
  if (!next_tile_spec()) return nullptr;
  RstHeader h = tile_header();
  InputStorage* window = strip_window(rst_where<kReport, "next_link()">);
  if (!window) return nullptr;
  return RstReadRaw::create(window, h, int32_t(rst_raw_line_bytes(h)), false, false);
}
