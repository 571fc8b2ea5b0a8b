// The BMP and DIB reader: header parsing, checks and the reader chains.
#include "raster/formats/rst_read_bmp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/codecs/rst_decode_win_rle.h"
#include "raster/codecs/rst_read_code.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_create.h"
#include "raster/core/read/rst_is_valid_storage.h"
#include "raster/core/rst_owner.h"
#include "raster/core/read/rst_read_raw.h"
#include "raster/core/rst_reinterpret.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/formats/base/rst_probe_checks.h"
#include "raster/formats/rst_unpack_pixel_16_to_24.h"

namespace {

// The largest run-length image turned over in memory (64 MiB).

// Little-endian fields; false when the storage ends first.
bool read_le(InputStorage* storage, uint32_t& value, int32_t n) {
  // The buffer holds four bytes, so n may be at most 4. On a short read value keeps what it had,
  // because it is cleared after the test. The loop runs from the last byte down: bytes 36 04 00 00
  // give 0x436, or 1078.
  uint8_t b[4] = {};
  if (storage->read(b, n) != n) return false;
  value = 0;
  for (int32_t i = n - 1; i >= 0; --i) value = value << 8 | b[i];
  return true;
}

int32_t table_size(uint16_t bit_count) {
  // Zero stands both for direct-colour depths, which have no table, and for depths that are not
  // read. The caller has to tell these two apart by testing the bit count itself.
  switch (bit_count) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// The next node of the chain from a registered creator: -50 with `where`
// when none is registered; the source ended when the step fails.
RstRead* chain(RstOwner<RstRead>& node, RstRead* (*make)(RstRead*), const char* where) {
  // On either failure the node stays with its owner, so a caller that returns null ends the source
  // through the owner's destructor.
  if (!make) {
    rst_report(RstCode::unsupported_option, where);
    return nullptr;
  }
  RstRead* next = make(node.get());
  if (!next) return nullptr;
  // A creator may hand back the node it was given. Ownership is given up just when a new node now
  // holds the old one; otherwise the source would be ended twice.
  if (next != node.get()) node.release();
  node.attach(next);
  return next;
}

// Bottom-up run-length rows delivered top row first. Past the rows the codes
// reach (their end of bitmap, or where they end early) every row is zero, so
// only the rows up to there are decoded and kept: a few code bytes claiming
// millions of rows cost the rows read, not the rows claimed. When the codes
// ended early, each row past them is reported as the decoder would.
class FlippedRunRows final : public RstProcess {
 public:
  // The decoder goes to the base class as the source and is also kept under its own type, because
  // rest_blank() and code_lost() are asked of it during decoding. The where text is held by
  // pointer and must outlive this object.
  FlippedRunRows(RstDecodeWinRLE* decoder, const char* where) : RstProcess(decoder), decoder_(decoder), where_(where) {}
  ~FlippedRunRows() override { rst_free(rows_); }

  // Decodes the rows once, in stored order, before the first read(). A failure here leaves rows_
  // to the destructor.
  bool initiate() override {
    RstHeader h(source());
    height_ = h.height > 0 ? h.height : 0;
    line_bytes_ = source()->line_size();
    if (line_bytes_ <= 0) return false;
    size_t capacity = 0;
    // The decoder is asked before each row whether anything but blank rows is left, so a bitmap
    // ending after three rows stops the loop at kept_ = 3 whatever height is declared.
    while (kept_ < size_t(height_) && !decoder_->rest_blank()) {
      if (kept_ == capacity) {
        // Room doubles from 64 rows and is capped at the height: a 200-row image grows through 64,
        // 128 and 200. Memory thus follows the rows decoded.
        capacity = capacity ? capacity * 2 : 64;
        if (capacity > size_t(height_)) capacity = size_t(height_);
        auto* bigger = static_cast<uint8_t*>(rst_malloc(capacity * size_t(line_bytes_)));
        if (!bigger) {
          rst_report(RstCode::no_memory, rst_where<RstReadDIB::kReport, "create()">);
          return false;
        }
        // The old rows are copied before their block is freed. On the first pass rows_ is null and
        // kept_ is 0, so the copy is skipped.
        if (kept_) std::memcpy(bigger, rows_, kept_ * size_t(line_bytes_));
        rst_free(rows_);
        rows_ = bigger;
      }
      // A row that comes back short is not counted, so read() later delivers it as zeros instead
      // of partly filled memory.
      if (source()->read(rows_ + kept_ * size_t(line_bytes_)) != line_bytes_) break;
      ++kept_;
    }
    // Taken after the loop, when the decoder has met the end of its codes or the last row needed;
    // read() uses it to decide whether blank rows are reported.
    lost_ = decoder_->code_lost();
    return true;
  }

  int read(uint8_t* line) override {
    if (next_ >= height_) return 0;
    size_t row = size_t(height_ - 1 - next_);
    ++next_;
    if (row < kept_) {
      std::memcpy(line, rows_ + row * size_t(line_bytes_), size_t(line_bytes_));
    } else {
      std::memset(line, 0, size_t(line_bytes_));
      if (lost_) rst_report(RstCode::recoverable_decode, where_);
    }
    return line_bytes_;
  }

  int skip(int n) override {
    if (n <= 0 || next_ >= height_) return 0;
    // Compared with the rows left rather than by adding to next_, which could overflow for a large
    // n. Skipped rows give no report, even when the codes ended early.
    if (n > height_ - next_) n = height_ - next_;
    next_ += n;
    return n;
  }

  // The decoder need not be rewound, since the rows it gave are still in memory.
  void reset() override { next_ = 0; }
  int line_size() override { return line_bytes_; }

 private:
  RstDecodeWinRLE* decoder_;
  const char* where_;
  int32_t height_ = 0;
  int32_t line_bytes_ = 0;
  uint8_t* rows_ = nullptr;  // the rows the codes reach, bottom row first
  size_t kept_ = 0;
  bool lost_ = false;
  int32_t next_ = 0;
};

}  // namespace

// Refills the member header from the parsed fields on each call and returns its address, so the
// result lives no longer than this object and a caller wanting changes must copy it.
RstHeader* RstBMPHeader::rst_header() {
  header_.width = width;
  // Negating cannot overflow for a header that parsed well, because read_dib() refuses INT32_MIN.
  header_.height = height < 0 ? -height : height;
  header_.sample_kind = RstSampleKind::unsigned_int;
  // A 16-bit pixel is described as three samples of 5 bits and a 24-bit one as three of 8. Lower
  // depths are one sample, an index into the colormap.
  header_.bits_per_sample = bit_count == 16 ? 5 : bit_count == 24 ? 8 : bit_count;
  header_.samples_per_pixel = bit_count >= 16 ? 3 : 1;
  header_.color_type = RstColorType::default_rgb();
  header_.data_form = compression == kRLE8 || compression == kRLE4 ? RstDataForm::windows_rle : RstDataForm::raw;
  header_.colormap = colormap;
  return &header_;
}

void RstBMPHeader::read_dib(InputStorage* storage, int32_t start, bool has_file_header) {
  int32_t info_start = storage->tell();
  // Records the code and the bytes consumed so far, without reporting; the report is left to
  // probe(), which knows the where text.
  auto fail = [&](int32_t code) {
    status = code;
    parsed = storage->tell() - start;
  };
  uint32_t v = 0;
  if (!read_le(storage, header_size, 4)) return fail(RstCode::bad_tile_strip);
  if (header_size < 16) {
    // The OS/2 core header: 16-bit sizes.
    if (header_size != 12) return fail(RstCode::bad_tile_strip);
    core_header = true;
    uint32_t w = 0, h = 0, p = 0, b = 0;
    if (!read_le(storage, w, 2) || !read_le(storage, h, 2) || !read_le(storage, p, 2) || !read_le(storage, b, 2))
      return fail(RstCode::bad_tile_strip);
    width = int32_t(w);
    // The 16-bit height is read as signed, so 0xFFFF becomes -1, a top-down image, while the width
    // stays unsigned.
    height = int16_t(h);
    planes = uint16_t(p);
    bit_count = uint16_t(b);
  } else {
    uint32_t w = 0, h = 0, p = 0, b = 0;
    if (header_size % 4 != 0 || !read_le(storage, w, 4) || !read_le(storage, h, 4) || !read_le(storage, p, 2) ||
        !read_le(storage, b, 2))
      return fail(RstCode::bad_tile_strip);
    width = int32_t(w);
    height = int32_t(h);
    planes = uint16_t(p);
    bit_count = uint16_t(b);
    // Sixteen bytes are read by now, the size field included. The loop takes up to six more 4-byte
    // fields as far as the declared size goes: 40 leaves 24 and fills all six, while 20 leaves 4
    // and fills just the compression. Fields not reached keep their zero defaults. The size being
    // a multiple of 4 lets rest come down to exactly 0.
    uint32_t rest = header_size - 16;
    // The two resolutions are signed members, so they are read through v and copied after their
    // turn in the loop.
    uint32_t* fields[] = {&compression, &image_size, &v, &v, &colors_used, &colors_important};
    for (int i = 0; i < 6 && rest != 0; ++i, rest -= 4) {
      if (!read_le(storage, *fields[i], 4)) return fail(RstCode::bad_tile_strip);
      if (i == 2) x_pels_per_meter = int32_t(v);
      if (i == 3) y_pels_per_meter = int32_t(v);
    }
    if (rest != 0) {
      // Later header versions: the extra fields are skipped.
      if (rest > uint32_t(INT32_MAX) || storage->move(int32_t(rest)) != int32_t(rest)) return fail(RstCode::io_failure);
    }
  }
  if (width <= 0 || height == 0 || height == INT32_MIN) return fail(RstCode::bad_tile_strip);
  if (planes != 1) return fail(RstCode::unsupported_variant);
  int32_t entries = table_size(bit_count);
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24) {
    std::snprintf(refusal, sizeof refusal, "%u bits per pixel", unsigned(bit_count));
    return fail(RstCode::tiff_header_convert);
  }
  // With colors_used at 0 no colour table is read for 16 and 24 bits. For indexed depths a zero
  // means the full table, so 8 bits gives 256 entries.
  if (bit_count > 8) {
    colors_used = 0;
  } else if (colors_used == 0) {
    colors_used = uint32_t(entries);
  } else if (colors_used > uint32_t(entries)) {
    // More entries than the indices can reach.
    return fail(RstCode::bad_tile_strip);
  }
  if (compression == kRLE8 || compression == kRLE4) {
    // Run-length rows are accepted bottom-up only, which lets create() treat the decoder's row
    // order as bottom row first.
    if (height < 0) return fail(RstCode::bad_tile_strip);
  } else if (compression != kRGB) {
    const char* name = compression == 3   ? " (bit fields)"
                       : compression == 4 ? " (JPEG)"
                       : compression == 5 ? " (PNG)"
                                          : "";
    std::snprintf(refusal, sizeof refusal, "compression %u%s", unsigned(compression), name);
    return fail(RstCode::unsupported_variant);
  }
  // read_colormap() has set the status itself, so it is not overwritten here.
  if (colors_used > 0 && !read_colormap(storage)) return;
  int32_t here = storage->tell();
  // The offset is zero for a bare DIB, which has no file header; the pixels then follow the table
  // directly.
  if (data_offset == 0) {
    data_position = here;
  } else {
    // The colour table may not run into the pixel data.
    int64_t position = int64_t{start} + data_offset;
    if (position < here || position > INT32_MAX) return fail(RstCode::bad_tile_strip);
    data_position = int32_t(position);
  }
  (void)info_start;
  (void)has_file_header;
  parsed = here - start;
}

