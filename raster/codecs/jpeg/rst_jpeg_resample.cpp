// The plane resamplers of the JPEG core.
#include "raster/codecs/jpeg/rst_jpeg_resample.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Resizes component planes of 8-bit samples by whole factors, working inside the source's own
// memory. Each basic resampler copies the source record, gives the target the same start and
// stride through set_size, then rewrites the rows in an order that reads a sample before it is
// overwritten. The combined ones chain two of these through a temporary plane record, which is not
// a second buffer. rst_jpeg_select_resamplers stores one function and its two factors per
// component, and leaves the function null where both factors are 1.
int32_t shift_of(int32_t factor) { return factor / 2; }

#if defined(__SSE2__)
// The sums of the byte pairs of 16 bytes, in eight 16-bit lanes.
inline __m128i pair_sums(__m128i v) {
  // The mask keeps the even bytes and the shift brings down the odd ones, so bytes 10 and 13 give
  // a lane of 23. A pair sums to at most 510 and two pairs to 1020, so the 16-bit lanes cannot
  // overflow.
  return _mm_add_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), _mm_srli_epi16(v, 8));
}

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// The target takes over the source's memory, and only the size changes. A widened row must
// therefore fit within the stride, and the added rows within the plane's buffer.
void set_size(JpegPlane& t, const JpegPlane& s, int32_t width, int32_t rows) {
  t.start = s.start;
  t.row = s.start;
  t.stride = s.stride;
  t.width = width;
  t.rows = rows;
}

}  // namespace

void rst_jpeg_replicate_h(const JpegPlane& s, JpegPlane& t, int32_t h, int32_t, int32_t width, int32_t rows) {
  // Copied by value because s and t may be the same record, which set_size then overwrites.
  JpegPlane src = s;
  set_size(t, src, width, rows);
  for (int32_t y = rows - 1; y >= 0; --y) {
    const uint8_t* in = src.start + int64_t{y} * src.stride;
    uint8_t* out = t.start + int64_t{y} * t.stride;
    // Backwards, so that a row widened in place reads each sample before
    // it is overwritten; doubling, the common case, without a division.
    if (h == 2) {
      int32_t x = width;
#if defined(__SSE2__)
      // The samples past the last multiple of 16, then sixteen from eight at
      // a time: each step reads below where it writes (or, at 0, before).
      for (; x % 16; --x) out[x - 1] = in[(x - 1) >> 1];
      // For a width of 35 the loop above fills 34 down to 32; this one then fills 16 to 31 from
      // in[8] to in[15], and 0 to 15 from in[0] to in[7].
      for (x -= 16; x >= 0; x -= 16) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + x / 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi8(v, v));
      }
#else
      for (; x > 0; --x) out[x - 1] = in[(x - 1) >> 1];
#endif
    } else {
      for (int32_t x = width - 1; x >= 0; --x) out[x] = in[x / h];
    }
  }
}

void rst_jpeg_replicate_v(const JpegPlane& s, JpegPlane& t, int32_t, int32_t v, int32_t width, int32_t rows) {
  JpegPlane src = s;
  set_size(t, src, width, rows);
  // Bottom-up, since row y reads row y / v, which is never below it: with v of 2, row 5 comes from
  // row 2. Run from the top, row 1 would be overwritten while rows 2 and 3 still need it.
  for (int32_t y = rows - 1; y >= 0; --y) {
    const uint8_t* in = src.start + int64_t{y / v} * src.stride;
    uint8_t* out = t.start + int64_t{y} * t.stride;
    // Row 0 is its own source and needs no copy. A negative width would become a huge size_t,
    // hence the clamp to 0.
    if (in != out) std::memmove(out, in, size_t(width > 0 ? width : 0));
  }
}

void rst_jpeg_replicate_hv(const JpegPlane& s, JpegPlane& t, int32_t h, int32_t v, int32_t width, int32_t rows) {
  JpegPlane mid;
  // Widens just the source rows that the second step repeats, rounded up: 5 target rows at v of 2
  // need 3.
  rst_jpeg_replicate_h(s, mid, h, 1, width, (rows + v - 1) / v);
  rst_jpeg_replicate_v(mid, t, 1, v, width, rows);
}

