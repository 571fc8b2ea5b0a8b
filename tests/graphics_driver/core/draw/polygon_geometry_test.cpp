// The polygon geometry under the fill and the clip: point in polygon,
// segments cut to a polygon, the rectangle intersection, the cut of bounds
// to a clip object and the relations they are built on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "graphics_driver/core/draw/polygon_geometry.h"
#include "graphics_driver/core/draw/polygon_relations.h"
#include "platform/gdi/engine_host.h"

namespace {

const std::vector<POINTL> kSquare{{10, 10}, {20, 10}, {20, 20}, {10, 20}};

int Where(POINTL p, const std::vector<POINTL>& pts) { return PointInPolygon(p, pts.data(), uint32_t(pts.size())); }

TEST(PointInPolygonTest, EdgesAndVerticesAreOnTheOutline) {
  struct Case {
    POINTL p;
    int want;
  } const cases[] = {
      {{15, 10}, 2}, {{10, 15}, 2}, {{20, 17}, 2}, {{15, 20}, 2}, {{10, 10}, 2}, {{20, 20}, 2}, {{15, 15}, 1},
      {{11, 19}, 1}, {{25, 15}, 0}, {{15, 5}, 0},  {{15, 25}, 0}, {{9, 10}, 0},  {{21, 20}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Where(c.p, kSquare), c.want) << c.p.x << "," << c.p.y;
}

TEST(PointInPolygonTest, RayThroughAVertexCountsOnceOrNotAtAll) {
  // The apex (10, 0) above the point: the outline passes from one side of
  // the ray to the other there.
  EXPECT_EQ(Where({10, 10}, {{0, 20}, {10, 0}, {20, 20}}), 1);
  // A notch from below: the ray passes the notch's vertex, then the top.
  const std::vector<POINTL> notched{{0, 0}, {20, 0}, {20, 40}, {10, 20}, {0, 40}};
  EXPECT_EQ(Where({10, 30}, notched), 0);
  EXPECT_EQ(Where({10, 10}, notched), 1);
  // The outline turns back at (10, 10), both neighbours right of the ray.
  EXPECT_EQ(Where({10, 30}, {{10, 10}, {20, 0}, {30, 0}, {30, 20}, {20, 20}}), 0);
  // Along a vertical edge above the point: the outline crosses the ray's
  // column there.
  EXPECT_EQ(Where({10, 30}, {{0, 0}, {10, 5}, {10, 15}, {20, 20}, {20, 40}, {0, 40}}), 1);
  // A vertex written twice counts as one corner.
  EXPECT_EQ(Where({10, 10}, {{0, 20}, {10, 0}, {10, 0}, {20, 20}}), 1);
}

// Away from the outline, the test answers the exact even-odd parity: on
// random outlines with repeated points, axis edges and long thin spikes, at
// points more than two dots above or below every edge in their column.
TEST(PointInPolygonTest, PointsAwayFromTheOutlineGetTheExactParity) {
  std::mt19937 rng(1253);
  auto pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(rng)); };
  int tested = 0;
  for (int n = 0; n < 400; ++n) {
    std::vector<POINTL> pts;
    const int count = pick(3, 30), size = n % 2 ? 200 : 20000;
    for (int i = 0; i < count; ++i) {
      POINTL p{pick(-size, size), pick(-size, size)};
      if (!pts.empty() && pick(0, 4) == 0) (pick(0, 1) ? p.x : p.y) = pick(0, 1) ? pts.back().x : pts.back().y;
      pts.push_back(p);
    }
    for (int k = 0; k < 60; ++k) {
      const POINTL at{pick(-size, size), pick(-size, size)};
      bool clear = true, odd = false;
      for (size_t i = 0; i < pts.size() && clear; ++i) {
        const POINTL a = pts[i], b = pts[(i + 1) % pts.size()];
        if (a.x == b.x) {
          clear = at.x != a.x || at.y < std::min(a.y, b.y) - 2 || at.y > std::max(a.y, b.y) + 2;
        } else if (at.x >= std::min(a.x, b.x) && at.x <= std::max(a.x, b.x)) {
          // (at.y - edge's y at at.x) times the edge's run.
          const int64_t off = int64_t(at.y - a.y) * (b.x - a.x) - int64_t(at.x - a.x) * (b.y - a.y);
          clear = std::llabs(off) > 2 * std::llabs(int64_t(b.x) - a.x);
        }
        // A level ray to the right crosses the edge.
        if ((a.y > at.y) != (b.y > at.y)) {
          const int64_t cross = int64_t(b.x - a.x) * (at.y - a.y) - int64_t(at.x - a.x) * (b.y - a.y);
          if ((cross > 0) == (b.y > a.y)) odd = !odd;
        }
      }
      if (!clear) continue;
      ++tested;
      ASSERT_EQ(Where(at, pts), odd ? 1 : 0) << "outline " << n << " point " << at.x << "," << at.y;
    }
  }
  EXPECT_GT(tested, 10000);
}

