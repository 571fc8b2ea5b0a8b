// The PNG reader. libpng leaves its error paths by longjmp straight through
// our frames, so every arm point and every libpng call that can fail sits in
// a small function below whose locals are trivially destructible, and
// nothing reports (a report may throw) between an arm point and its return.
#include "raster/formats/rst_read_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_colormap.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"

using Context = RstReadPNGHeader::RstReadPNGInfo;

namespace {

Context* context_of(png_structp png) { return static_cast<Context*>(png_get_error_ptr(png)); }

// Straight to the arm point, which sets the status of its step (libpng's
// own fallback would print the message first).
void on_error(png_structp png, png_const_charp) {
  // A status below 1 means failure throughout this code. The setjmp branch that gets control next
  // replaces this 0 with the code of its own step.
  context_of(png)->status = 0;
  png_longjmp(png, 1);
}

// Benign for valid files (old sRGB profiles, for instance): told, not fatal.
void on_warning(png_structp, png_const_charp) { rst_report(RstCode::recoverable_decode, RstReadPNG::kReport.text); }

// A short read ends libpng's parse at once; the arm point's status stands.
void on_read(png_structp png, png_bytep data, size_t length) {
  Context* c = static_cast<Context*>(png_get_io_ptr(png));
  size_t got = 0;
  while (got < length) {
    // The window takes a 32-bit count, so a larger request is split: 0x50000000 bytes are asked
    // for as 0x40000000 and then 0x10000000. A read that returns fewer bytes than wanted just goes
    // round the loop again.
    int32_t want = length - got > 0x40000000 ? 0x40000000 : int32_t(length - got);
    int32_t n = c->window.read(data + got, want);
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got < length) {
    c->status = RstCode::io_failure;
    png_error(png, "short read");
  }
}

int32_t read_header_chunks(Context* c) {
  // setjmp gives 0 when armed and nonzero when on_error jumps back. Each function that calls into
  // libpng arms the buffer again, because a jump into a frame that has already returned is
  // undefined. Every failure in this step, a short read included, ends as not_this_format.
  if (setjmp(png_jmpbuf(c->png))) return c->status = RstCode::not_this_format;
  png_set_read_fn(c->png, c, on_read);
  png_read_info(c->png, c->info);
  return c->status;
}

// Sets up the form in which rows leave libpng: 16-bit samples cut to 8, 2- and 4-bit gray scaled
// to 8 bits, 2- and 4-bit palette pixels turned into RGB, 1-bit palette indices unpacked to one
// per byte. 1-bit gray stays packed, eight pixels to a byte.
int32_t set_transformations(Context* c) {
  if (setjmp(png_jmpbuf(c->png))) return c->status = RstCode::unsupported_variant;
  png_structp png = c->png;
  png_infop info = c->info;
  int depth = png_get_bit_depth(png, info);
  int type = png_get_color_type(png, info);
  png_set_strip_16(png);
  if (depth == 2 || depth == 4 || (depth == 1 && type == PNG_COLOR_TYPE_PALETTE)) png_set_packing(png);
  if (depth == 2 || depth == 4) png_set_expand(png);
  png_color_16p file_background = nullptr;
  if (png_get_bKGD(png, info, &file_background)) {
    // The file's background is stored at the file's own depth and gamma, so libpng is asked to
    // expand it (the 1). The white used otherwise is already an 8-bit screen value and needs no
    // expansion (the 0).
    png_set_background(png, file_background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
  } else {
    png_color_16 white;
    white.index = 0;
    white.red = white.green = white.blue = white.gray = 255;
    png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  }
  int intent = 0;
  // This is about 1/2.2, so with the screen gamma of 2.2 below the product is about 1 and samples
  // stay practically unchanged. An sRGB chunk keeps this value even if a gAMA chunk is present;
  // gAMA counts only without sRGB.
  double file_gamma = 0.45455;
  if (!png_get_sRGB(png, info, &intent)) {
    double g = 0;
    if (png_get_gAMA(png, info, &g)) file_gamma = g;
  }
  png_set_gamma(png, 2.2, file_gamma);
  // libpng runs the passes itself; png_read_image then has nothing to warn.
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  // Must follow all the png_set calls: from here on the png_get calls describe the transformed
  // rows, which rst_header() and the row size check in finish() rely on.
  png_read_update_info(png, info);
  return c->status;
}

int32_t read_one_row(Context* c, uint8_t* line) {
  if (setjmp(png_jmpbuf(c->png))) return c->status = RstCode::invalid_code;
  png_read_row(c->png, line, nullptr);
  return c->status;
}

int32_t read_all_rows(Context* c, uint8_t** rows) {
  // Rows finished before an error stay in the caller's buffers; only the status tells that the
  // image is incomplete.
  if (setjmp(png_jmpbuf(c->png))) return c->status = RstCode::invalid_code;
  png_read_image(c->png, rows);
  return c->status;
}

}  // namespace

// ---- context ----

Context::RstReadPNGInfo(InputStorage* storage) : window(storage, storage ? storage->size() - storage->tell() : 0) {
  // The header is parsed during construction, so the status is already decided when the
  // constructor returns.
  open();
}

Context::~RstReadPNGInfo() { close(); }

void Context::open() {
  // The steps below return the status untouched when they succeed, so it has to start at good,
  // also on a reopen after a failure.
  status = RstCode::good;
  // Passing this as the error pointer is what lets context_of() find the context again inside the
  // callbacks.
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, on_error, on_warning);
  if (!png) {
    status = RstCode::no_memory;
    return;
  }
  info = png_create_info_struct(png);
  if (!info) {
    status = RstCode::no_memory;
    return;
  }
  // The sides a reader is made for are the context's (checked, and named
  // when refused, as the reader is made), not libpng's default of 10^6.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  if (read_header_chunks(this) < 1) return;
  set_transformations(this);
}

