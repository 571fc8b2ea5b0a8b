// Point, segment and rectangle relations of the polygon geometry (see
// polygon_relations.h).
#include "graphics_driver/core/draw/polygon_relations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// In range, the cast drops the fraction toward zero. NaN and the limits are dealt with first,
// because converting a double that int32_t cannot hold is undefined.
int32_t ClampToLong(double v) {
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// The bounds may come in either order, so callers pass segment ends unsorted.
bool Between(int64_t v, int64_t a, int64_t b) { return v >= std::min(a, b) && v <= std::max(a, b); }
bool StrictlyBetween(int64_t v, int64_t a, int64_t b) { return v > std::min(a, b) && v < std::max(a, b); }

POINTL Start(const PolySegment& s) { return POINTL{s.x0, s.y0}; }
POINTL End(const PolySegment& s) { return POINTL{s.x1, s.y1}; }
bool Same(POINTL a, POINTL b) { return a.x == b.x && a.y == b.y; }

}  // namespace

bool IsHorizontal(const PolySegment& s) { return s.y0 == s.y1; }
// A segment of zero length counts as horizontal, never as vertical, so no segment is both.
bool IsVertical(const PolySegment& s) { return s.y0 != s.y1 && s.x0 == s.x1; }
bool IsAxisAligned(const PolySegment& s) { return s.y0 == s.y1 || s.x0 == s.x1; }

int AxisSegmentsRelation(const PolySegment& a, const PolySegment& b) {
  if (!IsAxisAligned(a) || !IsAxisAligned(b)) return 0;
  if (IsHorizontal(a) == IsHorizontal(b)) return 0;  // parallel segments never meet
  // Exactly one of the two is horizontal here, so h.y0 and v.x0 hold along their whole segments
  // and the range tests below decide everything. For h (0,5)-(10,5) and v (10,0)-(10,9), x 10 is
  // in h's range but not strictly, which gives 2.
  const PolySegment& h = IsHorizontal(a) ? a : b;
  const PolySegment& v = IsHorizontal(a) ? b : a;
  if (!Between(v.x0, h.x0, h.x1) || !Between(h.y0, v.y0, v.y1)) return 0;
  if (StrictlyBetween(v.x0, h.x0, h.x1) && StrictlyBetween(h.y0, v.y0, v.y1)) return 1;
  return 2;
}

int AxisLineEdgeRelation(const PolySegment& line, const PolySegment& edge) {
  // The line's fixed coordinate and the edge's extent across it.
  int64_t fixed, e0, e1;
  if (IsHorizontal(line)) {
    fixed = line.y0, e0 = edge.y0, e1 = edge.y1;
  } else {
    fixed = line.x0, e0 = edge.x0, e1 = edge.x1;
  }
  // This tells whether the edge reaches the line's row or column. The side tests below tell
  // whether the line's two ends straddle the edge, and a meeting needs both.
  if (!Between(fixed, e0, e1)) return 0;
  const int s0 = SideOfLine(Start(line), edge);
  const int s1 = SideOfLine(End(line), edge);
  if (s0 != 0 && s0 == s1) return 0;
  if (s0 == 0 && s1 == 0) return 0;  // all four points on one line
  // Line (0,5)-(10,5) with edge (2,0)-(6,10) has its ends on sides 2 and 1, and 5 lies strictly
  // between 0 and 10, so the answer is 1. If the edge started at (2,5) instead, 5 would equal e0
  // and the answer would be 2.
  if (s0 != 0 && s1 != 0 && StrictlyBetween(fixed, e0, e1)) return 1;
  return 2;
}

// Compares the two products of the cross product instead of subtracting them. Each difference is
// taken in double, since it can exceed 32 bits. For s (0,0)-(10,0) and p (5,3), a is 30 and b is
// 0, which gives 2. A segment of zero length gives 0 for every point.
int SideOfLine(POINTL p, const PolySegment& s) {
  const double a = (double(s.x1) - s.x0) * (double(p.y) - s.y0);
  const double b = (double(s.y1) - s.y0) * (double(p.x) - s.x0);
  return a > b ? 2 : a < b ? 1 : 0;
}

int SideOfAxisLine(POINTL p, const PolySegment& line) {
  if (IsHorizontal(line) ? p.y == line.y0 : p.x == line.x0) return 0;
  return SideOfLine(p, line);
}

// Only compares p with the four ends and does not check that p lies on either segment. A crossing
// rounded onto an end therefore counts as that end.
int IntersectionEndpointClass(const PolySegment& a, const PolySegment& b, POINTL p) {
  const bool endOfA = Same(p, Start(a)) || Same(p, End(a));
  const bool endOfB = Same(p, Start(b)) || Same(p, End(b));
  if (endOfA && endOfB) return 4;
  if (endOfA) return 2;
  if (endOfB) return 3;
  return 1;
}

// Solves the two equations by determinants. For a (0,0)-(10,10) and b (0,10)-(10,0), det is 200
// and both parameters are 0.5, which gives 1. When the segments are parallel, t and u are left
// unwritten; otherwise they are stored even if the result is 0.
int SegmentIntersectionParameters(const PolySegment& a, const PolySegment& b, double* t, double* u) {
  // a.end + t da = b.end + u db, da and db running from end to start.
  const double dax = double(a.x0) - a.x1, day = double(a.y0) - a.y1;
  const double dbx = double(b.x0) - b.x1, dby = double(b.y0) - b.y1;
  const double rx = double(b.x1) - a.x1, ry = double(b.y1) - a.y1;
  const double det = dbx * day - dax * dby;
  // The coordinates are integers, so det is a whole number and this amounts to a test for zero,
  // made before the divisions.
  if (std::fabs(det) < 1e-7) return 0;
  const double tt = (dbx * ry - dby * rx) / det;
  const double uu = (dax * ry - day * rx) / det;
  if (t) *t = tt;
  if (u) *u = uu;
  if (tt < 0.0 || tt > 1.0 || uu < 0.0 || uu > 1.0) return 0;
  if (tt > 0.0 && tt < 1.0 && uu > 0.0 && uu < 1.0) return 1;
  return 2;
}