bool RstBMPHeader::read_colormap(InputStorage* storage) {
  int32_t entries = table_size(bit_count);
  // Sized for every index the bit depth can form, not for colors_used, so that a pixel value
  // beyond the entries read still falls inside the map.
  RstColormap* map = rst_new<RstColormap>(8, 3, entries);
  if (!map || map->size() < entries * 3) {
    delete map;
    status = RstCode::no_memory;
    rst_report(RstCode::no_memory, rst_where<RstReadBMPHeader::kReport, "read_colormap()">);
    return false;
  }
  colormap = RstCountedPtr<RstColormap>(map);
  if (!colormap) {  // deleted with its count
    status = RstCode::no_memory;
    rst_report(RstCode::no_memory, rst_where<RstReadBMPHeader::kReport, "read_colormap()">);
    return false;
  }
  // Core header entries have three bytes and later ones four. Both begin blue, green, red, so the
  // copy swaps the order and drops the fourth byte.
  int32_t step = core_header ? 3 : 4;
  uint8_t* rgb = map->data();
  for (uint32_t i = 0; i < colors_used; ++i) {
    uint8_t entry[4] = {};
    if (storage->read(entry, step) != step) {
      status = RstCode::bad_tile_strip;
      return false;
    }
    rgb[3 * i] = entry[2];
    rgb[3 * i + 1] = entry[1];
    rgb[3 * i + 2] = entry[0];
  }
  table_entries = colors_used;
  return true;
}

