/*
 * Keeps the record that the JBIG encoder and decoder both work on, from setup through the header
 * to the last line. A coder begins the record, sets or reads the header fields, has them checked
 * and gets one block holding the line buffers. For each line it calls rst_jbig_begin_line, codes
 * the pixels in current_line, then calls rst_jbig_end_line, which rotates the buffers and picks
 * the next plane, stripe and line. The first error recorded stays until rst_jbig_begin clears it,
 * and the setters change nothing while it stands.
 */
#include "raster/codecs/jbig/rst_jbig_context.h"

#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"

namespace {

// Index 0 is the first running line; plane i starts with 1 + 2 * i and 2 + 2 * i. The result
// points past the lead, so offsets down to -20 still fall inside this line's own zero bytes.
uint8_t* line_buffer(JbigCodecContext* ctx, uint32_t index) {
  return ctx->lines + index * ctx->line_stride + kJbigLineLead;
}

// The mask admits only the two role bits and kJbigInitialised: state 0x4001 passes, while 0x4002,
// a decoder whose header is done, gives error 3 and leaves the field as it was.
int32_t set_field(JbigCodecContext* ctx, auto apply) {
  if (ctx->error) return ctx->error;
  if (!rst_jbig_state_allows(ctx, 0xC001)) return ctx->error;
  apply();
  return ctx->error;
}

bool lines_left(const JbigCodecContext* ctx) { return ctx->line < ctx->yd && ctx->plane < ctx->p; }

}  // namespace

JbigCodecContext::~JbigCodecContext() { rst_free(lines); }

int32_t rst_jbig_make_lines(JbigCodecContext* ctx) {
  if (ctx->error) return ctx->error;
  // Dropping the old block first keeps a repeated start from leaking it, and a refusal below then
  // leaves null pointers instead of buffers of an old size.
  rst_jbig_free_lines(ctx);
  // A line past the width limit of the context in force is not coded.
  const RstContext& limits = rst_context();
  if (int64_t{ctx->xd} > limits.max_width || int64_t{ctx->xd} > limits.max_pixels)
    return rst_jbig_set_error(ctx, kJbigBadXd);
  // Whole words a line, so that the word reads of the template loops stay
  // within the line's own buffer or the next one's zero lead.
  const size_t stride = kJbigLineLead + (size_t(rst_jbig_line_bytes(ctx)) + 7) / 8 * 8;
  // One running line is shared by the planes, and each plane adds two reference lines. With xd =
  // 100 and p = 2 a line needs 13 bytes, rounded to 16, so the stride is 36 and the block takes 5
  // * 36 + 8 = 188 bytes.
  const size_t count = 1 + 2 * size_t(ctx->p);
  // The block must come zero-filled, because the leads and the rounding bytes are read as 0 pixels
  // beyond the edges of a line.
  ctx->lines = static_cast<uint8_t*>(rst_calloc(count * stride + 8));
  if (!ctx->lines) return rst_jbig_set_error(ctx, kJbigNoMemory);
  ctx->line_stride = stride;
  ctx->current_line = line_buffer(ctx, 0);
  for (uint32_t i = 0; i < ctx->p; ++i) {
    ctx->planes[i].ref1 = line_buffer(ctx, 1 + 2 * i);
    ctx->planes[i].ref2 = line_buffer(ctx, 2 + 2 * i);
  }
  return 0;
}

// The pointers into the block go with it; a null lines is also what tells rst_jbig_begin_line to
// make new buffers.
void rst_jbig_free_lines(JbigCodecContext* ctx) {
  rst_free(ctx->lines);
  ctx->lines = nullptr;
  ctx->line_stride = 0;
  ctx->current_line = ctx->ref_line1 = ctx->ref_line2 = nullptr;
  for (JbigPlaneRecord& pr : ctx->planes) pr.ref1 = pr.ref2 = nullptr;
}

// State 0 is refused whatever the mask, so a zero-filled record that was never begun gives error
// 3.
bool rst_jbig_state_allows(JbigCodecContext* ctx, uint32_t mask) {
  if ((ctx->state & ~mask) == 0 && ctx->state != 0) return true;
  rst_jbig_set_error(ctx, kJbigBadState);
  return false;
}