// Does not check that the segments meet, so callers test the relation first. Row 5 against
// (0,0)-(3,10) gives x 1.5, rounded to 2.
POINTL IntersectAxisSegmentWithSegment(const PolySegment& axisSegment, const PolySegment& otherSegment) {
  const PolySegment axis = OrderSegmentLeftToRight(axisSegment);
  const PolySegment o = OrderSegmentLeftToRight(otherSegment);
  if (IsHorizontal(axis)) {
    const int32_t y = axis.y0;
    // A level segment must leave here, since the crossing formula divides by its height.
    if (o.y1 == o.y0) return POINTL{o.x0, y};
    if (o.x1 == o.x0) return POINTL{o.x0, y};
    return POINTL{AxisCrossingAlong(true, y, POINTL{o.x0, o.y0}, POINTL{o.x1, o.y1}), y};
  }
  const int32_t x = axis.x0;
  if (o.x1 == o.x0) return POINTL{x, o.y0};
  return POINTL{x, AxisCrossingAlong(false, x, POINTL{o.x0, o.y0}, POINTL{o.x1, o.y1})};
}

// p may be null, and is written only when the segments meet.
int IntersectSegments(const PolySegment& a, const PolySegment& b, POINTL* p) {
  POINTL at{0, 0};
  if (IsAxisAligned(a) && IsAxisAligned(b)) {
    if (AxisSegmentsRelation(a, b) == 0) return 0;
    at = IsHorizontal(a) ? POINTL{b.x0, a.y0} : POINTL{a.x0, b.y0};
  } else if (IsAxisAligned(a) || IsAxisAligned(b)) {
    const PolySegment& axis = IsAxisAligned(a) ? a : b;
    const PolySegment& other = IsAxisAligned(a) ? b : a;
    if (AxisLineEdgeRelation(axis, other) == 0) return 0;
    at = IntersectAxisSegmentWithSegment(axis, other);
  } else {
    double t = 0;
    if (SegmentIntersectionParameters(a, b, &t, nullptr) == 0) return 0;
    // t counts from a's end, so 0 gives (x1, y1) and 1 gives (x0, y0).
    at = POINTL{ClampToLong(a.x1 + t * (double(a.x0) - a.x1)), ClampToLong(a.y1 + t * (double(a.y0) - a.y1))};
  }
  if (p) *p = at;
  return IntersectionEndpointClass(a, b, at);
}

// A rectangle with no width or height has no inside, so its points give 2.
int PointInRectangle(const RECTL& r, POINTL p) {
  if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) return 0;
  if (p.x > r.left && p.x < r.right && p.y > r.top && p.y < r.bottom) return 1;
  return 2;
}

bool PointInRectangleInclusive(const RECTL& r, POINTL p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// The two ends share the other coordinate, so swapping one is enough.
PolySegment NormalizeSegment(PolySegment s) {
  if (IsHorizontal(s)) {
    if (!(s.x0 < s.x1)) std::swap(s.x0, s.x1);
  } else if (IsVertical(s)) {
    if (!(s.y0 < s.y1)) std::swap(s.y0, s.y1);
  }
  return s;
}

PolySegment OrderSegmentLeftToRight(PolySegment s) {
  if (IsAxisAligned(s)) return NormalizeSegment(s);
  if (!(s.x0 < s.x1)) s = PolySegment{s.x1, s.y1, s.x0, s.y0};
  return s;
}

// Right and bottom are the largest coordinates themselves, not one past them.
RECTL BoundingRect(const POINTL* points, uint32_t n) {
  if (!points || n == 0) return RECTL{0, 0, 0, 0};
  RECTL r{points[0].x, points[0].y, points[0].x, points[0].y};
  for (uint32_t i = 1; i < n; ++i) {
    r.left = std::min(r.left, points[i].x);
    r.top = std::min(r.top, points[i].y);
    r.right = std::max(r.right, points[i].x);
    r.bottom = std::max(r.bottom, points[i].y);
  }
  return r;
}

RectQuad BoundingQuad(const POINTL* points, uint32_t n) { return QuadOfRect(BoundingRect(points, n)); }

// The closing edge from the last point to the first is tested too, and a repeated point passes.
bool IsRectilinearPolygon(const POINTL* points, uint32_t n) {
  if (!points) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const POINTL& p = points[i];
    const POINTL& q = points[i + 1 == n ? 0 : i + 1];
    if (p.x != q.x && p.y != q.y) return false;
  }
  return true;
}

// The kind is not compared, so qsort may leave items at one point in any order.
int ComparePointItems(const void* a, const void* b) {
  const auto* p = static_cast<const IntersectionItem*>(a);
  const auto* q = static_cast<const IntersectionItem*>(b);
  if (p->x != q->x) return p->x < q->x ? -1 : 1;
  if (p->y != q->y) return p->y < q->y ? -1 : 1;
  return 0;
}