TEST(PointInPolygonTest, BoundedTestAnswersOutsideTheBoundsWithoutWalkingTheEdges) {
  // Bounds that do not match the polygon show that its edges are not asked.
  EXPECT_EQ(PointInPolygonBounded(RECTL{0, 0, 5, 5}, POINTL{15, 15}, kSquare.data(), 4), 0);
  EXPECT_EQ(PointInPolygonBounded(RECTL{10, 10, 20, 20}, POINTL{15, 15}, kSquare.data(), 4), 1);
  EXPECT_EQ(PointInPolygonBounded(RECTL{10, 10, 20, 20}, POINTL{20, 20}, kSquare.data(), 4), 2);
}

TEST(ClipSegmentTest, SegmentKeepsItsFirstInsidePieceOnly) {
  // A U open at the top: arms 0-10 and 20-30, rows 0-30.
  const std::vector<POINTL> u{{0, 0}, {10, 0}, {10, 20}, {20, 20}, {20, 0}, {30, 0}, {30, 30}, {0, 30}};
  PolySegment s{-5, 10, 40, 10};
  ASSERT_EQ(ClipSegmentToPolygon(&s, u.data(), 8), 1);
  EXPECT_EQ(s.x0, 0);
  EXPECT_EQ(s.x1, 10);
  EXPECT_EQ(s.y0, 10);
  EXPECT_EQ(s.y1, 10);
  // Slanted across both arms.
  PolySegment slanted{-10, 5, 40, 15};
  ASSERT_EQ(ClipSegmentToPolygon(&slanted, u.data(), 8), 1);
  EXPECT_EQ(slanted.x0, 0);
  EXPECT_EQ(slanted.x1, 10);
  // Vertical through the U's bottom only.
  PolySegment down{15, -5, 15, 40};
  ASSERT_EQ(ClipSegmentToPolygon(&down, u.data(), 8), 1);
  EXPECT_EQ(down.y0, 20);
  EXPECT_EQ(down.y1, 30);
  // Along the outline: its boundary piece.
  PolySegment along{-5, 30, 5, 30};
  ASSERT_EQ(ClipSegmentToPolygon(&along, u.data(), 8), 1);
  EXPECT_EQ(along.x0, 0);
  EXPECT_EQ(along.x1, 5);

  PolySegment outside{40, 40, 50, 50};
  EXPECT_EQ(ClipSegmentToPolygon(&outside, u.data(), 8), 2);
  EXPECT_EQ(outside.x0, 40);
  PolySegment any{0, 0, 5, 5};
  EXPECT_EQ(ClipSegmentToPolygon(&any, u.data(), 2), 0);
  EXPECT_EQ(ClipSegmentToPolygon(&any, nullptr, 8), 0);
}