void rst_jpeg_average_h(const JpegPlane& s, JpegPlane& t, int32_t h, int32_t, int32_t width, int32_t rows) {
  JpegPlane src = s;
  set_size(t, src, width, rows);
  int32_t shift = shift_of(h);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* in = src.start + int64_t{y} * src.stride;
    uint8_t* out = t.start + int64_t{y} * t.stride;
    int32_t x = 0;
#if defined(__SSE2__)
    // Halving, sixteen samples from 32 a step; in place each step reads its
    // samples before it writes below them.
    if (h == 2)
      for (; width - x >= 16; x += 16) {
        __m128i lo = _mm_srli_epi16(pair_sums(load16(in + 2 * x)), 1);
        __m128i hi = _mm_srli_epi16(pair_sums(load16(in + 2 * x + 16)), 1);
        // The halved sums are at most 255, so the saturating pack leaves them as they are and the
        // result equals that of the scalar loop.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
      }
#endif
    for (; x < width; ++x) {
      int32_t sum = 0;
      for (int32_t i = 0; i < h; ++i) sum += in[x * h + i];
      // Rounds down: 10 and 13 give 23 >> 1 = 11. The shift is half the factor, which equals a
      // division by the factor for 1, 2 and 4 only.
      out[x] = uint8_t(sum >> shift);
    }
  }
}

void rst_jpeg_average_v(const JpegPlane& s, JpegPlane& t, int32_t, int32_t v, int32_t width, int32_t rows) {
  JpegPlane src = s;
  set_size(t, src, width, rows);
  int32_t shift = shift_of(v);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = t.start + int64_t{y} * t.stride;
    for (int32_t x = 0; x < width; ++x) {
      int32_t sum = 0;
      for (int32_t i = 0; i < v; ++i) sum += src.start[int64_t{y * v + i} * src.stride + x];
      // Written after all v samples of this column are read; in place, row 0 is both target and
      // source, but the later columns do not read column x.
      out[x] = uint8_t(sum >> shift);
    }
  }
}

void rst_jpeg_average_hv(const JpegPlane& s, JpegPlane& t, int32_t h, int32_t v, int32_t width, int32_t rows) {
  JpegPlane src = s;
  set_size(t, src, width, rows);
  int32_t shift = shift_of(h) * 2;  // h x h samples, h of 2 or 4
  if (h == 2 && v == 2) {
    // 4:2:0, the common case, with fixed loops. In place the row written is
    // never behind the samples still to read.
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* a = src.start + int64_t{2 * y} * src.stride;
      const uint8_t* b = a + src.stride;
      uint8_t* out = t.start + int64_t{y} * t.stride;
      int32_t x = 0;
#if defined(__SSE2__)
      for (; width - x >= 16; x += 16) {
        __m128i lo = _mm_srli_epi16(_mm_add_epi16(pair_sums(load16(a + 2 * x)), pair_sums(load16(b + 2 * x))), 2);
        __m128i hi =
            _mm_srli_epi16(_mm_add_epi16(pair_sums(load16(a + 2 * x + 16)), pair_sums(load16(b + 2 * x + 16))), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
      }
#endif
      // Samples 10, 11, 12 and 14 sum to 47 and give 11. This loop also finishes the last columns,
      // fewer than 16, after the vector steps.
      for (; x < width; ++x) out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
    }
    return;
  }
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = t.start + int64_t{y} * t.stride;
    for (int32_t x = 0; x < width; ++x) {
      int32_t sum = 0;
      for (int32_t j = 0; j < v; ++j)
        for (int32_t i = 0; i < h; ++i) sum += src.start[int64_t{y * v + j} * src.stride + x * h + i];
      out[x] = uint8_t(sum >> shift);
    }
  }
}

void rst_jpeg_average_v_replicate_h(const JpegPlane& s, JpegPlane& t, int32_t h, int32_t v, int32_t width,
                                    int32_t rows) {
  JpegPlane mid;
  // Narrows the rows first, over the source columns alone, rounded up: a width of 5 at h of 2
  // needs 3 columns, which the second step spreads over 5.
  rst_jpeg_average_v(s, mid, 1, v, (width + h - 1) / h, rows);
  rst_jpeg_replicate_h(mid, t, h, 1, width, rows);
}