int32_t rst_jbig_begin(JbigCodecContext* ctx, uint32_t role, int32_t mode, int32_t major, int32_t minor,
                       uint32_t size) {
  // Tested before anything is cleared, so a mismatch leaves the record as it was apart from the
  // error, which is not overwritten if one was already set.
  if (major != 1 || minor != 4 || size != sizeof(JbigCodecContext)) return rst_jbig_set_error(ctx, kJbigBadInit);
  ctx->error = 0;
  ctx->state = role | kJbigInitialised;
  // The reset frees the lines the record holds, so lines must be null or a live block by now. That
  // is why a new record has to be zero-filled.
  rst_jbig_reset_defaults(ctx, mode);
  ctx->io_user = nullptr;
  return 0;
}

int32_t rst_jbig_expect_state(JbigCodecContext* ctx, uint32_t state) {
  if (ctx->error) return ctx->error;
  if (ctx->state != state) return rst_jbig_set_error(ctx, kJbigBadState);
  return 0;
}

int32_t rst_jbig_set_size(JbigCodecContext* ctx, uint32_t width, uint32_t height) {
  return set_field(ctx, [&] {
    ctx->xd = width;
    ctx->yd = height;
  });
}

int32_t rst_jbig_set_l0(JbigCodecContext* ctx, uint32_t l0) {
  return set_field(ctx, [&] { ctx->l0 = l0; });
}

// Saturating matters because a plain cast would turn 257 into 1, a count the header check accepts.
int32_t rst_jbig_set_planes(JbigCodecContext* ctx, uint32_t planes) {
  // Wider counts than a byte stay refused by the header check.
  return set_field(ctx, [&] { ctx->p = planes > 0xFF ? 0xFF : static_cast<uint8_t>(planes); });
}

// Clamped for the same reason as the plane count: 300 would wrap to 44 and pass, whereas 255 fails
// the limit of 127.
int32_t rst_jbig_set_mx(JbigCodecContext* ctx, uint32_t mx) {
  return set_field(ctx, [&] { ctx->mx = mx > 0xFF ? 0xFF : static_cast<uint8_t>(mx); });
}

int32_t rst_jbig_set_order(JbigCodecContext* ctx, uint32_t order) {
  return set_field(ctx, [&] { ctx->order = static_cast<uint8_t>(order); });
}

int32_t rst_jbig_set_options(JbigCodecContext* ctx, uint32_t options) {
  return set_field(ctx, [&] { ctx->options = static_cast<uint8_t>(options); });
}

int32_t rst_jbig_set_error(JbigCodecContext* ctx, int32_t code) {
  if (!ctx->error) ctx->error = code;
  return ctx->error;
}

int32_t rst_jbig_error(const JbigCodecContext* ctx) { return ctx->error; }
uint32_t rst_jbig_width(const JbigCodecContext* ctx) { return ctx->error ? 0 : ctx->xd; }
uint32_t rst_jbig_height(const JbigCodecContext* ctx) { return ctx->error ? 0 : ctx->yd; }
uint32_t rst_jbig_l0(const JbigCodecContext* ctx) { return ctx->error ? 0 : ctx->l0; }
uint32_t rst_jbig_planes(const JbigCodecContext* ctx) { return ctx->error ? 0 : ctx->p; }
uint32_t rst_jbig_order(const JbigCodecContext* ctx) { return ctx->error ? 0 : ctx->order; }
uint32_t rst_jbig_plane(const JbigCodecContext* ctx) { return ctx->error ? 0 : ctx->plane; }

uint32_t rst_jbig_line(const JbigCodecContext* ctx) {
  if (ctx->error) return 0;
  return lines_left(ctx) ? ctx->line : ctx->yd;
}

uint32_t rst_jbig_stripe_line(const JbigCodecContext* ctx) {
  if (ctx->error) return 0;
  return ctx->line < ctx->yd && ctx->l0 ? ctx->line % ctx->l0 : ctx->l0;
}

