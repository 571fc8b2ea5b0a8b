// The T.85 and T.43 decoding stages over the JBIG decoder.
#include "raster/codecs/jbig/rst_jbig_decoder_stages.h"

#include <algorithm>
#include <cstring>

#include "raster/codecs/jbig/rst_jbig_decoder.h"
#include "raster/codecs/jbig/rst_jbig_stage.h"
#include "raster/codecs/jbig/rst_jbig_t43_head.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/base/rst_status.h"

namespace {

constexpr uint32_t kMaxHeight = 0x7FFFFFFF;

uint8_t get(JbigCodecContext* ctx, void* user) {
  int32_t b = static_cast<InputStorage*>(user)->get();
  if (b < 0) {
    rst_jbig_set_error(ctx, kJbigIoFailed);
    return 0;
  }
  return uint8_t(b);
}

// True once the decoder has handed out every line of its image: after the
// last plane, or once a NEWLEN cut the height to the lines decoded.
bool complete(const JbigCodecContext* ctx) { return ctx->plane >= ctx->p || ctx->line >= ctx->yd; }

class T85Decoder final : public RstInstanceTolvane {
 public:
  T85Decoder(JbigCodecContext* ctx, uint32_t lines) : ctx_(ctx), lines_(lines) {}

  int32_t info(TolvaneImageInfo* info) override {
    if (!info) return RstCode::bad_argument;
    info->width = int32_t(ctx_->xd);
    info->height = int32_t(lines_);
    info->format = 0x10000u | TolvaneColorCode::gray_reverse;
    info->component_order = TolvaneOrder::normal;
    info->colormap = nullptr;
    return RstCode::good;
  }

  int32_t line(uint8_t* pixels) override {
    if (ctx_->error) return rst_jbig_stage_status(ctx_->error);
    if (delivered_ >= lines_) return 0;
    if (!started_) {
      started_ = true;
      if (rst_jbig_dec_start(ctx_)) return rst_jbig_stage_status(ctx_->error);
    }
    if (complete(ctx_)) return 0;
    if (rst_jbig_dec_line(ctx_, pixels)) return rst_jbig_stage_status(ctx_->error);
    ++delivered_;
    return RstCode::good;
  }

  int32_t close() override {
    int32_t status = rst_jbig_stage_status(rst_jbig_dec_finish(ctx_));
    delete this;
    return status;
  }

 private:
  ~T85Decoder() override { rst_jbig_free_context(ctx_); }

  JbigCodecContext* ctx_;
  uint32_t lines_;
  uint32_t delivered_ = 0;
  bool started_ = false;
};

// Walks JBIG stripe data as the decoder reads it, from a place between two
// stripes. There the floating marker segments (ATMOVE, NEWLEN, COMMENT, whose
// bodies may hold 0xFF) are stepped over; inside stripe data only the stripe
// ends (SDNORM, SDRST) and ABORT count. Puts the storage back when done.
class StripeWalk {
 public:
  enum Event { kEnd, kNewlen, kStop };

  StripeWalk(InputStorage* storage, int32_t position)
      : storage_(storage), back_(storage->tell()), position_(position), ok_(storage->seek(position) == position) {}
  ~StripeWalk() { storage_->seek(back_); }

  // The next stripe end (position() is then just past its marker), NEWLEN
  // (the height in *height), or kStop once the data runs out or aborts.
  Event next(uint32_t* height) {
    if (!ok_) return kStop;
    for (;;) {
      int32_t b = get();
      if (b < 0) return kStop;
      if (b != 0xFF) {
        between_ = false;
        continue;
      }
      int32_t m = get();
      if (between_ && m == 0x05) return get32(height) ? kNewlen : kStop;
      if (between_ && m == 0x06) {
        if (!skip(6)) return kStop;
        continue;
      }
      if (between_ && m == 0x07) {
        uint32_t length = 0;
        if (!get32(&length) || !skip(length)) return kStop;
        continue;
      }
      // The decoder takes 0xFF before a byte that is no marker as data, so a
      // second 0xFF may still start one.
      while (m == 0xFF) m = get();
      if (m == 0x02 || m == 0x03) {
        between_ = true;
        return kEnd;
      }
      if (m < 0 || m == 0x04) return kStop;
      between_ = false;
    }
  }

  int32_t position() const { return position_; }

 private:
  int32_t get() {
    int32_t b = storage_->get();
    if (b >= 0) ++position_;
    return b;
  }
  bool skip(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      if (get() < 0) return false;
    return true;
  }
  bool get32(uint32_t* v) {
    *v = 0;
    for (int i = 0; i < 4; ++i) {
      int32_t c = get();
      if (c < 0) return false;
      *v = *v << 8 | uint32_t(c);
    }
    return true;
  }