void Context::close() {
  if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  // Cleared so that a second close(), from the destructor or from reopen(), finds nothing to
  // destroy.
  png = nullptr;
  info = nullptr;
}

// A libpng read struct cannot go back to the first row, so it is destroyed and the file parsed
// afresh. The rewind has to come before open(), which reads the signature at once.
void Context::reopen() {
  close();
  window.rewind();
  open();
}

RstHeader& Context::rst_header(RstHeader& out) {
  out = RstHeader();
  if (!png || !info) return out;
  out.width = int32_t(png_get_image_width(png, info));
  out.height = int32_t(png_get_image_height(png, info));
  // Depth and channels are those after the transformations: a 16-bit RGB file gives 8 bits and 3
  // samples, and so does a 4-bit palette file, which then has no colormap.
  out.bits_per_sample = png_get_bit_depth(png, info);
  out.samples_per_pixel = png_get_channels(png, info);
  out.sample_kind = RstSampleKind::unsigned_int;
  out.data_form = RstDataForm::flate;
  int type = png_get_color_type(png, info);
  out.color_type = (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) ? RstColorType::default_gray()
                                                                                      : RstColorType::default_rgb();
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) && palette && entries > 0) {
      RstColormap* map = rst_new<RstColormap>(8, 3, entries);
      // Three bytes per entry are needed, so 256 entries take 768. If the map is missing or too
      // small, the header still goes out, but without a colormap.
      if (!map || map->size() < 3 * entries) {
        delete map;
        rst_report(RstCode::no_memory, rst_where<kReport, "rst_header()">);
      } else {
        uint8_t* d = map->data();
        for (int i = 0; i < entries; ++i) {
          d[3 * i] = palette[i].red;
          d[3 * i + 1] = palette[i].green;
          d[3 * i + 2] = palette[i].blue;
        }
        out.colormap.reset(map);
      }
    }
  }
  return out;
}

// ---- private header ----

RstReadPNGHeader::RstReadPNGHeader(InputStorage* storage) {
  RstReadPNGInfo* made = rst_new<RstReadPNGInfo>(storage);
  context.reset(made);
  if (!made || !context.has_count()) {
    rst_report(RstCode::no_memory, rst_where_made<RstReadPNGHeader::kReport>);
  }
}