void rst_jbig_reset_defaults(JbigCodecContext* ctx, int32_t mode) {
  ctx->mode = mode;
  ctx->template_class = 0;
  ctx->cursor_line = nullptr;
  ctx->cursor_ref1 = ctx->cursor_ref2 = nullptr;
  ctx->window_line = ctx->window_ref1 = ctx->window_ref2 = 0;
  ctx->atmove_count = 0;
  std::memset(ctx->atmove_line, 0, sizeof ctx->atmove_line);
  std::memset(ctx->atmove_tx, 0, sizeof ctx->atmove_tx);
  std::memset(ctx->atmove_ty, 0, sizeof ctx->atmove_ty);
  ctx->dl = ctx->d = 0;
  ctx->p = 1;
  ctx->xd = ctx->yd = 1;
  ctx->l0 = 128;
  ctx->mx = ctx->my = 0;
  ctx->order = mode == 3 ? 2 : 0;
  ctx->options = 0;
  rst_jbig_free_lines(ctx);
  ctx->plane = ctx->stripe = ctx->line = 0;
  // With reset set, a plane's first stripe begins from cleared reference lines, and bit 7 of lntp
  // makes the line before the first count as not typical.
  for (int i = 0; i < kJbigPlaneRecords; ++i) {
    JbigPlaneRecord& pr = ctx->planes[i];
    std::memset(&pr, 0, sizeof pr);
    pr.reset = 1;
    pr.lntp = 0x80;
  }
  ctx->pushback_count = 0;
}

// Later steps lean on these limits: l0 is a divisor, yd - 1 must not wrap, 35 planes fit the plane
// records, and an mx of 127 keeps the adaptive pixel at most 16 bytes left of the line, inside the
// 20-byte lead. The first failing field decides the code.
int32_t rst_jbig_check_header(JbigCodecContext* ctx) {
  int32_t code = 0;
  if (ctx->dl != 0) code = kJbigBadDl;
  else if (ctx->d != 0) code = kJbigBadD;
  else if (ctx->mode == 3 ? (ctx->p < 1 || ctx->p > 35) : ctx->p != 1) code = kJbigBadP;
  else if (ctx->xd == 0) code = kJbigBadXd;
  else if (ctx->yd == 0) code = kJbigBadYd;
  else if (ctx->l0 == 0) code = kJbigBadL0;
  else if (ctx->mx > 127) code = kJbigBadMx;
  else if (ctx->my != 0) code = kJbigBadMy;
  if (code) rst_jbig_set_error(ctx, code);
  return ctx->error;
}

// The order and widths must match rst_jbig_read_bih; together they make 20 bytes, the fourth being
// a filler that the reader discards.
void rst_jbig_write_bih(JbigCodecContext* ctx) {
  rst_jbig_put_byte(ctx, ctx->dl);
  rst_jbig_put_byte(ctx, ctx->d);
  rst_jbig_put_byte(ctx, ctx->p);
  rst_jbig_put_byte(ctx, 0);
  rst_jbig_put32(ctx, ctx->xd);
  rst_jbig_put32(ctx, ctx->yd);
  rst_jbig_put32(ctx, ctx->l0);
  rst_jbig_put_byte(ctx, ctx->mx);
  rst_jbig_put_byte(ctx, ctx->my);
  rst_jbig_put_byte(ctx, ctx->order);
  rst_jbig_put_byte(ctx, ctx->options);
}

// A failing input does not stop the sequence, so the caller has to look at error before using the
// fields.
void rst_jbig_read_bih(JbigCodecContext* ctx) {
  ctx->dl = rst_jbig_get_byte(ctx);
  ctx->d = rst_jbig_get_byte(ctx);
  ctx->p = rst_jbig_get_byte(ctx);
  rst_jbig_get_byte(ctx);
  ctx->xd = rst_jbig_get32(ctx);
  ctx->yd = rst_jbig_get32(ctx);
  ctx->l0 = rst_jbig_get32(ctx);
  ctx->mx = rst_jbig_get_byte(ctx);
  ctx->my = rst_jbig_get_byte(ctx);
  ctx->order = rst_jbig_get_byte(ctx);
  ctx->options = rst_jbig_get_byte(ctx);
}

// Pushed-back bytes return last in, first out, so a pair read as 0xFF and m must be pushed back as
// m, then 0xFF.
uint8_t rst_jbig_get_byte(JbigCodecContext* ctx) {
  if (ctx->pushback_count) return ctx->pushback[--ctx->pushback_count];
  return ctx->io.in(ctx, ctx->io_user);
}