  InputStorage* storage_;
  int32_t back_;
  int32_t position_;
  bool ok_;
  bool between_ = true;
};

// Where a plane's code starts in the storage, and the image height the
// decoder holds there.
struct PlaneStart {
  int32_t position;
  uint32_t yd;
};

// The start of every plane of a plane-sequential image whose code starts at
// `position`: a plane ends with the stripe end that completes its height,
// counting a NEWLEN right after it. False when the data lacks a stripe end,
// so that a few bytes cannot pass for an image of billions of pixels whose
// missing stripes decode from zero bits.
bool find_plane_starts(InputStorage* storage, int32_t position, const JbigCodecContext* ctx, PlaneStart* starts) {
  StripeWalk walk(storage, position);
  uint32_t yd = ctx->yd;
  starts[0] = {position, yd};
  uint32_t plane = 0;
  uint64_t stripes = 0;
  int32_t last_end = position;
  for (;;) {
    uint32_t v = 0;
    StripeWalk::Event e = walk.next(&v);
    if (e == StripeWalk::kStop) return false;
    if (e == StripeWalk::kNewlen) {
      if (v != 0 && v < yd) yd = v;
      if (stripes == 0) continue;
    } else {
      ++stripes;
      last_end = walk.position();
    }
    if (stripes * ctx->l0 < yd) continue;
    if (++plane == ctx->p) return true;
    starts[plane] = {last_end, yd};
    stripes = 0;
  }
}

// Reads the byte at the position of the plane being decoded.
struct PlaneInput {
  InputStorage* storage;
  int32_t position;
};

uint8_t get_at(JbigCodecContext* ctx, void* user) {
  auto* in = static_cast<PlaneInput*>(user);
  int32_t b = -1;
  if (in->storage->tell() == in->position || in->storage->seek(in->position) == in->position) b = in->storage->get();
  if (b < 0) {
    rst_jbig_set_error(ctx, kJbigIoFailed);
    return 0;
  }
  ++in->position;
  return uint8_t(b);
}

// The decoder's place in one plane while another plane is decoded.
struct PlaneCursor {
  uint32_t line, stripe, plane, state, yd;
  int32_t position;
  uint32_t pushback_count;
  uint8_t pushback[8];
  uint8_t moves;
  uint32_t move_line[kJbigMoveQueue];
  uint8_t move_tx[kJbigMoveQueue];
  uint8_t move_ty[kJbigMoveQueue];
};

// Delivers line N after decoding line N of every plane, so the work follows
// the lines asked for. The planes lie one after the other in the data (every
// stripe of a plane, or when interleaved one stripe of every plane), so the
// record decodes them in turn, each from its own place in the storage: the
// record's plane, line and input are kept per plane and swapped in.
class T43Decoder final : public RstInstanceTolvane {
 public:
  T43Decoder(JbigCodecContext* ctx, const JbigT43Form& form, uint8_t* palette, uint32_t lines)
      : ctx_(ctx), form_(form), palette_(palette), lines_(lines) {}

  // Allocates the line of every plane, takes over the record's input (the
  // code from `data` on, plane starts as given when plane-sequential) and
  // starts it; false without memory or when the code cannot start.
  bool start(InputStorage* storage, int32_t data, const PlaneStart* starts) {
    width_ = ctx_->xd;
    planes_ = ctx_->p;
    interleaved_ = ctx_->order & kJbigSmid;
    plane_bytes_ = (width_ + 7) / 8;
    // Bit k of a byte to bit k * planes_, for the rebuilding of 1-bit forms.
    for (uint32_t b = 0; b < 256 && planes_ <= 4; ++b)
      for (uint32_t k = 0; k < 8; ++k) spread_[b] |= ((b >> k) & 1) << (k * planes_);
    rows_ = static_cast<uint8_t*>(rst_calloc(size_t(planes_ * plane_bytes_)));
    if (!rows_) return false;
    if (starts) std::copy(starts, starts + planes_, plane_starts_);
    block_start_ = data;
    yd_ = ctx_->yd;
    // Each plane runs through its own stripes; the planes' order is kept here.
    ctx_->order = uint8_t(ctx_->order & ~kJbigSmid);
    input_ = {storage, data};
    ctx_->pushback_count = 0;
    ctx_->io.in = get_at;
    ctx_->io_user = &input_;
    if (rst_jbig_dec_start(ctx_)) return false;
    for (uint32_t p = 0; p < planes_; ++p) {
      save(p);
      cursors_[p].plane = p;
      cursors_[p].line = cursors_[p].stripe = 0;
      cursors_[p].pushback_count = cursors_[p].moves = 0;
      cursors_[p].state = ctx_->state;
    }
    current_ = 0;
    return true;
  }

