// A line cut by a polygon: the points where it meets the outline (crossings
// and touches), sorted along the line and turned into the pieces inside and
// on the polygon (see polygon_geometry.h). The work storage of a line grows
// when the outline is crossed more often than its fixed arrays hold.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics_driver/core/draw/polygon_geometry.h"
#include "graphics_driver/core/draw/polygon_relations.h"
#include "platform/win/base/win_memory.h"

namespace {

// Doubles an array held in the fixed storage or in global memory: false when
// the block cannot be had (the array is unchanged then).
template <typename T>
bool GrowArray(T** data, uint32_t* capacity, const T* fixed) {
  if (*capacity > UINT32_MAX / 2) return false;
  const uint32_t next = *capacity * 2;
  auto* block = static_cast<T*>(GlobalAlloc(GPTR, SIZE_T(next) * sizeof(T)));
  if (!block) return false;
  std::memcpy(block, *data, SIZE_T(*capacity) * sizeof(T));
  if (*data != fixed) GlobalFree(*data);
  *data = block;
  *capacity = next;
  return true;
}

template <typename T>
void FreeArray(T* data, const T* fixed) {
  if (data && data != fixed) GlobalFree(data);
}

bool Same(POINTL a, POINTL b) { return a.x == b.x && a.y == b.y; }

// A touch at a point that is not an end of the edge or the line, where the
// outline comes from one side of the line and goes on to the other, is a
// crossing.
int TouchKind(POINTL at, POINTL p, POINTL q, POINTL before, const PolySegment& line) {
  if (Same(at, p) || Same(at, q) || Same(at, POINTL{line.x0, line.y0}) || Same(at, POINTL{line.x1, line.y1})) {
    return kItemTouch;
  }
  const int sq = SideOfAxisLine(q, line);
  const int sb = SideOfAxisLine(before, line);
  return sq != 0 && sb != 0 && sq != sb ? kItemCrossing : kItemTouch;
}

}  // namespace

ScanLineWork::ScanLineWork()
    : items(fixedItems_),
      itemCount(0),
      itemCapacity(kScanItemsFixed),
      inside(fixedInside_),
      insideCount(0),
      insideCapacity(kScanPiecesFixed),
      boundary(fixedBoundary_),
      boundaryCount(0),
      boundaryCapacity(kScanPiecesFixed),
      failed(false) {}

ScanLineWork::~ScanLineWork() {
  FreeArray(items, fixedItems_);
  FreeArray(inside, fixedInside_);
  FreeArray(boundary, fixedBoundary_);
}

void ScanLineWork::Clear() {
  itemCount = insideCount = boundaryCount = 0;
  failed = false;
}

bool ScanLineWork::Grow(int which) {
  const bool grown = which == kGrowItems    ? GrowArray(&items, &itemCapacity, fixedItems_)
                     : which == kGrowInside ? GrowArray(&inside, &insideCapacity, fixedInside_)
                                            : GrowArray(&boundary, &boundaryCapacity, fixedBoundary_);
  if (!grown) failed = true;
  return grown;
}