RstReadDIBHeader::RstReadDIBHeader(InputStorage* storage) {
  int32_t start = storage->tell();
  read_dib(storage, start, false);
}

RstReadBMPHeader::RstReadBMPHeader(InputStorage* storage) {
  int32_t start = storage->tell();
  uint8_t m[2] = {};
  // The two bytes are joined high byte first, so 0x424D is the text "BM". A file too short for
  // them is also treated as another format, which is not reported.
  if (storage->read(m, 2) != 2 || (magic = uint16_t(m[0] << 8 | m[1])) != 0x424D) {
    status = RstCode::not_this_format;
    parsed = storage->tell() - start;
    return;
  }
  // Once the magic has matched the file counts as a BMP, so a truncated file header is an error
  // that gets reported.
  if (!read_le(storage, file_size, 4) || !read_le(storage, reserved, 4) || !read_le(storage, data_offset, 4)) {
    status = RstCode::bad_tile_strip;
    parsed = storage->tell() - start;
    return;
  }
  read_dib(storage, start, true);
}

namespace {

template <class H>
RstBMPHeader* probe(InputStorage* storage, const char* where, bool need_bytes) {
  H* header = rst_new<H>(storage);
  if (!header) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  if (need_bytes && header->parsed <= 0 && header->status >= RstCode::good) {
    rst_release(header);
    return nullptr;
  }
  if (header->status <= 0 && header->refusal[0] != 0) {
    // The refusal names what is not read.
    char text[128];
    // With a 32-bit file the text becomes "RstReadBMP - 32 bits per pixel is not read".
    std::snprintf(text, sizeof text, "%s - %s is not read", where, header->refusal);
    return rst_probe_result<RstBMPHeader>(header, header->status, text);
  }
  return rst_probe_result<RstBMPHeader>(header, header->status, where);
}

}  // namespace