  int32_t info(TolvaneImageInfo* info) override {
    if (!info) return RstCode::bad_argument;
    info->width = int32_t(width_);
    info->height = int32_t(lines_);
    info->format = form_.format;
    info->component_order = TolvaneOrder::normal;
    info->colormap = palette_;
    return RstCode::good;
  }

  int32_t line(uint8_t* pixels) override {
    if (ctx_->error) return rst_jbig_stage_status(ctx_->error);
    if (delivered_ >= lines_ || delivered_ >= yd_) return 0;
    if (delivered_ == next_block_) {
      int32_t status = enter_block();
      if (status != RstCode::good) return status;
      if (delivered_ >= yd_) return 0;
    }
    for (uint32_t p = 0; p < planes_; ++p) {
      use(p);
      // A NEWLEN may have ended the image before this line.
      if (ctx_->plane != p || ctx_->line >= ctx_->yd) {
        yd_ = delivered_;
        return 0;
      }
      if (ctx_->line != delivered_) return RstCode::bad_argument;
      if (rst_jbig_dec_line(ctx_, rows_ + uint64_t{p} * plane_bytes_)) return rst_jbig_stage_status(ctx_->error);
      yd_ = std::min(yd_, ctx_->yd);
    }
    rebuild(pixels);
    ++delivered_;
    return RstCode::good;
  }

  int32_t close() override {
    rst_jbig_dec_finish(ctx_);
    delete this;
    return RstCode::good;
  }

 private:
  ~T43Decoder() override {
    rst_free(rows_);
    rst_free(palette_);
    rst_jbig_free_context(ctx_);
  }

  void save(uint32_t p) {
    PlaneCursor& c = cursors_[p];
    c.line = ctx_->line;
    c.stripe = ctx_->stripe;
    c.plane = ctx_->plane;
    c.state = ctx_->state;
    c.yd = ctx_->yd;
    c.position = input_.position;
    // Bytes held back and queued moves are rare between two lines.
    c.pushback_count = ctx_->pushback_count;
    for (uint32_t i = 0; i < c.pushback_count; ++i) c.pushback[i] = ctx_->pushback[i];
    c.moves = ctx_->atmove_count;
    for (uint32_t i = 0; i < c.moves; ++i) {
      c.move_line[i] = ctx_->atmove_line[i];
      c.move_tx[i] = ctx_->atmove_tx[i];
      c.move_ty[i] = ctx_->atmove_ty[i];
    }
  }

  void load(uint32_t p) {
    const PlaneCursor& c = cursors_[p];
    ctx_->line = c.line;
    ctx_->stripe = c.stripe;
    ctx_->plane = c.plane;
    ctx_->state = c.state;
    ctx_->yd = c.yd;
    input_.position = c.position;
    ctx_->pushback_count = c.pushback_count;
    for (uint32_t i = 0; i < c.pushback_count; ++i) ctx_->pushback[i] = c.pushback[i];
    ctx_->atmove_count = c.moves;
    for (uint32_t i = 0; i < c.moves; ++i) {
      ctx_->atmove_line[i] = c.move_line[i];
      ctx_->atmove_tx[i] = c.move_tx[i];
      ctx_->atmove_ty[i] = c.move_ty[i];
    }
  }

  void use(uint32_t p) {
    if (p == current_) return;
    save(current_);
    load(p);
    current_ = p;
  }

  // Moves every plane to its code of the block starting at this line: the
  // whole image when plane-sequential, else the next stripe.
  int32_t enter_block() {
    PlaneStart starts[kJbigPlaneRecords];
    if (interleaved_) {
      if (!find_stripe(starts)) {
        rst_jbig_set_error(ctx_, kJbigIoFailed);
        return rst_jbig_stage_status(ctx_->error);
      }
      next_block_ += ctx_->l0;
      if (delivered_ >= yd_) return RstCode::good;
    } else {
      std::copy(plane_starts_, plane_starts_ + planes_, starts);
      next_block_ = UINT64_MAX;
    }
    for (uint32_t p = 0; p < planes_; ++p) {
      use(p);
      if (ctx_->plane != p || ctx_->line >= ctx_->yd) continue;
      input_.position = starts[p].position;
      ctx_->yd = std::min(ctx_->yd, starts[p].yd);
      if (rst_jbig_dec_resume(ctx_)) return rst_jbig_stage_status(ctx_->error);
      yd_ = std::min(yd_, ctx_->yd);
    }
    return RstCode::good;
  }