namespace {

// The items of an axis line over the given edges; an edge whose stretch
// across the line does not hold the line's fixed coordinate gives none.
void AxisLineItems(const PolySegment& line, const POINTL* points, uint32_t n, EdgeList edges, ScanLineWork* work) {
  const bool horizontal = IsHorizontal(line);
  for (uint32_t k = 0; k < edges.count && !work->failed; ++k) {
    const uint32_t i = edges[k];
    const POINTL p = points[i];
    const POINTL q = points[i + 1 == n ? 0 : i + 1];
    const POINTL before = points[i == 0 ? n - 1 : i - 1];
    const PolySegment edge{p.x, p.y, q.x, q.y};
    int relation = 0;
    POINTL at{};
    if (IsAxisAligned(edge)) {
      relation = AxisSegmentsRelation(line, edge);
      at = horizontal ? POINTL{p.x, line.y0} : POINTL{line.x0, p.y};
    } else {
      relation = AxisLineEdgeRelation(line, edge);
      if (relation != 0) at = IntersectAxisSegmentWithSegment(line, edge);
    }
    if (relation == 1) {
      work->AddItem(at.x, at.y, kItemCrossing);
    } else if (relation == 2) {
      work->AddItem(at.x, at.y, TouchKind(at, p, q, before, line));
    }
  }
}

void RectilinearAxisLineItems(const PolySegment& line, const POINTL* points, uint32_t n, EdgeList edges,
                              ScanLineWork* work) {
  for (uint32_t k = 0; k < edges.count && !work->failed; ++k) {
    const uint32_t i = edges[k];
    const POINTL p = points[i];
    const POINTL q = points[i + 1 == n ? 0 : i + 1];
    const PolySegment edge{p.x, p.y, q.x, q.y};
    const int relation = AxisSegmentsRelation(line, edge);
    if (relation == 0) continue;
    const POINTL at = IsHorizontal(edge) ? POINTL{line.x0, edge.y0} : POINTL{edge.x0, line.y0};
    work->AddItem(at.x, at.y, relation == 1 ? kItemCrossing : kItemTouch);
  }
}

// Coordinates within this range keep every product of the side tests exact
// in double, and lie below the point test's ray end.
constexpr int64_t kExactRange = int64_t{1} << 23;

// Whether the axis line reaches strictly past the polygon's bounds at both
// ends, all within the exact range. Both of its ends then lie off every
// edge's line, on opposite sides, so an edge's relation to it follows from
// the edge's stretch across it alone.
bool LineSpansPolygon(const PolySegment& line, const RECTL& bounds) {
  const auto exact = [](int64_t v) { return v > -kExactRange && v < kExactRange; };
  if (!exact(bounds.left) || !exact(bounds.right) || !exact(bounds.top) || !exact(bounds.bottom)) return false;
  if (!exact(line.x0) || !exact(line.x1) || !exact(line.y0) || !exact(line.y1)) return false;
  if (IsHorizontal(line)) return std::min(line.x0, line.x1) < bounds.left && std::max(line.x0, line.x1) > bounds.right;
  return std::min(line.y0, line.y1) < bounds.top && std::max(line.y0, line.y1) > bounds.bottom;
}

// Whether the point test of a column's first piece, from its top end to its
// first item, must answer outside: the column spans the polygon and its top
// lies far enough above it that the piece's middle is above every place
// the column meets the outline, rounding of the items included, so the
// test's ray up from there meets nothing.
bool ColumnStartsOutside(const PolySegment& line, const RECTL& bounds) {
  constexpr int64_t kMargin = 30;
  return !IsHorizontal(line) && LineSpansPolygon(line, bounds) &&
         std::min(line.y0, line.y1) <= int64_t{bounds.top} - kMargin;
}

// AxisLineItems for a line that spans the polygon (see above): an edge
// strictly across the line's fixed coordinate crosses it, an edge ending on
// it touches, and an edge along it is parallel (a repeated point counts as
// horizontal, as a segment does).
void SpanningAxisLineItems(const PolySegment& line, const POINTL* points, uint32_t n, EdgeList edges,
                           ScanLineWork* work) {
  const bool horizontal = IsHorizontal(line);
  const int32_t fixed = horizontal ? line.y0 : line.x0;
  for (uint32_t k = 0; k < edges.count && !work->failed; ++k) {
    const uint32_t i = edges[k];
    const POINTL p = points[i];
    const POINTL q = points[i + 1 == n ? 0 : i + 1];
    const int32_t e0 = horizontal ? p.y : p.x, e1 = horizontal ? q.y : q.x;
    if (fixed < std::min(e0, e1) || fixed > std::max(e0, e1)) continue;
    const bool edgeHorizontal = p.y == q.y;
    if (horizontal ? edgeHorizontal : (!edgeHorizontal && p.x == q.x)) continue;  // parallel
    const bool strict = fixed != e0 && fixed != e1;
    POINTL at{};
    if (horizontal) {
      at = POINTL{p.x == q.x ? p.x : AxisCrossingAlong(true, fixed, p, q), fixed};
    } else {
      at = POINTL{fixed, edgeHorizontal ? p.y : AxisCrossingAlong(false, fixed, p, q)};
    }
    if (strict) {
      work->AddItem(at.x, at.y, kItemCrossing);
    } else {
      const POINTL before = points[i == 0 ? n - 1 : i - 1];
      work->AddItem(at.x, at.y, TouchKind(at, p, q, before, line));
    }
  }
}

}  // namespace

void IntersectAxisLineWithPolygon(const PolySegment& line, const POINTL* points, uint32_t n, ScanLineWork* work) {
  AxisLineItems(line, points, n, EdgeList{nullptr, n}, work);
}

void IntersectAxisLineWithRectilinearPolygon(const PolySegment& line, const POINTL* points, uint32_t n,
                                             ScanLineWork* work) {
  RectilinearAxisLineItems(line, points, n, EdgeList{nullptr, n}, work);
}