void rst_jpeg_average_8(const JpegPlane& s, JpegPlane& t, int32_t h, int32_t v, int32_t width, int32_t rows) {
  JpegPlane src = s;
  set_size(t, src, width, rows);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = t.start + int64_t{y} * t.stride;
    for (int32_t x = 0; x < width; ++x) {
      int32_t sum = 0;
      for (int32_t j = 0; j < v; ++j)
        for (int32_t i = 0; i < h; ++i) sum += src.start[int64_t{y * v + j} * src.stride + x * h + i];
      // The fixed shift divides by 8, so h * v has to be 8, as with factors of 2 and 4.
      out[x] = uint8_t(sum >> 3);
    }
  }
}

void rst_jpeg_pick_hv(const JpegPlane& s, JpegPlane& t, int32_t h, int32_t v, int32_t width, int32_t rows) {
  JpegPlane src = s;
  set_size(t, src, width, rows);
  for (int32_t y = 0; y < rows; ++y) {
    // Keeps the top left sample of each h x v cell and drops the others.
    const uint8_t* in = src.start + int64_t{y * v} * src.stride;
    uint8_t* out = t.start + int64_t{y} * t.stride;
    for (int32_t x = 0; x < width; ++x) out[x] = in[x * h];
  }
}

void rst_jpeg_pick_h(const JpegPlane& s, JpegPlane& t, int32_t h, int32_t, int32_t width, int32_t rows) {
  rst_jpeg_pick_hv(s, t, h, 1, width, rows);
}

void rst_jpeg_select_resamplers(JpegCodecContext* c, int32_t encoding, int32_t mode) {
  for (int32_t i = 0; i < c->components && i < 4; ++i) {
    JpegComponent& comp = c->comp[i];
    comp.resampler = nullptr;
    comp.resample_h = comp.resample_v = 1;
    if (encoding) {
      // The divisors are read as three horizontal factors, then three vertical ones, so a fourth
      // component keeps a null resampler and factors of 1.
      if (i > 2) continue;
      int32_t h = c->divisors[i];
      int32_t v = c->divisors[3 + i];
      bool pick = mode == 0 || mode == 2;
      comp.resample_h = h;
      comp.resample_v = v;
      if (h == v) {
        if (h != 1) comp.resampler = pick ? rst_jpeg_pick_hv : rst_jpeg_average_hv;
      } else if (v == 1) {
        comp.resampler = pick ? rst_jpeg_pick_h : rst_jpeg_average_h;
      } else if (h == 1) {
        comp.resampler = rst_jpeg_average_v;
      } else {
        comp.resampler = rst_jpeg_average_8;
      }
      continue;
    }
    // Decoding: the plane's samples per MCU against the first component's.
    int32_t have_h = comp.h * 8 / comp.out_scale;
    int32_t have_v = comp.v * 8 / comp.out_scale;
    int32_t want_h = c->hmax * 8 / c->scale;
    int32_t want_v = c->vmax * 8 / c->scale;
    bool up_h = have_h < want_h, up_v = have_v < want_v;
    bool down_v = have_v > want_v;
    int32_t fh = up_h ? want_h / have_h : 1;
    if (have_h > want_h) fh = have_h / want_h;
    int32_t fv = up_v ? want_v / have_v : down_v ? have_v / want_v : 1;
    comp.resample_h = fh;
    comp.resample_v = fv;
    if (fh == 1 && fv == 1) continue;
    // Arises when hmax is 4, vmax 1 and scale 2: a 1 x 1 component at out_scale 1 has 8 x 8
    // against 16 x 4, so rows are averaged in pairs and samples doubled.
    if (down_v && up_h) {
      comp.resampler = rst_jpeg_average_v_replicate_h;
    } else if (down_v && fh == 1) {
      comp.resampler = rst_jpeg_average_v;
    } else if (up_h && up_v) {
      comp.resampler = rst_jpeg_replicate_hv;
    } else if (up_h && fv == 1) {
      comp.resampler = rst_jpeg_replicate_h;
    } else if (up_v && fh == 1) {
      comp.resampler = rst_jpeg_replicate_v;
    } else if (have_h > want_h && fv == 1) {
      comp.resampler = rst_jpeg_average_h;
    } else {
      comp.resampler = rst_jpeg_average_hv;
    }
  }
}