TEST(IntersectRectanglesTest, ApartTouchingOverlappingAndContained) {
  struct Case {
    RECTL a, b;
    int result;
    int32_t kind;
    RECTL out;
  } const cases[] = {
      {{0, 0, 10, 10}, {10, 2, 20, 8}, 2, kRectsTouch, {10, 2, 10, 8}},
      {{10, 0, 20, 10}, {0, 2, 10, 8}, 2, kRectsTouch, {10, 2, 10, 8}},
      {{0, 0, 10, 10}, {2, 10, 8, 20}, 2, kRectsTouch, {2, 10, 8, 10}},
      {{0, 10, 10, 20}, {2, 0, 8, 10}, 2, kRectsTouch, {2, 10, 8, 10}},
      // No corner of b inside a.
      {{0, 4, 20, 6}, {8, 0, 12, 10}, 1, kRectsOverlap, {8, 4, 12, 6}},
      // b inside a, and a inside b.
      {{0, 0, 20, 20}, {5, 6, 7, 8}, 1, kRectsOverlap, {5, 6, 7, 8}},
      {{5, 6, 7, 8}, {0, 0, 20, 20}, 1, kRectsOverlap, {5, 6, 7, 8}},
      // Some corners inside.
      {{0, 0, 10, 10}, {5, 5, 15, 15}, 1, kRectsOverlap, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {20, 0, 30, 10}, 0, 0, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {0, 11, 10, 20}, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RectQuad out = QuadOfRect(RECTL{0, 0, 0, 0});
    int32_t kind = -1;
    EXPECT_EQ(IntersectRectangles(QuadOfRect(c.a), QuadOfRect(c.b), &out, &kind), c.result) << c.b.left;
    EXPECT_EQ(kind, c.kind) << c.b.left;
    if (c.result != 0) {
      const RECTL r = RectOfQuad(out);
      EXPECT_EQ(r.left, c.out.left);
      EXPECT_EQ(r.top, c.out.top);
      EXPECT_EQ(r.right, c.out.right);
      EXPECT_EQ(r.bottom, c.out.bottom);
    }
  }
}

TEST(ClipBoundsTest, BoundsAreCutToARectangularClipOnly) {
  const size_t live = pkgdi::LiveEngineObjects();
  RECTL bounds{0, 0, 50, 50};
  EXPECT_EQ(ClipBoundsToClipObject(nullptr, &bounds), 1);
  CLIPOBJ* trivial = pkgdi::CreateTrivialClip(RECTL{0, 0, 10, 10});
  EXPECT_EQ(ClipBoundsToClipObject(trivial, &bounds), 1);
  EXPECT_EQ(bounds.right, 50);
  CLIPOBJ* rect = pkgdi::CreateClip(pkgdi::Region::FromRect(RECTL{100, 100, 120, 120}));
  ASSERT_EQ(rect->iDComplexity, DC_RECT);
  EXPECT_EQ(ClipBoundsToClipObject(rect, &bounds), 0);
  CLIPOBJ* near = pkgdi::CreateClip(pkgdi::Region::FromRect(RECTL{20, 30, 80, 90}));
  EXPECT_EQ(ClipBoundsToClipObject(near, &bounds), 1);
  EXPECT_EQ(bounds.left, 20);
  EXPECT_EQ(bounds.top, 30);
  EXPECT_EQ(bounds.right, 50);
  EXPECT_EQ(bounds.bottom, 50);
  CLIPOBJ* complex = pkgdi::CreateClip(pkgdi::Region::FromRects({RECTL{0, 0, 5, 5}, RECTL{10, 10, 15, 15}}));
  ASSERT_EQ(complex->iDComplexity, DC_COMPLEX);
  EXPECT_EQ(ClipBoundsToClipObject(complex, &bounds), 2);
  EXPECT_EQ(bounds.left, 20);
  for (CLIPOBJ* c : {trivial, rect, near, complex}) pkgdi::DeleteClip(c);
  EXPECT_EQ(pkgdi::LiveEngineObjects(), live);
}

TEST(PolygonRelationsTest, AxisSegmentsCrossTouchOrMiss) {
  struct Case {
    PolySegment a, b;
    int want;
  } const cases[] = {
      {{0, 5, 10, 5}, {5, 0, 5, 10}, 1},   {{0, 5, 10, 5}, {5, 5, 5, 10}, 2}, {{10, 5, 0, 5}, {0, 0, 0, 10}, 2},
      {{0, 5, 10, 5}, {20, 0, 20, 10}, 0}, {{0, 5, 10, 5}, {0, 5, 10, 5}, 0}, {{5, 0, 5, 10}, {5, 2, 5, 8}, 0},
      {{5, 10, 5, 0}, {10, 5, 0, 5}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(AxisSegmentsRelation(c.a, c.b), c.want) << c.b.x0 << "," << c.b.y0;
}

TEST(PolygonRelationsTest, CrossingsOfAnAxisSegmentRoundHalfAwayFromZero) {
  const POINTL a = IntersectAxisSegmentWithSegment(PolySegment{-10, 1, 10, 1}, PolySegment{0, 0, 5, 2});
  EXPECT_EQ(a.x, 3);
  EXPECT_EQ(a.y, 1);
  const POINTL b = IntersectAxisSegmentWithSegment(PolySegment{-10, 1, 10, 1}, PolySegment{0, 0, -5, 2});
  EXPECT_EQ(b.x, -3);
  const POINTL c = IntersectAxisSegmentWithSegment(PolySegment{1, -10, 1, 10}, PolySegment{0, 0, 2, 5});
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 3);
  EXPECT_EQ(AxisLineEdgeRelation(PolySegment{-10, 1, 10, 1}, PolySegment{0, 0, 5, 2}), 1);
  EXPECT_EQ(AxisLineEdgeRelation(PolySegment{-10, 2, 10, 2}, PolySegment{0, 0, 5, 2}), 2);
  EXPECT_EQ(AxisLineEdgeRelation(PolySegment{-10, 3, 10, 3}, PolySegment{0, 0, 5, 2}), 0);
  EXPECT_EQ(AxisLineEdgeRelation(PolySegment{6, 1, 10, 1}, PolySegment{0, 0, 5, 2}), 0);
}

TEST(PolygonRelationsTest, ParametricIntersectionOfSlantedSegments) {
  double t = 0, u = 0;
  EXPECT_EQ(SegmentIntersectionParameters(PolySegment{0, 0, 10, 10}, PolySegment{0, 10, 10, 0}, &t, &u), 1);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_EQ(SegmentIntersectionParameters(PolySegment{0, 0, 10, 10}, PolySegment{1, 0, 11, 10}, &t, &u), 0);
  EXPECT_EQ(SegmentIntersectionParameters(PolySegment{0, 0, 10, 10}, PolySegment{10, 10, 20, 0}, &t, &u), 2);
  EXPECT_EQ(SegmentIntersectionParameters(PolySegment{0, 0, 10, 10}, PolySegment{20, 0, 30, 10}, &t, &u), 0);
  POINTL p{};
  EXPECT_EQ(IntersectSegments(PolySegment{0, 0, 10, 10}, PolySegment{0, 10, 10, 0}, &p), 1);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  EXPECT_EQ(IntersectSegments(PolySegment{0, 0, 10, 10}, PolySegment{10, 10, 20, 0}, &p), 4);
}

TEST(PolygonRelationsTest, PointItemsSortByXThenY) {
  std::vector<IntersectionItem> items{{5, 2, 1}, {-3, 9, 2}, {5, -1, 2}, {0, 0, 1}, {-3, -9, 1}, {5, 2, 2}};
  std::qsort(items.data(), items.size(), sizeof(IntersectionItem), ComparePointItems);
  for (size_t i = 1; i < items.size(); ++i) {
    const bool ordered = items[i - 1].x < items[i].x || (items[i - 1].x == items[i].x && items[i - 1].y <= items[i].y);
    EXPECT_TRUE(ordered) << i;
  }
  const IntersectionItem a{1, 2, 1}, b{1, 2, 2}, c{2, -5, 1};
  EXPECT_EQ(ComparePointItems(&a, &b), 0);
  EXPECT_LT(ComparePointItems(&a, &c), 0);
  EXPECT_GT(ComparePointItems(&c, &a), 0);
}

// Scan lines (and points of them) tested against the edges an index finds
// near them give what the whole outline gives. Each row draws its outlines
// and the lines through them:
// - random outlines with repeated points, axis edges, vertices on the lines
//   and long edges, on every row and column of the outline and past it, and
//   on points of those lines;
// - outlines of long, nearly flat and nearly upright edges out to the far
//   coordinates, where the crossings' single-precision rounding is coarsest:
//   lines through every vertex, next to it and at random, spanning the
//   outline by its margin or reaching only just past it.
TEST(PolygonEdgeIndexTest, NearEdgesGiveWhatTheWholeOutlineGives) {
  using Pick = std::function<int(int, int)>;
  using Values = std::vector<int32_t>;
  struct Row {
    const char* name;
    unsigned seed;
    int outlines;
    std::function<std::vector<POINTL>(const Pick&, int)> outline;
    // The columns, then the rows, that the lines run along.
    std::function<std::pair<Values, Values>(const Pick&, const std::vector<POINTL>&, const RECTL&)> lines;
    std::function<int32_t(const Pick&)> margin;
    bool points;
  };
  auto span = [](int32_t first, int32_t last) {
    Values v;
    for (int32_t i = first; i <= last; ++i) v.push_back(i);
    return v;
  };
  const Row rows[] = {
      {"near outlines", 125, 300,
       [](const Pick& pick, int n) {
         const int count = pick(3, n % 3 == 0 ? 400 : 12), size = pick(4, n % 2 ? 60 : 3000);
         std::vector<POINTL> pts;
         for (int i = 0; i < count; ++i) {
           if (!pts.empty() && pick(0, 5) == 0) {
             POINTL p = pts.back();  // a repeated point or an axis edge
             if (pick(0, 1)) (pick(0, 1) ? p.x : p.y) = pick(-5, size);
             pts.push_back(p);
           } else {
             pts.push_back({pick(-5, size), pick(-5, size)});
           }
         }
         return pts;
       },
       [&](const Pick&, const std::vector<POINTL>&, const RECTL& box) {
         return std::make_pair(span(box.left - 2, box.right + 2), span(box.top - 2, box.bottom + 2));
       },
       [](const Pick&) { return 30; }, true},
      {"far outlines", 1251, 200,
       [](const Pick& pick, int n) {
         // Centres near the origin, near the exact range's edge and past it.
         const int reach = n % 4 == 0 ? 9000000 : n % 4 == 1 ? 8388000 : n % 4 == 2 ? 4000000 : 5000;
         const int centre = pick(-reach, reach), spread = pick(3, n % 3 == 0 ? 400000 : 3000);
         std::vector<POINTL> pts;
         const int count = pick(3, n % 2 ? 40 : 8);
         for (int i = 0; i < count; ++i) {
           POINTL p{centre + pick(-spread, spread), centre / 2 + pick(-spread, spread)};
           if (!pts.empty() && pick(0, 3) == 0)
             (pick(0, 1) ? p.x : p.y) = (pick(0, 1) ? pts.back().x : pts.back().y) + pick(-1, 1);
           pts.push_back(p);
         }
         return pts;
       },
       [](const Pick& pick, const std::vector<POINTL>& pts, const RECTL& box) {
         Values xs, ys;
         for (const POINTL& p : pts)
           for (int d = -1; d <= 1; ++d) xs.push_back(p.x + d), ys.push_back(p.y + d);
         for (int i = 0; i < 40; ++i) xs.push_back(pick(box.left, box.right)), ys.push_back(pick(box.top, box.bottom));
         return std::make_pair(xs, ys);
       },
       [](const Pick& pick) { return pick(0, 1) ? 30 : 1; }, false},
  };
  auto pieces = [](const ScanLineWork& w) {
    std::vector<std::vector<int32_t>> out;
    for (uint32_t i = 0; i < w.insideCount; ++i)
      out.push_back({1, w.inside[i].x0, w.inside[i].y0, w.inside[i].x1, w.inside[i].y1});
    for (uint32_t i = 0; i < w.boundaryCount; ++i)
      out.push_back({2, w.boundary[i].x0, w.boundary[i].y0, w.boundary[i].x1, w.boundary[i].y1});
    return out;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::mt19937 rng(row.seed);
    const Pick pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(rng)); };
    for (int n = 0; n < row.outlines; ++n) {
      const std::vector<POINTL> pts = row.outline(pick, n);
      const uint32_t m = uint32_t(pts.size());
      const RECTL box = BoundingRect(pts.data(), m);
      const bool rectilinear = IsRectilinearPolygon(pts.data(), m);
      PolygonEdgeIndex byX, byY;
      byX.Build(pts.data(), m, true);
      byY.Build(pts.data(), m, false);
      const auto [xs, ys] = row.lines(pick, pts, box);
      ScanLineWork whole, near;
      for (int byRows = 0; byRows < 2; ++byRows) {
        for (const int32_t v : byRows ? ys : xs) {
          const int32_t margin = row.margin(pick);
          const PolySegment line = byRows ? PolySegment{box.left - margin, v, box.right + margin, v}
                                          : PolySegment{v, box.top - margin, v, box.bottom + margin};
          const int a = IntersectScanLine(line, pts.data(), m, rectilinear, box, &whole);
          const int b =
              IntersectScanLine(line, pts.data(), m, rectilinear, box, &near, byRows ? byY.Near(v) : byX.Near(v), byX);
          ASSERT_EQ(a, b) << "outline " << n << (byRows ? " row " : " column ") << v;
          ASSERT_EQ(pieces(whole), pieces(near)) << "outline " << n << (byRows ? " row " : " column ") << v;
          if (!row.points) continue;
          const POINTL p =
              byRows ? POINTL{pick(box.left - 2, box.right + 2), v} : POINTL{v, pick(box.top - 2, box.bottom + 2)};
          ASSERT_EQ(PointInPolygon(p, pts.data(), m), PointInPolygonOver(p, pts.data(), m, byX.Near(p.x)))
              << "outline " << n << " point " << p.x << "," << p.y;
        }
      }
    }
  }
}

}  // namespace