void IntersectSlantedLineWithPolygon(const PolySegment& line, const POINTL* points, uint32_t n, ScanLineWork* work) {
  for (uint32_t i = 0; i < n && !work->failed; ++i) {
    const POINTL p = points[i];
    const POINTL q = points[i + 1 == n ? 0 : i + 1];
    const POINTL before = points[i == 0 ? n - 1 : i - 1];
    const PolySegment edge{p.x, p.y, q.x, q.y};
    int relation = 0;
    POINTL at{};
    if (!IsAxisAligned(edge)) {
      double t = 0;
      relation = SegmentIntersectionParameters(edge, line, &t, nullptr);
      if (relation != 0) {
        at = POINTL{int32_t(q.x + t * (double(p.x) - q.x)), int32_t(q.y + t * (double(p.y) - q.y))};
      }
    } else {
      relation = AxisLineEdgeRelation(edge, line);
      if (relation != 0) at = IntersectAxisSegmentWithSegment(edge, line);
    }
    if (relation == 1) {
      work->AddItem(at.x, at.y, kItemCrossing);
    } else if (relation == 2) {
      int kind = kItemTouch;
      // At the edge's start, away from the line's ends, the outline passes
      // through when its neighbours lie on different sides of the line.
      if (Same(at, p) && !Same(at, POINTL{line.x0, line.y0}) && !Same(at, POINTL{line.x1, line.y1})) {
        const int sq = SideOfLine(q, line);
        const int sb = SideOfLine(before, line);
        if (sq != 0 && sb != 0 && sq != sb) kind = kItemCrossing;
      }
      work->AddItem(at.x, at.y, kind);
    }
  }
}