namespace {

// Pixels per inch from the pHYs chunk, rounded; 0 when the chunk is absent or its unit is not the
// metre. For example 11811 per metre gives 299.9994, plus 0.5 is 300.4994, cut to 300.
int32_t dpi(png_structp png, png_infop info, bool x) {
  if (!png || !info) return 0;
  png_uint_32 px = 0, py = 0;
  int unit = 0;
  if (!png_get_pHYs(png, info, &px, &py, &unit) || unit != PNG_RESOLUTION_METER) return 0;
  double v = double(x ? px : py) * 0.0254 + 0.5;
  return v >= 2147483647.0 ? 2147483647 : int32_t(v);
}

}  // namespace

int32_t RstReadPNGHeader::x_resolution() const { return context ? dpi(context->png, context->info, true) : 0; }
int32_t RstReadPNGHeader::y_resolution() const { return context ? dpi(context->png, context->info, false) : 0; }

void RstReadPNGHeader::rst_header(RstHeader& out) {
  if (context) context->rst_header(out);
  else out = RstHeader();
}

bool RstReadPNGHeader::interlaced() const {
  return context && context->png && context->info &&
         png_get_interlace_type(context->png, context->info) != PNG_INTERLACE_NONE;
}

// ---- reader nodes ----

RstReadPNGHeader* RstReadPNG::front_read(InputStorage* storage) {
  RstReadPNGHeader* header = rst_new<RstReadPNGHeader>(storage);
  if (!header) {
    rst_report(RstCode::no_memory, kFrontWhere);
    return nullptr;
  }
  // No header without a context is handed out; its -1 is already reported.
  if (!header->context) {
    delete header;
    return nullptr;
  }
  return rst_probe_result(header, header->status(), kFrontWhere);
}

RstRead* RstReadPNG::create(InputStorage* storage, RstReadPNGHeader* header) {
  const char* where = rst_where<kReport, "create()">;
  if (!storage || storage->is_closed()) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  return with_header(storage, header, where, [&](RstReadPNGHeader* given) -> RstRead* {
    RstHeader size;
    given->rst_header(size);
    // The size is checked here because open() raises libpng's own limits to their maximum.
    if (!rst_size_allowed(size.width, size.height, where)) return nullptr;
    if (given->interlaced()) return RstReadPNGInterlaced::create(storage, given);
    return RstReadPNGNonInterlaced::create(storage, given);
  });
}

