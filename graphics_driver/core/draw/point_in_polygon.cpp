// The point-in-polygon test: crossings of a vertical ray from the point
// toward negative y, counted with the even-odd rule; a vertex the ray passes
// through is counted once, with the edge that ends there, and only when the
// outline goes on to the other side of the ray.
#include <algorithm>
#include <cstdint>

#include "graphics_driver/core/draw/polygon_geometry.h"
#include "graphics_driver/core/draw/polygon_relations.h"

namespace {

// Far enough above any band that the ray leaves every polygon.
constexpr int32_t kRayEnd = -9100000;

// Which side of the ray's column x the point lies on: -1, 0 on it, 1.
int SideOfColumn(int32_t x, POINTL p) { return p.x < x ? -1 : p.x > x ? 1 : 0; }

bool StrictlyApart(int a, int b) { return a != 0 && b != 0 && a != b; }

bool Same(const POINTL& a, const POINTL& b) { return a.x == b.x && a.y == b.y; }

// The neighbours of edge i, passing over repeated points so that a vertex
// written twice still counts as one corner.
const POINTL& PointBefore(const POINTL* points, uint32_t n, uint32_t i) {
  uint32_t k = i;
  for (uint32_t step = 0; step < n; ++step) {
    k = k == 0 ? n - 1 : k - 1;
    if (!Same(points[k], points[i])) break;
  }
  return points[k];
}

const POINTL& PointAfter(const POINTL* points, uint32_t n, uint32_t j) {
  uint32_t k = j;
  for (uint32_t step = 0; step < n; ++step) {
    k = k + 1 == n ? 0 : k + 1;
    if (!Same(points[k], points[j])) break;
  }
  return points[k];
}

// IntersectSegments of the ray (running up from point, not level) and the
// slanted edge p-q whose x stretch holds the ray's column, worked out for
// that case alone: the same side tests and crossing.
int RayAndSlantedEdge(POINTL point, POINTL p, POINTL q, POINTL* at) {
  const auto side = [&](double y) {
    const double a = (double(q.x) - p.x) * (y - p.y);
    const double b = (double(q.y) - p.y) * (double(point.x) - p.x);
    return a > b ? 2 : a < b ? 1 : 0;
  };
  const int s0 = side(point.y), s1 = side(kRayEnd);
  if ((s0 != 0 && s0 == s1) || (s0 == 0 && s1 == 0)) return 0;
  *at = POINTL{point.x, AxisCrossingAlong(false, point.x, p, q)};
  const bool endOfRay = at->y == point.y || at->y == kRayEnd;
  const bool endOfEdge = Same(*at, p) || Same(*at, q);
  if (endOfRay && endOfEdge) return 4;
  if (endOfRay) return 2;
  if (endOfEdge) return 3;
  return 1;
}

}  // namespace

int PointInPolygon(POINTL point, const POINTL* points, uint32_t n) {
  return PointInPolygonOver(point, points, n, EdgeList{nullptr, n});
}

// The vertical ray meets only edges whose x stretch holds its x, so any
// list holding those gives the same count.
int PointInPolygonOver(POINTL point, const POINTL* points, uint32_t n, EdgeList edges) {
  if (!points || n == 0) return 0;
  const PolySegment ray{point.x, point.y, point.x, kRayEnd};
  uint32_t crossings = 0;
  for (uint32_t k = 0; k < edges.count; ++k) {
    const uint32_t i = edges[k];
    const uint32_t j = i + 1 == n ? 0 : i + 1;
    const POINTL& p = points[i];
    const POINTL& q = points[j];
    // An edge whose x stretch misses the ray's column cannot meet it.
    if (point.x < std::min(p.x, q.x) || point.x > std::max(p.x, q.x)) continue;
    if (Same(p, q)) continue;  // a repeated point is no edge
    const PolySegment edge{p.x, p.y, q.x, q.y};
    if (IsVertical(edge)) {
      if (point.y >= std::min(p.y, q.y) && point.y <= std::max(p.y, q.y)) return 2;
      // The ray runs along the edge: it crosses the outline when the outline
      // comes from one side and leaves to the other.
      if (int64_t(point.y) - p.y > 0 && StrictlyApart(SideOfColumn(point.x, PointBefore(points, n, i)),
                                                      SideOfColumn(point.x, PointAfter(points, n, j)))) {
        ++crossings;
      }
      continue;
    }
    POINTL at{};
    const bool slanted = p.x != q.x && p.y != q.y && point.y != kRayEnd;
    switch (slanted ? RayAndSlantedEdge(point, p, q, &at) : IntersectSegments(ray, edge, &at)) {
      case 0: break;
      case 2:
      case 4: return 2;
      case 3:
        // Through a vertex: counted at the edge's end Q, never at P.
        if (at.x == q.x && at.y == q.y && !(at.x == p.x && at.y == p.y) &&
            StrictlyApart(SideOfColumn(point.x, p), SideOfColumn(point.x, PointAfter(points, n, j)))) {
          ++crossings;
        }
        break;
      default: ++crossings; break;
    }
  }
  return int(crossings % 2);
}

int PointInPolygonBounded(const RECTL& bounds, POINTL point, const POINTL* points, uint32_t n) {
  if (!PointInRectangleInclusive(bounds, point)) return 0;
  return PointInPolygon(point, points, n);
}