namespace {

// The items along the line by x, then y; items at one point keep the order
// they were found in. A line meets the outline a few times as a rule, which
// an insertion sort takes fastest.
void SortItems(IntersectionItem* items, uint32_t count) {
  const auto before = [](const IntersectionItem& a, const IntersectionItem& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
  };
  if (count > 32) {
    std::stable_sort(items, items + count, before);
    return;
  }
  for (uint32_t i = 1; i < count; ++i) {
    const IntersectionItem item = items[i];
    uint32_t j = i;
    for (; j > 0 && before(item, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

// SplitLineByPolygon with the point-in-polygon test `where`.
// startsOutside: the piece from the line's first end to its first item is
// known to lie outside, so its point test is skipped.
template <typename Where>
void SplitLine(const PolySegment& line, ScanLineWork* work, Where where, bool startsOutside = false) {
  if (work->failed) return;
  if (work->itemCount == 0) {
    const int at = where(POINTL{line.x0, line.y0});
    if (at == 1) work->AddInside(line);
    if (at == 2) work->AddBoundary(line);
    return;
  }
  if (!work->AddItem(line.x0, line.y0, kItemTouch) || !work->AddItem(line.x1, line.y1, kItemTouch)) return;
  SortItems(work->items, work->itemCount);
  int state = 0;
  bool retest = true;
  for (uint32_t i = 0; i + 1 < work->itemCount && !work->failed; ++i) {
    const IntersectionItem a = work->items[i];
    const IntersectionItem b = work->items[i + 1];
    if (a.kind == kItemCrossing) {
      // Parity runs between crossings; after a boundary piece it is not
      // known and is tested again.
      if (state == 2) {
        retest = true;
      } else {
        state = state == 0 ? 1 : 0;
      }
    } else {
      retest = true;
    }
    if (retest) {
      const POINTL mid{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
      state = i == 0 && startsOutside ? 0 : where(mid);
      retest = false;
    }
    const PolySegment piece{a.x, a.y, b.x, b.y};
    if (state == 1) {
      work->AddInside(piece);
    } else if (state == 2) {
      work->AddBoundary(piece);
    } else {
      state = 0;
    }
  }
}

}  // namespace

void SplitLineByPolygon(const RECTL& polygonBounds, const PolySegment& line, const POINTL* points, uint32_t n,
                        ScanLineWork* work) {
  SplitLine(line, work, [&](POINTL p) { return PointInPolygonBounded(polygonBounds, p, points, n); });
}

int IntersectScanLine(const PolySegment& line, const POINTL* points, uint32_t n, bool rectilinear,
                      const RECTL& polygonBounds, ScanLineWork* work) {
  work->Clear();
  if (!points || n < 3) return 0;
  if (rectilinear) {
    IntersectAxisLineWithRectilinearPolygon(line, points, n, work);
  } else {
    IntersectAxisLineWithPolygon(line, points, n, work);
  }
  SplitLineByPolygon(polygonBounds, line, points, n, work);
  if (work->failed) return -1;
  return work->insideCount + work->boundaryCount > 0 ? 1 : 0;
}

int IntersectScanLine(const PolySegment& line, const POINTL* points, uint32_t n, bool rectilinear,
                      const RECTL& polygonBounds, ScanLineWork* work, EdgeList nearLine,
                      const PolygonEdgeIndex& columns) {
  work->Clear();
  if (!points || n < 3) return 0;
  if (rectilinear) {
    RectilinearAxisLineItems(line, points, n, nearLine, work);
  } else if (LineSpansPolygon(line, polygonBounds)) {
    SpanningAxisLineItems(line, points, n, nearLine, work);
  } else {
    AxisLineItems(line, points, n, nearLine, work);
  }
  SplitLine(
      line, work,
      [&](POINTL p) {
        if (!PointInRectangleInclusive(polygonBounds, p)) return 0;
        return PointInPolygonOver(p, points, n, columns.Near(p.x));
      },
      ColumnStartsOutside(line, polygonBounds));
  if (work->failed) return -1;
  return work->insideCount + work->boundaryCount > 0 ? 1 : 0;
}

bool PolygonEdgeIndex::Build(const POINTL* points, uint32_t n, bool byX) {
  buckets_ = 0;
  n_ = n;
  // A polygon of a few points is cheaper walked whole.
  if (!points || n < 16) return false;
  auto at = [&](uint32_t i) { return int64_t(byX ? points[i].x : points[i].y); };
  int64_t lo = at(0), hi = at(0);
  for (uint32_t i = 1; i < n; ++i) lo = std::min(lo, at(i)), hi = std::max(hi, at(i));
  // About four buckets an edge, and no bucket narrower than a dot.
  const int64_t count = std::min<int64_t>(hi - lo + 1, std::clamp<int64_t>(4 * int64_t(n), 64, 1 << 18));
  const int64_t step = (hi - lo + count) / count;
  auto bucket = [&](int64_t v) { return uint32_t((v - lo) / step); };
  // Long edges are listed in every bucket they pass: past a few times the
  // edges' count the index would cost more than it saves.
  uint64_t entries = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t a = at(i), b = at(i + 1 == n ? 0 : i + 1);
    entries += bucket(std::max(a, b)) - bucket(std::min(a, b)) + 1;
  }
  if (entries > 16 * uint64_t(n) + (1u << 20)) return false;
  const uint32_t buckets = bucket(hi) + 1;
  std::vector<uint32_t> fill;
  try {
    start_.assign(size_t(buckets) + 1, 0);
    edges_.resize(entries);
    fill.resize(buckets);
  } catch (...) {
    return false;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t a = at(i), b = at(i + 1 == n ? 0 : i + 1);
    for (uint32_t k = bucket(std::min(a, b)); k <= bucket(std::max(a, b)); ++k) ++start_[k + 1];
  }
  for (uint32_t k = 0; k < buckets; ++k) start_[k + 1] += start_[k];
  std::copy(start_.begin(), start_.end() - 1, fill.begin());
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t a = at(i), b = at(i + 1 == n ? 0 : i + 1);
    for (uint32_t k = bucket(std::min(a, b)); k <= bucket(std::max(a, b)); ++k) edges_[fill[k]++] = i;
  }
  origin_ = lo;
  step_ = step;
  buckets_ = buckets;
  return true;
}

EdgeList PolygonEdgeIndex::Near(int64_t v) const {
  if (buckets_ == 0) return EdgeList{nullptr, n_};
  if (v < origin_ || (v - origin_) / step_ >= int64_t(buckets_)) return EdgeList{edges_.data(), 0};
  const uint32_t k = uint32_t((v - origin_) / step_);
  return EdgeList{edges_.data() + start_[k], start_[k + 1] - start_[k]};
}

int IntersectLineWithPolygon(const PolySegment& line, const POINTL* points, uint32_t n, ScanLineWork* work) {
  if (!work) return 0;
  work->Clear();
  if (!points || n < 3) return 0;
  const RECTL bounds = BoundingRect(points, n);
  if (IsAxisAligned(line)) return IntersectScanLine(line, points, n, IsRectilinearPolygon(points, n), bounds, work);
  IntersectSlantedLineWithPolygon(line, points, n, work);
  SplitLineByPolygon(bounds, line, points, n, work);
  if (work->failed) return -1;
  return work->insideCount + work->boundaryCount > 0 ? 1 : 0;
}