void rst_jbig_unget_byte(JbigCodecContext* ctx, uint8_t byte) {
  if (ctx->pushback_count < sizeof ctx->pushback) ctx->pushback[ctx->pushback_count++] = byte;
}

// The most significant byte comes first: 00 00 01 2C gives 300.
uint32_t rst_jbig_get32(JbigCodecContext* ctx) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | rst_jbig_get_byte(ctx);
  return v;
}

void rst_jbig_put_byte(JbigCodecContext* ctx, uint8_t byte) { ctx->io.out(ctx, byte, ctx->io_user); }

void rst_jbig_put32(JbigCodecContext* ctx, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) rst_jbig_put_byte(ctx, static_cast<uint8_t>(value >> shift));
}

void rst_jbig_begin_line(JbigCodecContext* ctx) {
  // Lines come after a start, which makes the buffers; a record stepped
  // without one gets them here.
  if (!ctx->lines && rst_jbig_make_lines(ctx)) return;
  JbigPlaneRecord& pr = ctx->planes[ctx->plane];
  ctx->ref_line1 = pr.ref1;
  ctx->ref_line2 = pr.ref2;
  bool stripe_start = ctx->line % ctx->l0 == 0;
  if (pr.reset && stripe_start) {
    std::memset(ctx->ref_line1, 0, rst_jbig_line_bytes(ctx));
    std::memset(ctx->ref_line2, 0, rst_jbig_line_bytes(ctx));
  }
  // Moves queued on the context since the last stripe start now pass to the plane whose stripe
  // begins, and the queue is emptied for the next one.
  if (stripe_start || ctx->line >= ctx->yd) {
    pr.moves_count = ctx->atmove_count;
    std::memcpy(pr.moves_line, ctx->atmove_line, sizeof pr.moves_line);
    std::memcpy(pr.moves_tx, ctx->atmove_tx, sizeof pr.moves_tx);
    std::memcpy(pr.moves_ty, ctx->atmove_ty, sizeof pr.moves_ty);
    ctx->atmove_count = 0;
  }
  uint32_t in_stripe = ctx->line % ctx->l0;
  while (pr.moves_count && pr.moves_line[pr.moves_count - 1] == in_stripe) {
    --pr.moves_count;
    pr.tx = pr.moves_tx[pr.moves_count];
    pr.ty = pr.moves_ty[pr.moves_count];
  }
  // Up to 24 the adaptive pixel can be taken from a 32-bit window of recent pixels; beyond that it
  // is fetched from the line buffer. Classes 3 to 5 repeat the split for the three-line template.
  uint8_t cls = pr.tx == 0 ? 0 : pr.tx <= 24 ? 1 : 2;
  ctx->template_class = static_cast<uint8_t>(ctx->options & kJbigLrltwo ? cls : cls + 3);
}

void rst_jbig_end_line(JbigCodecContext* ctx) {
  JbigPlaneRecord& pr = ctx->planes[ctx->plane];
  uint8_t* done = ctx->current_line;
  // Rotates pointers instead of copying pixels: the finished line becomes y-1, the old y-1 becomes
  // y-2, and the old y-2 buffer is reused for the next line of whichever plane follows.
  ctx->current_line = pr.ref2;
  pr.ref2 = pr.ref1;
  pr.ref1 = done;
  ++ctx->line;
  if (ctx->line % ctx->l0 != 0 && ctx->line < ctx->yd) return;
  // The marker that closed this stripe decides how the plane's next stripe starts, so state must
  // already hold it here.
  pr.reset = (ctx->state & 0xFF) == kJbigStripeReset;
  // With kJbigSmid the planes take turns stripe by stripe, so line jumps back for the next plane;
  // otherwise a plane runs through all its stripes before the next begins at stripe 0.
  if (ctx->order & kJbigSmid) {
    if (++ctx->plane >= ctx->p) {
      ctx->plane = 0;
      ++ctx->stripe;
    }
  } else {
    ++ctx->stripe;
    if (ctx->line >= ctx->yd) {
      ctx->stripe = 0;
      ++ctx->plane;
    }
  }
  // The product needs 64 bits: with l0 = 0x80000000 and stripe 2 a 32-bit one would wrap to 0 and
  // start the image again.
  uint64_t next = static_cast<uint64_t>(ctx->l0) * ctx->stripe;
  ctx->line = static_cast<uint32_t>(next);
  // Parks the cursor at the end, where line equals yd and plane equals p. For yd = 300 and l0 =
  // 128 the stripe becomes 299 / 128 + 1 = 3, the number of stripes.
  if (next >= ctx->yd || ctx->plane >= ctx->p) {
    ctx->line = ctx->yd;
    ctx->stripe = (ctx->yd - 1) / ctx->l0 + 1;
    ctx->plane = ctx->p;
  }
}