RstBMPHeader* RstReadDIB::front_read(InputStorage* storage) {
  return probe<RstReadDIBHeader>(storage, kFrontWhere, true);
}

RstBMPHeader* RstReadBMP::front_read(InputStorage* storage) {
  return probe<RstReadBMPHeader>(storage, kFrontWhere, false);
}

RstRead* RstReadBMP::create(InputStorage* storage, RstBMPHeader* header, int32_t top_down) {
  const char* where = rst_where<kReport, "create()">;
  if (header) return RstReadDIB::create(storage, header, top_down);
  if (!rst_is_valid_storage(storage)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // The header has to be parsed here, since RstReadDIB::create() given null would look for an info
  // header where the file header stands.
  return with_header(storage, header, where,
                     [&](RstBMPHeader* own) { return RstReadDIB::create(storage, own, top_down); });
}

RstRead* RstReadDIB::create(InputStorage* storage, RstBMPHeader* header, int32_t top_down) {
  const char* where = rst_where<kReport, "create()">;
  if (!rst_is_valid_storage(storage)) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  if (!header)
    return with_header(storage, header, where, [&](RstBMPHeader* own) { return create(storage, own, top_down); });
  // A header whose parse failed is refused even if the caller kept it, as its sizes and data
  // position may be unset. Warnings, which lie above good, pass.
  if (header->status < RstCode::good) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  if (!rst_size_allowed(header->width, std::abs(int64_t{header->height}), where)) return nullptr;
  const RstFormatCreators& creators = rst_format_creators();
  // A negative height means the rows are already stored top first, so there is nothing to turn
  // over.
  bool flip = top_down != 0 && header->height > 0;
  RstOwner<RstRead> node;
  if (header->compression == RstBMPHeader::kRLE8 || header->compression == RstBMPHeader::kRLE4) {
    bool four = header->compression == RstBMPHeader::kRLE4;
    // Every creator is known before anything is made.
    if (four && !creators.convert_bits_4_to_8) {
      rst_report(RstCode::unsupported_option, where);
      return nullptr;
    }
    // Turning the rows over holds the rows the codes reach, at most the
    // whole image; a few code bytes can declare any height, so it is bounded.
    int64_t row = four ? (int64_t{header->width} + 1) / 2 : header->width;
    if (flip && row * header->height > rst_context().max_mirrored) {
      rst_report(RstCode::bad_tile_strip, where);
      return nullptr;
    }
    node.attach(RstReadDIBRLE::create(storage, header));
    if (!node) return nullptr;
    RstRead* decoder = four ? RstDecodeWinRLE4::create(node.get()) : RstDecodeWinRLE8::create(node.get());
    if (!decoder) return nullptr;
    // From here the decoder holds the code reader, so the owner lets go of it before taking the
    // decoder.
    node.release();
    node.attach(decoder);
    if (flip) {
      RstCreateGuard guard(decoder);
      RstRead* flipped = rst_create_end(rst_new<FlippedRunRows>(static_cast<RstDecodeWinRLE*>(decoder),
                                                                four ? rst_where<RstDecodeWinRLE4::kReport, "read()">
                                                                     : rst_where<RstDecodeWinRLE8::kReport, "read()">),
                                        guard);
      if (!flipped) return nullptr;
      node.release();
      node.attach(flipped);
    }
    // Widening to 8 bits comes after the turning over, so the kept rows take half the memory.
    if (four && !chain(node, creators.convert_bits_4_to_8, where)) return nullptr;
    return node.release();
  }
  // The creators are looked up before the raw reader is made, so a missing one is reported before
  // the storage is moved.
  RstRead* (*next)(RstRead*) = nullptr;
  bool relabel = false;
  RstColorType* gray = nullptr;
  switch (header->bit_count) {
    case 1: {
      // Relabelled as gray only when the two entries are black and white.
      const uint8_t* rgb = header->colormap ? header->colormap->data() : nullptr;
      // Tests that all three bytes of entry i equal v. A table of black then white becomes gray
      // and white then black reversed gray; any other pair keeps its colormap and is expanded to
      // 8-bit samples.
      auto is = [&](int i, uint8_t v) { return rgb && rgb[3 * i] == v && rgb[3 * i + 1] == v && rgb[3 * i + 2] == v; };
      if (is(0, 0) && is(1, 255)) {
        relabel = true;
        gray = RstColorType::default_gray();
      } else if (is(0, 255) && is(1, 0)) {
        relabel = true;
        gray = RstColorType::default_gray_reverse();
      } else if (!creators.convert_bits_1_to_8) {
        rst_report(RstCode::unsupported_option, where);
        return nullptr;
      }
      break;
    }
    case 4:
      next = creators.convert_bits_4_to_8;
      if (!next) {
        rst_report(RstCode::unsupported_option, where);
        return nullptr;
      }
      break;
    case 24:
      next = creators.reverse_channel;
      if (!next) {
        rst_report(RstCode::unsupported_option, where);
        return nullptr;
      }
      break;
    default: break;
  }
  node.attach(RstReadDIBRaw::create(storage, header, top_down));
  if (!node) return nullptr;
  if (header->bit_count == 1) {
    if (relabel) {
      RstHeader copy = *header->rst_header();
      copy.color_type = gray;
      // The colormap is dropped because the gray colour type now says what 0 and 1 mean.
      copy.colormap = RstCountedPtr<RstColormap>();
      RstRead* again = RstReinterpret::create(node.get(), copy);
      if (!again) return nullptr;
      node.release();
      node.attach(again);
    } else {
      RstRead* indices = creators.convert_bits_1_to_8(node.get(), 0, 1);
      if (!indices) return nullptr;
      node.release();
      node.attach(indices);
    }
  } else if (header->bit_count == 16) {
    // The masks pick bits 10 to 14 for red, 5 to 9 for green and 0 to 4 for blue; the top bit is
    // ignored.
    RstRead* unpacked = RstUnpackPixel16To24::create(node.get(), 0x7C00, 0x03E0, 0x001F);
    if (!unpacked) return nullptr;
    node.release();
    node.attach(unpacked);
  } else if (next && !chain(node, next, where)) {
    return nullptr;
  }
  return node.release();
}

RstRead* RstReadDIBRaw::create(InputStorage* storage, RstBMPHeader* header, int32_t top_down) {
  const char* where = rst_where<kReport, "create()">;
  if (!rst_is_valid_storage(storage) || !header) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  bool bottom_up = top_down != 0 && header->height >= 1;
  // Rows are padded to 32 bits: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 gives 12
  // bytes.
  int64_t stride = (int64_t{header->bit_count} * header->width + 31) / 32 * 4;
  int64_t rows = header->height < 0 ? -int64_t{header->height} : header->height;
  if (stride <= 0 || stride * rows > INT32_MAX) {
    rst_report(RstCode::bad_tile_strip, where);
    return nullptr;
  }
  if (storage->seek(header->data_position) != header->data_position) {
    rst_report(RstCode::io_failure, where);
    return nullptr;
  }
  const RstHeader& h = *header->rst_header();
  // The header describes 3 samples of 5 bits, 15 in all, while the stored pixels and the stride
  // use 16, so this depth has its own reader.
  if (header->bit_count == 16) return RstReadRawDepth16::create(storage, h, int32_t(stride), 1, bottom_up, false);
  return RstReadRaw::create(storage, h, int32_t(stride), bottom_up, false);
}

RstRead* RstReadDIBRLE::create(InputStorage* storage, RstBMPHeader* header) {
  const char* where = rst_where<kReport, "create()">;
  if (!rst_is_valid_storage(storage) || !header) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  int64_t length = header->image_size;
  // An image size of 0 takes what follows the data position: 5000 bytes with data at 1078 leave
  // 3922. A position past the end would give a negative length, which becomes 0.
  if (length == 0) length = int64_t{storage->size()} - header->data_position;
  if (length < 0) length = 0;
  if (length > INT32_MAX) length = INT32_MAX;
  if (storage->seek(header->data_position) != header->data_position) {
    rst_report(RstCode::io_failure, where);
    return nullptr;
  }
  return RstReadCode::create(storage, *header->rst_header(), int32_t(length), false);
}