// The reader shares the header's context, so reading rows also moves on the libpng state the
// header sees.
RstReadPNG::RstReadPNG(InputStorage* storage, RstReadPNGHeader* header) : context_(header->context), storage_(storage) {
  header->rst_header(header_);
  header_.data_form = RstDataForm::raw;
  // Packed pixels round up to whole bytes: 10 pixels of 1-bit gray give (10 + 7) / 8 = 2. The
  // product is taken in 64 bits; a size that does not fit int32_t becomes 0, which finish()
  // refuses.
  int64_t bytes = (int64_t{header_.width} * header_.samples_per_pixel * header_.bits_per_sample + 7) / 8;
  line_size_ = bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

namespace {

// The checks both factories share; the row libpng writes must be one line.
bool can_make(InputStorage* storage, RstReadPNGHeader* header) {
  if (!storage || !header || !header->context) {
    rst_report(RstCode::bad_argument, rst_where<RstReadPNGNonInterlaced::kReport, "create()">);
    return false;
  }
  Context* c = header->context.get();
  if (c->status < 1 || !c->png || !c->info) {
    rst_report(c->status < 1 ? c->status : RstCode::bad_argument,
               rst_where<RstReadPNGNonInterlaced::kReport, "create()">);
    return false;
  }
  return true;
}

template <class T>
T* finish(InputStorage* storage, RstReadPNGHeader* header) {
  RstOwner<T> owner(rst_new<T>(storage, header));
  if (!owner) {
    rst_report(RstCode::no_memory, rst_where<RstReadPNGNonInterlaced::kReport, "create()">);
    return nullptr;
  }
  Context* c = header->context.get();
  // libpng writes png_get_rowbytes() bytes into a buffer of line_size() bytes, so any difference
  // would overrun the line or leave part of it unfilled.
  if (owner->line_size() < 1 || png_get_rowbytes(c->png, c->info) != size_t(owner->line_size())) {
    rst_report(RstCode::unsupported_form, rst_where<RstReadPNGNonInterlaced::kReport, "create()">);
    return nullptr;
  }
  return rst_create_end(owner);
}

}  // namespace

RstReadPNGNonInterlaced* RstReadPNGNonInterlaced::create(InputStorage* storage, RstReadPNGHeader* header) {
  if (!can_make(storage, header)) return nullptr;
  return finish<RstReadPNGNonInterlaced>(storage, header);
}

int RstReadPNGNonInterlaced::read(uint8_t* line) {
  const char* where = rst_where<kReport, "read()">;
  if (row_ >= header_.height) return 0;
  // Counted before decoding, so a failed row uses up its place and the caller still gets as many
  // lines as the image is high.
  ++row_;
  Context* c = context_.get();
  // A decode failure stays in the status, so later calls no longer enter libpng but report and
  // return a full line size, until reset() reopens the context.
  if (c->status < 1) {
    rst_report(RstCode::recoverable_decode, where);
    return line_size_;
  }
  if (read_one_row(c, line) < 1) rst_report(RstCode::recoverable_decode, where);
  // libpng keeps the caller's bits past the last pixel; raw lines have them 0.
  int32_t tail_bits = int32_t((int64_t{header_.width} * header_.samples_per_pixel * header_.bits_per_sample) % 8);
  // With 10 pixels of 1 bit, tail_bits is 2 and 0xFF00 >> 2 is 0x3FC0, whose low byte 0xC0 keeps
  // the top two bits of the last byte.
  if (tail_bits) line[line_size_ - 1] &= uint8_t(0xFF00 >> tail_bits);
  return line_size_;
}

void RstReadPNGNonInterlaced::reset() {
  row_ = 0;
  context_->reopen();
}

RstReadPNGInterlaced* RstReadPNGInterlaced::create(InputStorage* storage, RstReadPNGHeader* header) {
  if (!can_make(storage, header)) return nullptr;
  return finish<RstReadPNGInterlaced>(storage, header);
}

RstReadPNGInterlaced::~RstReadPNGInterlaced() {
  for (int32_t i = 0; i < row_count_; ++i) rst_free(rows_[i]);
  rst_free(rows_);
}

// Interlaced passes complete the rows out of order, so the whole image is decoded into rows_ here
// and read() only copies from it.
bool RstReadPNGInterlaced::initiate() {
  if (rows_) return true;
  const char* where = rst_where<kReport, "initiate()">;
  int32_t height = header_.height;
  if (height < 1) return true;
  // Counts the row bytes plus one pointer per row: 1000 rows of 3000 bytes with 8-byte pointers
  // come to 3008000.
  if (int64_t(height) * (int64_t(line_size_) + int64_t(sizeof(uint8_t*))) > rst_context().max_held) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  rows_ = static_cast<uint8_t**>(rst_calloc(size_t(height) * sizeof(uint8_t*)));
  if (!rows_) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // Set before the rows are allocated, because the destructor frees by this count and must reach
  // the rows made before a failure in the loop.
  row_count_ = height;
  for (int32_t i = 0; i < height; ++i) {
    rows_[i] = static_cast<uint8_t*>(rst_calloc(size_t(line_size_)));
    if (!rows_[i]) {
      rst_report(RstCode::no_memory, where);
      return false;
    }
  }
  Context* c = context_.get();
  if (c->status < 1 || read_all_rows(c, rows_) < 1)
    rst_report(RstCode::recoverable_decode, rst_where_made<kReport, " - maybe decode-error or IO-error.">);
  // A decode failure is reported but still counts as success, so the rows decoded so far can be
  // read.
  return true;
}

int RstReadPNGInterlaced::read(uint8_t* line) {
  // Without rows_, that is before initiate() has allocated them, this gives 0 just as it does past
  // the last line.
  if (row_ >= header_.height || !rows_) return 0;
  std::memcpy(line, rows_[row_++], size_t(line_size_));
  return line_size_;
}