  // The start of the next stripe of every plane of an interleaved image,
  // from where the last one ended. False when the data lacks one of their
  // stripe ends: a stripe whose code ended early decodes its remaining lines
  // from zero bits, and the missing planes would show only after them.
  bool find_stripe(PlaneStart* starts) {
    StripeWalk walk(input_.storage, block_start_);
    uint32_t yd = yd_;
    starts[0] = {block_start_, yd};
    uint32_t ends = 0;
    for (;;) {
      uint32_t v = 0;
      StripeWalk::Event e = walk.next(&v);
      if (e == StripeWalk::kStop) return false;
      if (e == StripeWalk::kNewlen) {
        if (v != 0 && v < yd) yd = v;
        // The image ends before this stripe.
        if (yd <= delivered_) {
          yd_ = yd;
          return true;
        }
        continue;
      }
      if (++ends == planes_) {
        block_start_ = walk.position();
        return true;
      }
      starts[ends] = {walk.position(), yd};
    }
  }

  // The line of every plane into one output line, Gray coding undone.
  void rebuild(uint8_t* out) const {
    const uint8_t* rows[kJbigPlaneRecords];
    for (uint32_t p = 0; p < planes_; ++p) rows[p] = rows_ + uint64_t{p} * plane_bytes_;
    uint32_t n = form_.components;
    if (form_.component_bits == 8) {
      for (uint32_t x = 0; x < width_; ++x) {
        uint32_t byte = x >> 3;
        int shift = 7 - int(x & 7);
        for (uint32_t c = 0; c < n; ++c) {
          const uint8_t* const* r = rows + c * 8;
          uint32_t v = 0;
          uint32_t bit = 0;
          for (int k = 0; k < 8; ++k) {
            uint32_t plane_bit = (r[k][byte] >> shift) & 1;
            bit = form_.gray_code && k ? plane_bit ^ bit : plane_bit;
            v = v << 1 | bit;
          }
          *out++ = uint8_t(v);
        }
      }
      return;
    }
    uint64_t total = uint64_t{width_} * planes_;
    if (planes_ <= 4) {
      // Eight pixels of every plane make `planes_` output bytes.
      uint32_t bytes = uint32_t((total + 7) / 8);
      for (uint32_t i = 0, o = 0; o < bytes; ++i) {
        uint32_t v = 0;
        for (uint32_t p = 0; p < planes_; ++p) v = v << 1 | spread_[rows[p][i]];
        for (uint32_t b = planes_; b-- > 0 && o < bytes;) out[o++] = uint8_t(v >> (8 * b));
      }
      return;
    }
    std::memset(out, 0, size_t((total + 7) / 8));
    uint64_t bit = 0;
    for (uint32_t x = 0; x < width_; ++x) {
      uint32_t byte = x >> 3;
      int shift = 7 - int(x & 7);
      for (uint32_t p = 0; p < planes_; ++p, ++bit)
        if ((rows[p][byte] >> shift) & 1) out[bit >> 3] |= uint8_t(0x80 >> (bit & 7));
    }
  }

  JbigCodecContext* ctx_;
  JbigT43Form form_;
  uint8_t* palette_;
  uint32_t lines_;
  uint32_t width_ = 0;
  uint32_t planes_ = 0;
  bool interleaved_ = false;
  uint64_t plane_bytes_ = 0;
  uint8_t* rows_ = nullptr;  // the running line of every plane
  uint32_t spread_[256] = {};
  PlaneInput input_{nullptr, 0};
  PlaneCursor cursors_[kJbigPlaneRecords] = {};
  uint32_t current_ = 0;  // the plane whose place the record holds
  PlaneStart plane_starts_[kJbigPlaneRecords] = {};
  int32_t block_start_ = 0;  // where the next interleaved stripe starts
  uint64_t next_block_ = 0;  // its first line
  uint32_t yd_ = 0;          // the height as far as the NEWLENs read tell
  uint32_t delivered_ = 0;
};

// Puts the storage back and frees what a failed creation holds.
RstInstanceTolvane* fail(InputStorage* storage, int32_t position, JbigCodecContext* ctx, uint8_t* palette) {
  rst_jbig_free_context(ctx);
  rst_free(palette);
  storage->seek(position);
  return nullptr;
}

uint32_t lines_of(const JbigCodecContext* ctx, uint32_t limit) { return std::min({ctx->yd, kMaxHeight, limit}); }

// The width against the context in force, before anything is sized from it
// (the lines of a T.82 image are 32 bits wide). A width past it frees what
// was read and is reported naming the limit.
bool width_allowed(const JbigCodecContext* ctx) {
  const RstContext& limits = rst_context();
  return int64_t{ctx->xd} <= limits.max_width && int64_t{ctx->xd} <= limits.max_pixels;
}

RstInstanceTolvane* refuse_width(InputStorage* storage, int32_t position, JbigCodecContext* ctx, uint8_t* palette,
                                 int32_t& why) {
  const uint32_t width = ctx->xd;
  why = kJbigBadXd;
  fail(storage, position, ctx, palette);
  rst_size_allowed(width, 1, "JBIG image header");
  return nullptr;
}

}  // namespace

