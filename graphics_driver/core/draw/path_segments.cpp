// Solid path segments and the segment helpers of the path walk (see
// path_drawing.h).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "graphics_driver/core/draw/band_engine.h"
#include "graphics_driver/core/draw/path_drawing.h"
#include "graphics_driver/core/draw/polygon_relations.h"
#include "graphics_driver/core/draw/band_surface.h"
#include "graphics_driver/job_output/band_sink.h"

namespace {

// Saturates instead of wrapping, so a coordinate pushed past the 32-bit range stays at its own end
// of it.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// NaN is caught first because it passes through std::clamp unchanged, and converting it to an
// integer is undefined.
int32_t Clamp32(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(
      std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

}  // namespace

// Callers use the result as an exclusive row bound. The division counts the whole rows the buffer
// holds, so no span lands past its end; without a stream or buffer the limit is 0 and the line
// loops do not run.
int64_t BandRowLimit(const JobOutputStream* stream) {
  if (!stream) return 0;
  const BandSurface& r = *StreamBandSurface(stream);
  if (!r.bandBuffer || r.bytesPerRow == 0) return 0;
  return std::max<int64_t>(0,
                           std::min<int64_t>(int64_t(r.bandBottom) - r.bandTop + 1, r.bandBufferSize / r.bytesPerRow));
}

// y grows downward. From (0,0) to (10,4) the direction is 4 and dx 10 exceeds dy 4, which gives
// 24. A segment of no length takes the first test and comes out as 3.
int ClassifySegment(const PolySegment& s) {
  if (s.y0 == s.y1) return s.x0 < s.x1 ? 1 : 3;
  if (s.x0 == s.x1) return s.y0 < s.y1 ? 4 : 2;
  const int direction = s.x0 < s.x1 ? (s.y0 < s.y1 ? 4 : 1) : (s.y0 < s.y1 ? 3 : 2);
  const int64_t dx = std::llabs(int64_t(s.x1) - s.x0), dy = std::llabs(int64_t(s.y1) - s.y0);
  return direction + (dy == dx ? 10 : dy < dx ? 20 : 30);
}

// A positive k moves a level segment down and any other to the right. On a slant, m is dx/dy and
// the move is (ox, -oy), at right angles to the segment: for (0,0) to (30,40) and k = 5, m is
// 0.75, across is 4 and oy is 3, so both ends move by (4,-3).
PolySegment OffsetSegment(const PolySegment& s, int32_t k) {
  PolySegment out = s;
  if (s.y0 == s.y1) {
    out.y0 = out.y1 = Clamp32(int64_t(s.y0) + k);
    return out;
  }
  if (s.x0 == s.x1) {
    out.x0 = out.x1 = Clamp32(int64_t(s.x0) + k);
    return out;
  }
  // The slope and k squared in single precision, the rest in double.
  const float m = float(int64_t(s.x1) - s.x0) / float(int64_t(s.y1) - s.y0);
  const float k2 = float(k) * float(k);
  const double across = std::sqrt(double(k2) / (double(m) * double(m) + 1.0));
  int64_t ox = int64_t(std::trunc(across));
  // When the sideways part truncates to 0, as for k = 1 at 45 degrees (0.7), the whole of k goes
  // into y. Otherwise both parts could vanish and a one-dot line would enclose no area.
  int64_t oy = ox == 0 ? std::llabs(int64_t(k)) : int64_t(std::trunc(std::fabs(double(m)) * across));
  if (m < 0) oy = -oy;
  // Squaring k lost its sign, so it is put back here on both parts.
  if (k < 0) {
    ox = -ox;
    oy = -oy;
  }
  out.x0 = Clamp32(int64_t(s.x0) + ox);
  out.x1 = Clamp32(int64_t(s.x1) + ox);
  out.y0 = Clamp32(int64_t(s.y0) - oy);
  out.y1 = Clamp32(int64_t(s.y1) - oy);
  return out;
}

void DrawWideSegment(JobOutputStream* stream, const PolySegment& s, const RECTL& bounds, int32_t w) {
  if (w < 1) w = 1;
  // c rows lie above the line and the rest from it downward: w = 4 at y = 10 covers rows 8 to 11.
  const int32_t c = w / 2;
  const int64_t rowLimit = BandRowLimit(stream);
  if (s.y0 == s.y1) {
    const int64_t y = s.y0;
    int64_t x0 = std::min(s.x0, s.x1), x1 = std::max(s.x0, s.x1);
    // The test uses the line's own y, whatever its width.
    if (y < bounds.top || y > bounds.bottom || x1 < bounds.left || x0 > bounds.right) return;
    x0 = std::max<int64_t>(x0, bounds.left);
    x1 = std::min<int64_t>(x1, bounds.right);
    // The end dot x1 is not drawn.
    const int64_t first = std::max<int64_t>(y - c, 0), last = std::min<int64_t>(y - c + w, rowLimit);
    for (int64_t row = first; row < last; ++row) FillSpan(stream, int32_t(x0), int32_t(row), Clamp32(x1 - x0));
    return;
  }
  if (s.x0 == s.x1) {
    const int64_t x = s.x0;
    const int64_t y0 = std::min(s.y0, s.y1), y1 = std::max(s.y0, s.y1);
    if (x < bounds.left || x > bounds.right || y1 < bounds.top || y0 > bounds.bottom) return;
    const int64_t first = std::max<int64_t>({y0, bounds.top, 0});
    // The larger y is left out, like the larger x of a level line: y 5 to 9 fills rows 5 to 8, in
    // whichever direction the segment runs.
    const int64_t last = std::min<int64_t>({y1, bounds.bottom, rowLimit});
    for (int64_t row = first; row < last; ++row) FillSpan(stream, Clamp32(x - c), int32_t(row), w);
    return;
  }
  DrawSegmentQuadrilateral(stream, s, bounds, w);
}

void DrawSegmentQuadrilateral(JobOutputStream* stream, const PolySegment& s, const RECTL& bounds, int32_t w,
                              bool direct) {
  if (w < 1) w = 1;
  const int32_t c = w / 2, d = w - c;
  // The larger half d goes to the left of travel: above a segment running
  // right, below one running left.
  const int direction = ClassifySegment(s) % 10;
  // a and b get opposite signs, so the two copies lie on either side of the segment. With w = 5, a
  // segment running down has offsets 3 and -2, one running up -3 and 2.
  int32_t a = d, b = c;
  if (direction == 1 || direction == 2) a = -a;
  if (direction == 3 || direction == 4) b = -b;
  const PolySegment A = OffsetSegment(s, a), B = OffsetSegment(s, b);
  // Along A and back along B, so that the outline does not cross itself.
  const POINTL quad[4] = {{A.x0, A.y0}, {A.x1, A.y1}, {B.x1, B.y1}, {B.x0, B.y0}};
  // Where the bounds' top is the band's, the quadrilateral's columns are
  // taken from where they start above it, as in one band.
  RECTL area = bounds;
  if (area.top <= 0) area.top = std::min({area.top, A.y0, A.y1, B.y0, B.y1});
  // A one-dot line's offset copy is the segment a row up or down.
  const int64_t shift = int64_t{A.y0} - s.y0;
  // With w = 1, c is 0 and B is the segment itself. For (0,0) to (10,5), A is (0,-1) to (10,4), a
  // shift of -1. If clamping or rounding moved the copy in some other way, the general fill takes
  // over.
  if (direct && w == 1 && B.x0 == s.x0 && B.y0 == s.y0 && B.x1 == s.x1 && B.y1 == s.y1 && A.x0 == s.x0 &&
      A.x1 == s.x1 && int64_t{A.y1} - s.y1 == shift && (shift == 1 || shift == -1)) {
    FillSliver(stream, s, static_cast<int32_t>(shift), &area);
    return;
  }
  FillPolygon(stream, quad, 4, &area, w);
}

// Truncated, so (0,0) to (3,5) gives 5; only equal points give 0.
int32_t Distance(POINTL a, POINTL b) { return Clamp32(std::trunc(std::hypot(double(b.x) - a.x, double(b.y) - a.y))); }

// The result is not held to the segment's end: the dashed walk detects the end by finding the
// point beyond it. Axis-aligned steps are exact, which that walk relies on when it skips whole
// pattern rounds.
POINTL AdvancePointAlongSegment(POINTL point, const PolySegment& s, int32_t n) {
  if (s.y0 == s.y1) return POINTL{Clamp32(int64_t(point.x) + (s.x1 >= s.x0 ? n : -int64_t(n))), point.y};
  if (s.x0 == s.x1) return POINTL{point.x, Clamp32(int64_t(point.y) + (s.y1 >= s.y0 ? n : -int64_t(n)))};
  const double dx = double(s.x1) - s.x0, dy = double(s.y1) - s.y0;
  const double m = dy / dx;
  const double f = std::sqrt(1.0 / (m * m + 1.0));
  // The sign follows y; x then takes the opposite sign where the slope is negative. Ten dots along
  // (0,20) to (40,0) give ox = 8 and oy = -4.
  const double step = s.y1 > s.y0 ? double(n) : -double(n);
  double ox = std::trunc(f * step);
  if (m < 0) ox = -ox;
  const double oy = std::trunc(std::fabs(m) * f * step);
  POINTL out{Clamp32(double(point.x) + ox), Clamp32(double(point.y) + oy)};
  // Back onto the segment: across the segment's thin side.
  const int32_t left = std::min(s.x0, s.x1), right = std::max(s.x0, s.x1);
  const int32_t top = std::min(s.y0, s.y1), bottom = std::max(s.y0, s.y1);
  POINTL hit{};
  // Truncating both parts would let repeated steps drift off the line, so the longer axis is kept
  // and the other coordinate recomputed. A point past the end meets nothing and stays as it is.
  if (std::fabs(dy) > std::fabs(dx)) {
    const PolySegment across{left, out.y, right, out.y};
    if (left < right && IntersectSegments(across, s, &hit) != 0) out.x = hit.x;
  } else {
    const PolySegment across{out.x, top, out.x, bottom};
    if (top < bottom && IntersectSegments(across, s, &hit) != 0) out.y = hit.y;
  }
  return out;
}

int32_t AppendOutlineSegment(const PolySegment& s, POINTL* outline, uint32_t count, uint32_t capacity) {
  if (!outline || count >= capacity) return -1;
  const POINTL start{s.x0, s.y0}, end{s.x1, s.y1};
  if (count == 0) {
    outline[count++] = start;
    if (count < capacity) outline[count++] = end;
    return int32_t(count);
  }
  const POINTL last = outline[count - 1];
  // A start that differs from the last point, as after a clipped gap, is added and so joined by a
  // straight edge. The triangle (0,0), (10,0), (10,10) gives counts 2, 3 and 3. Room is checked
  // for each point because one call can add two.
  if ((start.x != last.x || start.y != last.y) && count < capacity) outline[count++] = start;
  // A figure that returns to its start adds no closing point.
  if ((end.x != outline[0].x || end.y != outline[0].y) && count < capacity) outline[count++] = end;
  return int32_t(count);
}
