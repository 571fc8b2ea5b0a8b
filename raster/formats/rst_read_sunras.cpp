// The Sun raster reader: header checks, colour map, raw and byte-encoded rows.
#include "raster/formats/rst_read_sunras.h"

#include <cstring>

#include "raster/codecs/rst_byte_decode.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/read/rst_is_valid_storage.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/tiff/rst_drop_extra_samples.h"
#include "raster/formats/base/rst_format_creators.h"

namespace {

// Bytes of one row without the pad that rounds stored rows to an even length. The product is taken
// in 64 bits because width times depth can exceed 32: width 10 at depth 1 gives (10 + 7) / 8 = 2.
int64_t row_bytes(const RstSunrasHeader& h) { return (int64_t{h.width} * h.depth + 7) / 8; }

}  // namespace

RstSunrasHeader::RstSunrasHeader(InputStorage* storage) {
  uint8_t b[kHeaderBytes] = {};
  int32_t got = storage->read(b, kHeaderBytes);
  uint32_t w[8] = {};
  // The header words are big-endian. The buffer starts zeroed, so words a short read did not reach
  // come out as 0.
  for (int i = 0; i < 8; ++i) w[i] = uint32_t(b[4 * i]) << 24 | b[4 * i + 1] << 16 | b[4 * i + 2] << 8 | b[4 * i + 3];
  // Only a missing magic means another format; a file cut after its magic goes on and gets a
  // status of its own below.
  if (got < 4 || w[0] != kMagic) {
    status = RstCode::not_this_format;
    return;
  }
  width = int32_t(w[1]);
  height = int32_t(w[2]);
  depth = int32_t(w[3]);
  data_length = int32_t(w[4]);
  map_type = int32_t(w[6]);
  uint32_t map = w[7];
  if (got < kHeaderBytes) {  // NOLINT(bugprone-branch-clone): the checks are in order of precedence
    status = RstCode::bad_tile_strip;
  } else if (width <= 0) {
    status = -201;
  } else if (height <= 0) {
    status = -202;
  } else if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
    // A map of length 0 is accepted whatever its type and depth. Any other needs type 1, depth 8,
    // three equal runs and a length within the buffer initiate() reads it into.
    status = RstCode::tiff_header_convert;
  } else if (map != 0 && (map_type != 1 || depth != 8 || map % 3 != 0 || map > uint32_t(kMaxMapBytes))) {
    status = RstCode::bad_tile_strip;
  } else if (w[5] > 3) {
    status = RstCode::unsupported_variant;
  }
  // An oversized length becomes 0, which keeps the cast in range; that header has already failed
  // above.
  map_length = int32_t(map > uint32_t(kMaxMapBytes) ? 0 : map);
  if (status != RstCode::good) return;
  raster_type = int32_t(w[5]);
  int64_t row = row_bytes(*this);
  if (row > INT32_MAX) {
    status = RstCode::bad_tile_strip;
    return;
  }
  if (raster_type == 0) {
    // Type 0 gets its length computed here, replacing the header's word. Rows count with their
    // pad: width 3, depth 8, height 5 gives (3 + 1) / 2 * 2 * 5 = 20. Row and height each fit 31
    // bits, so the product cannot overflow 64.
    int64_t length = (row + 1) / 2 * 2 * height;
    if (length > INT32_MAX) {
      status = RstCode::bad_tile_strip;
      return;
    }
    data_length = int32_t(length);
  } else if (w[4] > uint32_t(INT32_MAX)) {
    data_length = INT32_MAX;
  }
}