RstInstanceTolvane* rst_jbig_t85_decoder_create(InputStorage* storage, uint32_t line_limit) {
  return rst_jbig_t85_decoder_open(storage, line_limit, nullptr);
}

RstInstanceTolvane* rst_jbig_t43_decoder_create(InputStorage* storage, uint32_t line_limit) {
  return rst_jbig_t43_decoder_open(storage, line_limit, nullptr);
}

RstInstanceTolvane* rst_jbig_t85_decoder_open(InputStorage* storage, uint32_t line_limit, int32_t* fault) {
  int32_t ignored = 0;
  int32_t& why = fault ? *fault : ignored;
  why = 0;
  if (!storage) return nullptr;
  int32_t position = storage->tell();
  JbigCodecContext* ctx = rst_jbig_new_context();
  if (!ctx) return nullptr;
  rst_jbig_dec_init(ctx, 0, 1, 4, sizeof(JbigCodecContext));
  rst_jbig_dec_set_input(ctx, get, storage);
  if (rst_jbig_dec_read_header(ctx)) {
    why = ctx->error;
    return fail(storage, position, ctx, nullptr);
  }
  if (!width_allowed(ctx)) return refuse_width(storage, position, ctx, nullptr, why);
  auto* stage = rst_new<T85Decoder>(ctx, lines_of(ctx, line_limit));
  if (!stage) return fail(storage, position, ctx, nullptr);
  return stage;
}

RstInstanceTolvane* rst_jbig_t43_decoder_open(InputStorage* storage, uint32_t line_limit, int32_t* fault) {
  int32_t ignored = 0;
  int32_t& why = fault ? *fault : ignored;
  why = 0;
  if (!storage) return nullptr;
  int32_t position = storage->tell();
  JbigCodecContext* ctx = rst_jbig_new_context();
  if (!ctx) return nullptr;
  rst_jbig_dec_init(ctx, 3, 1, 4, sizeof(JbigCodecContext));
  rst_jbig_dec_set_input(ctx, get, storage);
  JbigT43Head head;
  JbigT43Form form{};
  PlaneStart starts[kJbigPlaneRecords];
  const int32_t head_read = rst_jbig_t43_read_head(ctx, &head);
  if (head_read != RstCode::good || !head.has_form || rst_jbig_dec_read_header(ctx) ||
      !rst_jbig_t43_form_of_data(head.color_space, head.bytes, ctx->p, &form)) {
    // A head that did not read for want of memory names no fault.
    why = ctx->error ? ctx->error : head_read == RstCode::no_memory ? 0 : -1;
    return fail(storage, position, ctx, head.palette);
  }
  if (!width_allowed(ctx)) return refuse_width(storage, position, ctx, head.palette, why);
  // What the record read and holds back is where the code starts.
  int32_t data = storage->tell() - int32_t(ctx->pushback_count);
  bool sequential = !(ctx->order & kJbigSmid);
  if (sequential && !find_plane_starts(storage, data, ctx, starts)) {
    why = -1;
    return fail(storage, position, ctx, head.palette);
  }
  // A palette form needs its palette; another form has no use for one.
  bool palette_form = form.color_space == 0x10 || form.color_space == 0x11;
  if (palette_form != (head.palette != nullptr)) {
    if (!palette_form) {
      rst_free(head.palette);
      head.palette = nullptr;
    } else {
      why = -1;
      return fail(storage, position, ctx, head.palette);
    }
  }
  auto* stage = rst_new<T43Decoder>(ctx, form, head.palette, lines_of(ctx, line_limit));
  if (!stage) return fail(storage, position, ctx, head.palette);
  // From here the stage owns the record and the palette.
  if (!stage->start(storage, data, sequential ? starts : nullptr)) {
    stage->close();
    storage->seek(position);
    return nullptr;
  }
  return stage;
}