void rst_jbig_copy_line_in(JbigCodecContext* ctx, const uint8_t* pixels) {
  uint32_t n = rst_jbig_line_bytes(ctx);
  std::memcpy(ctx->current_line, pixels, n);
  // Clears the unused low bits of the last byte, since whole bytes are compared and used as
  // context. For 3 pixels, 0xFF00 >> 3 is 0x1FE0, whose low byte 0xE0 keeps the top three bits.
  if (ctx->xd & 7) ctx->current_line[n - 1] &= static_cast<uint8_t>(0xFF00 >> (ctx->xd & 7));
}

void rst_jbig_copy_line_out(JbigCodecContext* ctx, uint8_t* pixels) {
  std::memcpy(pixels, ctx->current_line, rst_jbig_line_bytes(ctx));
}

// Needs ref_line1 from rst_jbig_begin_line. The result sits in bit 7, as lntp does.
uint8_t rst_jbig_line_differs(const JbigCodecContext* ctx) {
  return std::memcmp(ctx->current_line, ctx->ref_line1, rst_jbig_line_bytes(ctx)) ? 0x80 : 0;
}

void rst_jbig_repeat_line(JbigCodecContext* ctx) {
  std::memcpy(ctx->current_line, ctx->ref_line1, rst_jbig_line_bytes(ctx));
}

void rst_jbig_queue_atmove(JbigCodecContext* ctx, uint32_t yat, uint8_t tx, uint8_t ty) {
  if (ctx->atmove_count >= kJbigMoveQueue) {
    rst_jbig_set_error(ctx, kJbigMovesFull);
    return;
  }
  int stx = static_cast<int8_t>(tx);  // NOLINT(bugprone-signed-char-misuse): tx is a signed byte
  // With ty = 0 the pixel lies on the running line, so only those to the left, already coded, may
  // be named; a negative tx needs ty above 0.
  bool tx_ok = ty != 0 ? stx >= -ctx->mx && stx <= ctx->mx : stx >= 0 && stx <= ctx->mx;
  if (!tx_ok) {
    rst_jbig_set_error(ctx, kJbigBadTx);
    tx = 0;
  }
  if (ty > ctx->my) {
    rst_jbig_set_error(ctx, kJbigBadTy);
    ty = 0;
  }
  int at = ctx->atmove_count++;
  // Insertion keeps the highest line first. A move for an equal line goes in front of the earlier
  // one, so it is taken off later and its values win.
  while (at > 0 && yat >= ctx->atmove_line[at - 1]) {
    ctx->atmove_line[at] = ctx->atmove_line[at - 1];
    ctx->atmove_tx[at] = ctx->atmove_tx[at - 1];
    ctx->atmove_ty[at] = ctx->atmove_ty[at - 1];
    --at;
  }
  ctx->atmove_line[at] = yat;
  ctx->atmove_tx[at] = tx;
  ctx->atmove_ty[at] = ty;
}

void rst_jbig_apply_newlen(JbigCodecContext* ctx, uint32_t yd) {
  // A new height may only shorten the image: 0 would leave no stripe and a
  // larger one would run past the height announced in the header.
  if (!(ctx->options & kJbigVlength) || yd == 0 || yd > ctx->yd) {
    rst_jbig_set_error(ctx, kJbigBadNewlen);
    return;
  }
  // The height is read afresh for every line, so the cut already counts for the line in progress.
  ctx->yd = yd;
}