RstRead* RstReadSunras::create(InputStorage* storage, RstSunrasHeader* header) {
  const char* where = rst_where<kReport, "create()">;
  if (!rst_is_valid_storage(storage)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // Without a header the function calls itself again with one of its own. The storage must then
  // stand just past the header, as reading it leaves it, because initiate() reads on from there.
  if (!header) return with_header(storage, header, where, [&](RstSunrasHeader* own) { return create(storage, own); });
  if (header->raster_type < 0 || header->raster_type > 3 || header->status != RstCode::good) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  if (!rst_size_allowed(header->width, header->height, where)) return nullptr;
  RstRead* (*reverse)(RstRead*) = rst_format_creators().reverse_channel;
  // The test looks at type and depth alone, so single-channel images of types 0 to 2 need the
  // reversing node too.
  if ((header->raster_type != 3 || header->depth == 32) && !reverse) {
    rst_report(RstCode::unsupported_option, where);
    return nullptr;
  }
  RstOwner<RstRead> node;
  if (header->raster_type == 2) {
    node.attach(RstReadSunrasEncode::create(storage, header));
    if (!node) return nullptr;
    RstRead* decoded = RstByteDecode::create(node.get());
    if (!decoded) return nullptr;
    // The decoder now stands on this node, so the owner lets go of it before taking the decoder.
    // Had the decoder failed, the owner would still hold the node.
    node.release();
    node.attach(decoded);
  } else {
    node.attach(RstReadSunrasRaw::create(storage, header));
    if (!node) return nullptr;
  }
  // Pixels are stored blue first, but red first in type 3; depth 32 puts a
  // pad byte before the three colours in every type. Reversing brings the
  // pad byte last, where it is dropped.
  auto then = [&node](RstRead* next) {
    if (!next) return false;
    if (next != node.get()) node.release();
    node.attach(next);
    return true;
  };
  bool padded = header->depth == 32;
  // Depth 32, type 1: pad B G R reverses to R G B pad, and dropping the fourth sample leaves R G
  // B. Type 3: pad R G B becomes B G R pad, then B G R, and needs the second reversal below.
  if ((header->raster_type != 3 || padded) && !then(reverse(node.get()))) return nullptr;
  if (padded) {
    if (!then(RstDropExtraSamples::create(node.get(), 3))) return nullptr;
    if (header->raster_type == 3 && !then(reverse(node.get()))) return nullptr;
  }
  return node.release();
}

RstReadSunras::RstReadSunras(InputStorage* storage, const RstSunrasHeader& header) : storage_(storage), file_(header) {}

RstReadSunras::~RstReadSunras() { delete window_; }

void RstReadSunras::header(RstHeader& h) {
  h.width = file_.width;
  h.height = file_.height;
  h.sample_kind = RstSampleKind::unsigned_int;
  h.data_form = file_.raster_type == 2 ? RstDataForm::byte_encode : RstDataForm::raw;
  // Filled by initiate(), so a header asked for earlier carries no map.
  h.colormap = colormap_;
  switch (file_.depth) {
    case 1:
      h.bits_per_sample = 1;
      h.samples_per_pixel = 1;
      h.color_type = RstColorType::default_gray_reverse();
      break;
    case 8:
      h.bits_per_sample = 8;
      h.samples_per_pixel = 1;
      h.color_type = file_.map_length != 0 ? RstColorType::default_rgb() : RstColorType::default_gray();
      break;
    default:
      h.bits_per_sample = 8;
      // Depth 32 counts 4 samples here, the pad included; create() drops it in a later node.
      h.samples_per_pixel = file_.depth / 8;
      h.color_type = RstColorType::default_rgb();
      break;
  }
}

bool RstReadSunras::initiate() {
  const char* where = rst_where<kReport, "initiate()">;
  if (file_.map_length != 0) {
    int32_t entries = file_.map_length / 3;
    uint8_t runs[RstSunrasHeader::kMaxMapBytes] = {};
    if (storage_->read(runs, file_.map_length) != file_.map_length) {
      rst_report(RstCode::io_failure, where);
      return false;
    }
    // Every index reaches an entry: the map is 256 entries, zero beyond the
    // file's.
    RstColormap* map = rst_new<RstColormap>(8, 3, 256);
    if (!map || map->size() < 3 * 256) {
      delete map;
      rst_report(RstCode::no_memory, where);
      return false;
    }
    colormap_ = RstCountedPtr<RstColormap>(map);
    if (!colormap_) {  // deleted with its count
      rst_report(RstCode::no_memory, where);
      return false;
    }
    uint8_t* rgb = map->data();
    // The file holds all reds, then all greens, then all blues; the map wants triples. With 256
    // entries, entry 5 takes bytes 5, 261 and 517 into 15, 16 and 17.
    for (int32_t i = 0; i < entries; ++i)
      for (int c = 0; c < 3; ++c) rgb[3 * i + c] = runs[c * entries + i];
  }
  // The window opens where the storage stands, so the map must have been read first.
  window_ = rst_new<NestedInputStorage>(storage_, file_.data_length);
  if (!window_) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  return true;
}

int RstReadSunras::skip(int n) {
  if (n <= 0) return 0;
  int64_t step = line_size();
  if (step % 2 != 0 && file_.raster_type != 2) ++step;
  int64_t want = step * n;
  // Clamped to whole lines, so the window never stops inside a row: a step of 4 gives 2147483644.
  if (want > INT32_MAX) want = INT32_MAX / step * step;
  int32_t went = window_->skip(int32_t(want));
  if (went < want && window_->tell() != window_->size()) {
    rst_report(RstCode::io_failure, rst_where<kReport, "skip()">);
    return 0;
  }
  // A line cut by the window's end counts as skipped: 10 bytes at a step of 4 give 3.
  return int32_t((went + step - 1) / step);
}

void RstReadSunras::reset() {
  if (!window_->rewind()) rst_report(RstCode::io_failure, rst_where<kReport, "reset()">);
}

namespace {

template <class Node>
RstRead* make(InputStorage* storage, RstSunrasHeader* header, bool encoded, const char* where) {
  if (!rst_is_valid_storage(storage) || !header || header->status != RstCode::good ||
      (encoded ? header->raster_type != 2
               : header->raster_type != 0 && header->raster_type != 1 && header->raster_type != 3)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstOwner<Node> owner(rst_new<Node>(storage, *header));
  return rst_create_end(owner);
}

}  // namespace

RstRead* RstReadSunrasRaw::create(InputStorage* storage, RstSunrasHeader* header) {
  return make<RstReadSunrasRaw>(storage, header, false, rst_where<kReport, "create()">);
}

RstRead* RstReadSunrasEncode::create(InputStorage* storage, RstSunrasHeader* header) {
  return make<RstReadSunrasEncode>(storage, header, true, rst_where<kReport, "create()">);
}

// The narrowing is safe because a good header has no row above INT32_MAX, and make() refuses
// others.
RstReadSunrasRaw::RstReadSunrasRaw(InputStorage* storage, const RstSunrasHeader& header)
    : RstReadSunras(storage, header), row_size_(int32_t(row_bytes(header))), rows_left_(header.height) {}

int RstReadSunrasRaw::read(uint8_t* line) {
  if (rows_left_ <= 0) return 0;
  // Counted before reading, so cut data still yields the announced number of rows.
  --rows_left_;
  int32_t got = window_->read(line, row_size_);
  if (got < 0) got = 0;
  // An odd row is followed by one pad byte, which is not part of the line.
  if (got % 2 != 0) window_->skip(1);
  if (got == row_size_) return row_size_;
  // The data (or the file) ended inside the row: the rest is zero, as the
  // core's raw reader delivers a cut line.
  std::memset(line + got, 0, size_t(row_size_ - got));
  rst_report(RstCode::end_of_input, rst_where<kReport, "read()">);
  return row_size_;
}

void RstReadSunrasRaw::reset() {
  RstReadSunras::reset();
  rows_left_ = file_.height;
}

int RstReadSunrasEncode::read(uint8_t* line) {
  // Delivers a chunk of encoded bytes, not a row, so the line must hold 1024. Fewer are accepted
  // only at the window's end.
  int32_t got = window_->read(line, 1024);
  if (got < 0) got = 0;
  if (got == 1024 || window_->tell() == window_->size()) return got;
  rst_report(RstCode::io_failure, rst_where<kReport, "read()">);
  return 0;
}
