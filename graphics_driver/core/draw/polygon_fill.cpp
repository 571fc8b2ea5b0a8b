// The even-odd polygon fill into the band: every scan line is cut by the
// polygon and its inside pieces become spans. The scan runs across the
// thinner side of the polygon, so that each line of a thin slanted shape
// crosses it across its thickness (see polygon_geometry.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "graphics_driver/core/draw/band_engine.h"
#include "graphics_driver/core/draw/band_pattern_rows.h"
#include "graphics_driver/core/draw/polygon_geometry.h"
#include "graphics_driver/core/draw/polygon_relations.h"
#include "graphics_driver/core/draw/band_surface.h"
#include "graphics_driver/job_output/band_sink.h"

namespace {

// How far the scan line reaches past the polygon on either side.
constexpr int64_t kLineMargin = 30;

int32_t ClampLong(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Whether the polygon lies on the far side of a boundary piece of positive
// length: just below it for a row, just right of it for a column. A piece
// along an outline edge is filled only when the polygon lies there, so that
// an outline inks the dots it covers and never the row below its bottom
// edges or the column right of its right edges. Counted exactly: crossings
// of a ray from the piece's midpoint, moved an infinitesimal step off the
// line, running along the line. Only edges that reach past the line count:
// `edges` must hold every edge whose stretch across the line holds it.
bool PolygonBeyondPiece(const PolySegment& piece, const POINTL* points, uint32_t n, bool byRows, EdgeList edges) {
  // u runs along the line, v across it.
  auto u = [byRows](const POINTL& p) { return int64_t(byRows ? p.x : p.y); };
  auto v = [byRows](const POINTL& p) { return int64_t(byRows ? p.y : p.x); };
  const int64_t line = byRows ? piece.y0 : piece.x0;
  const int64_t twiceMid = byRows ? int64_t(piece.x0) + piece.x1 : int64_t(piece.y0) + piece.y1;
  uint32_t crossings = 0;
  for (uint32_t k = 0; k < edges.count; ++k) {
    const uint32_t i = edges[k];
    const POINTL& p = points[i];
    const POINTL& q = points[i + 1 == n ? 0 : i + 1];
    if ((v(p) <= line) == (v(q) <= line)) continue;  // does not reach just past the line
    const int64_t dv = v(q) - v(p);
    const int64_t du = u(q) - u(p);
    // sign(2 U - twiceMid), U the edge's u on the line.
    const __int128 scaled = __int128(2) * u(p) * dv + __int128(2) * (line - v(p)) * du - __int128(twiceMid) * dv;
    int side = scaled == 0 ? 0 : ((scaled > 0) == (dv > 0) ? 1 : -1);
    // Through the midpoint itself: the edge's direction decides where it is
    // a step past the line.
    if (side == 0) side = du == 0 ? 0 : ((du > 0) == (dv > 0) ? 1 : -1);
    if (side > 0) ++crossings;
  }
  return crossings % 2 == 1;
}

struct FillRows {
  JobOutputStream* stream;
  const RECTL& bounds;

  void Piece(const PolySegment& s, int32_t y, bool zeroLengthFilled) const {
    if (s.x0 < bounds.left || s.x1 > bounds.right) return;  // reaches outside: skipped whole
    const int64_t w = int64_t(s.x1) - s.x0;
    if (w == 0 && (!zeroLengthFilled || s.x0 >= bounds.right)) return;
    FillSpan(stream, s.x0, y, w == 0 ? 1 : ClampLong(w));
  }
};

// The band rows [first, last) a span can be drawn on (the band's spare row
// included) and its columns [left, right): a polygon larger than the band
// is scanned there only.
struct BandArea {
  int64_t first = 0, last = 0;
  int64_t left = 0, right = 0;
};

BandArea AreaOfBand(const JobOutputStream* stream) {
  if (!stream) return BandArea{};
  const BandSurface& r = *StreamBandSurface(stream);
  if (!r.bandBuffer || r.bytesPerRow == 0) return BandArea{};
  // Rows up to the band bottom that the buffer holds.
  const int64_t rows = std::min<int64_t>(int64_t(r.bandBottom) - r.bandTop + 1, r.bandBufferSize / r.bytesPerRow);
  return BandArea{0, std::max<int64_t>(0, rows), int64_t(r.bandLeft),
                  std::min<int64_t>(r.bandRight, int64_t(r.bandLeft) + int64_t(r.bytesPerRow) * 8)};
}

// The dots of a fill by columns, gathered as column runs and written row by
// row as spans. A dot takes the same band bits either way when writing it
// twice changes nothing (OR, AND, COPY) and the pattern bytes lie on the
// band's bytes (a band starting on a byte).
class ColumnRuns {
 public:
  static bool Applies(const BandSurface& r) {
    const uint32_t operation = GetDrawState(&r).operation;
    return r.bandLeft % 8 == 0 && (operation == 1 || operation == 2 || operation == 4);
  }
  // Columns [left, right) and band rows [first, last) may take runs.
  bool Start(int64_t left, int64_t right, int64_t first, int64_t last) {
    left_ = left, first_ = first, last_ = last;
    try {
      counts_.assign(size_t(right - left), 0);
      spans_.reserve(64);
      runs_.reserve(2 * size_t(right - left));  // a column or two of runs as a rule
      rowStarts_.assign(size_t(last - first) + 1, 0);
    } catch (...) {
      return false;
    }
    return true;
  }
  bool Add(int64_t x, int64_t start, int64_t end) {
    if (start < first_ || end > last_) return false;
    try {
      runs_.push_back(Run{uint32_t(x - left_), uint32_t(start - first_), uint32_t(end - first_)});
    } catch (...) {
      return false;
    }
    return true;
  }
  // Every row's covered columns as spans, left to right (or, when memory
  // runs out, every run dot by dot).
  void Write(JobOutputStream* stream) {
    // The runs' starts and ends, by row: +1 a start, -1 an end.
    std::unique_ptr<Event[]> events;  // every entry is written below
    std::vector<uint32_t> next;
    try {
      events = std::make_unique_for_overwrite<Event[]>(2 * runs_.size());
      next.resize(rowStarts_.size() - 1);
    } catch (...) {
      for (const Run& run : runs_)
        for (uint32_t y = run.start; y < run.end; ++y)
          FillSpan(stream, int32_t(left_ + run.column), int32_t(first_ + y), 1);
      return;
    }
    const size_t rows = rowStarts_.size() - 1;
    for (const Run& run : runs_) {
      ++rowStarts_[run.start + 1];
      if (run.end < rows) ++rowStarts_[run.end + 1];
    }
    for (size_t y = 0; y < rows; ++y) rowStarts_[y + 1] += rowStarts_[y];
    std::copy(rowStarts_.begin(), rowStarts_.end() - 1, next.begin());
    for (const Run& run : runs_) {
      events[next[run.start]++] = Event{run.column, 1};
      if (run.end < rows) events[next[run.end]++] = Event{run.column, -1};
    }
    // The covered columns are kept as ordered spans [start, end), changed
    // where a column's coverage flips, so a row costs its flips and spans.
    spans_.clear();
    for (size_t y = 0; y < rows; ++y) {
      for (uint32_t e = rowStarts_[y]; e < rowStarts_[y + 1]; ++e) {
        const Event& ev = events[e];
        uint32_t& count = counts_[ev.column];
        const bool was = count != 0;
        count = uint32_t(int64_t(count) + ev.delta);
        if (was != (count != 0) && !Flip(ev.column, count != 0)) {
          WriteDots(stream, y);
          return;
        }
      }
      const auto row = static_cast<int32_t>(first_ + int64_t(y));
      for (const Span& span : spans_)
        FillSpan(stream, static_cast<int32_t>(left_ + span.start), row, static_cast<int32_t>(span.end - span.start));
    }
  }

 private:
  struct Run {
    uint32_t column, start, end;
  };
  struct Event {
    uint32_t column;
    int32_t delta;
  };
  struct Span {
    uint32_t start, end;
  };

  // Column c becomes covered (on) or uncovered: its span is joined to its
  // neighbours, grown, cut or split. False when memory runs out.
  bool Flip(uint32_t c, bool on) {
    // The first span starting past c; the one before it may hold c.
    auto next =
        std::upper_bound(spans_.begin(), spans_.end(), c, [](uint32_t v, const Span& sp) { return v < sp.start; });
    const bool joinsBefore = next != spans_.begin() && std::prev(next)->end == c;
    const bool joinsAfter = next != spans_.end() && next->start == c + 1;
    try {
      if (on) {
        if (joinsBefore && joinsAfter) {
          std::prev(next)->end = next->end;
          spans_.erase(next);
        } else if (joinsBefore) {
          std::prev(next)->end = c + 1;
        } else if (joinsAfter) {
          next->start = c;
        } else {
          spans_.insert(next, Span{c, c + 1});
        }
        return true;
      }
      Span& held = *std::prev(next);
      if (held.start == c && held.end == c + 1) {
        spans_.erase(std::prev(next));
      } else if (held.start == c) {
        held.start = c + 1;
      } else if (held.end == c + 1) {
        held.end = c;
      } else {
        const Span tail{c + 1, held.end};
        held.end = c;
        spans_.insert(next, tail);
      }
    } catch (...) {
      return false;
    }
    return true;
  }

  // The rows from y on, every run dot by dot (memory ran out): the rows
  // before y are written, and a dot is inked alike drawn twice.
  void WriteDots(JobOutputStream* stream, size_t y) {
    for (const Run& run : runs_)
      for (uint32_t r = std::max<uint32_t>(run.start, uint32_t(y)); r < run.end; ++r)
        FillSpan(stream, int32_t(left_ + run.column), int32_t(first_ + r), 1);
  }

  int64_t left_ = 0, first_ = 0, last_ = 0;
  std::vector<uint32_t> counts_;
  std::vector<Span> spans_;
  std::vector<uint32_t> rowStarts_;
  std::vector<Run> runs_;
};

struct FillColumns {
  JobOutputStream* stream;
  const RECTL& bounds;
  int64_t runLimit;  // 0: none
  BandArea band;
  ColumnRuns* runs;  // null: each dot drawn at once

  // The run limit counts the piece's dots from its start, in the band or not.
  void Rows(int32_t x, int64_t start, int64_t end) const {
    if (runLimit != 0) end = std::min(end, start + runLimit);
    const int64_t from = std::max(start, band.first), to = std::min(end, band.last);
    // A run that cannot be kept is drawn at once: the dots land alike.
    if (runs && (from >= to || runs->Add(x, from, to))) return;
    for (int64_t row = from; row < to; ++row) FillSpan(stream, x, int32_t(row), 1);
  }
};

// One row of a fill by rows: its inside pieces and the boundary pieces the
// polygon lies below. False when the line's work storage could not grow.
bool FillRowLine(const FillRows& fill, const PolySegment& line, const POINTL* points, uint32_t n, bool rectilinear,
                 const RECTL& box, ScanLineWork* work, EdgeList near, const PolygonEdgeIndex& columns) {
  const int32_t y = line.y0;
  if (IntersectScanLine(line, points, n, rectilinear, box, work, near, columns) < 0) return false;
  for (uint32_t i = 0; i < work->insideCount; ++i) fill.Piece(work->inside[i], y, true);
  for (uint32_t i = 0; i < work->boundaryCount; ++i) {
    const PolySegment& s = work->boundary[i];
    if (s.x0 == s.x1) {
      fill.Piece(s, y, work->insideCount == 0);
    } else if (PolygonBeyondPiece(s, points, n, true, near)) {
      fill.Piece(s, y, false);
    }
  }
  return true;
}

// One column of a fill by columns: its inside pieces and the boundary pieces
// the polygon lies right of. False when the work storage could not grow.
bool FillColumnLine(const FillColumns& fill, const PolySegment& line, const POINTL* points, uint32_t n,
                    bool rectilinear, const RECTL& box, ScanLineWork* work, EdgeList near,
                    const PolygonEdgeIndex& columns) {
  const int32_t x = line.x0;
  const RECTL& area = fill.bounds;
  if (IntersectScanLine(line, points, n, rectilinear, box, work, near, columns) < 0) return false;
  for (uint32_t i = 0; i < work->insideCount; ++i) {
    const PolySegment& s = work->inside[i];
    if (s.y0 == s.y1) {
      if (s.y0 >= area.top && s.y0 < area.bottom) fill.Rows(x, s.y0, int64_t{s.y0} + 1);
      continue;
    }
    fill.Rows(x, std::max(s.y0, area.top), std::min(s.y1, area.bottom));
  }
  for (uint32_t i = 0; i < work->boundaryCount; ++i) {
    const PolySegment& s = work->boundary[i];
    if (s.y0 < area.top || s.y1 > area.bottom) continue;  // reaches outside: skipped whole
    if (s.y0 == s.y1) {
      if (work->insideCount == 0 && s.y0 < area.bottom) fill.Rows(x, s.y0, int64_t{s.y0} + 1);
    } else if (PolygonBeyondPiece(s, points, n, false, near)) {
      fill.Rows(x, s.y0, s.y1);
    }
  }
  return true;
}

// The dots a column piece may take from its start, from the caller's run
// limit (0: none) and the polygon's shape.
int64_t ColumnRunLimit(int64_t width, int64_t height, int32_t runLimit) {
  if (runLimit == 0) return 0;
  const double scaled = std::trunc((double(height) / double(width) + 1.0) * runLimit + 0.9) - 1.0;
  return std::max<int64_t>(1, int64_t(std::clamp(scaled, -1e15, 1e15)));
}

}  // namespace

int FillPolygon(JobOutputStream* stream, const POINTL* points, uint32_t n, const RECTL* bounds, int32_t runLimit) {
  if (!points || n < 3) return 0;
  const RECTL box = BoundingRect(points, n);
  const RECTL area = bounds ? *bounds : box;
  const int64_t width = int64_t(box.right) - box.left;
  const int64_t height = int64_t(box.bottom) - box.top;
  const bool rectilinear = IsRectilinearPolygon(points, n);
  const BandArea band = AreaOfBand(stream);
  ScanLineWork work;
  // Each line and each point tested meets only the edges near it.
  PolygonEdgeIndex columns, rows;
  columns.Build(points, n, true);
  if (width <= height) rows.Build(points, n, false);

  if (width <= height) {
    const FillRows fill{stream, area};
    const int32_t from = ClampLong(std::max<int64_t>(int64_t(box.left) - kLineMargin, 0));
    const int32_t to = ClampLong(int64_t(box.right) + kLineMargin);
    if (to < from) return 1;  // wholly left of the band
    // Rows outside the polygon's extent meet nothing; rows outside the band
    // take no span.
    const int64_t first = std::max({int64_t(area.top), int64_t(box.top), band.first});
    const int64_t last = std::min({int64_t(area.bottom), int64_t(box.bottom) + 1, band.last});
    for (int64_t y = first; y < last; ++y) {
      const PolySegment line{from, int32_t(y), to, int32_t(y)};
      if (!FillRowLine(fill, line, points, n, rectilinear, box, &work, rows.Near(y), columns)) return 0;
    }
    return 1;
  }

  const int64_t limit = ColumnRunLimit(width, height, runLimit);
  // A column starts where the polygon does, above the band too: the run
  // limit counts from there, so a shape crossing the band top inks the
  // same dots as in one band.
  const int32_t from = ClampLong(int64_t(box.top) - kLineMargin);
  const int32_t to = ClampLong(int64_t(box.bottom) + kLineMargin);
  if (to < 0) return 1;  // wholly above the band
  // Columns are gathered and written as row spans where that gives the
  // same dots; their pieces lie on the band rows of [from, to]. A line's
  // quadrilateral (with a run limit) is a dot or two down each column and
  // is drawn as it goes.
  ColumnRuns gathered;
  const int64_t firstColumn = std::max({int64_t(area.left), int64_t(box.left), band.left});
  const int64_t lastColumn = std::min({int64_t(area.right), int64_t(box.right) + 1, band.right});
  const int64_t firstRow = std::max<int64_t>(band.first, from), endRow = std::min<int64_t>(band.last, int64_t(to) + 1);
  const bool gather = limit == 0 && firstColumn < lastColumn && firstRow < endRow &&
                      ColumnRuns::Applies(*StreamBandSurface(stream)) &&
                      gathered.Start(firstColumn, lastColumn, firstRow, endRow);
  const FillColumns fill{stream, area, limit, band, gather ? &gathered : nullptr};
  for (int64_t x = firstColumn; x < lastColumn; ++x) {
    const PolySegment line{int32_t(x), from, int32_t(x), to};
    if (!FillColumnLine(fill, line, points, n, rectilinear, box, &work, columns.Near(x), columns)) {
      if (gather) gathered.Write(stream);  // the columns before this one, as they were drawn
      return 0;
    }
  }
  if (gather) gathered.Write(stream);
  return 1;
}

// The quadrilateral of a one-dot line is the segment and its copy a row off,
// so a scan line between its ends meets the two long edges only. Such a line
// takes its two crossings straight from the edges; the lines through the
// corners, and any line whose first piece is not plainly outside, take the
// general scan. Coordinates are kept small enough that the scan's column
// test of that first piece is known to answer outside.
int FillSliver(JobOutputStream* stream, const PolySegment& s, int32_t shift, const RECTL* bounds) {
  const POINTL quad[4] = {{s.x0, s.y0 + shift}, {s.x1, s.y1 + shift}, {s.x1, s.y1}, {s.x0, s.y0}};
  constexpr int64_t kSliverRange = int64_t{1} << 22;
  const auto small = [](int64_t v) { return v > -kSliverRange && v < kSliverRange; };
  if (!bounds || s.x0 == s.x1 || s.y0 == s.y1 || (shift != 1 && shift != -1) || !small(s.x0) || !small(s.x1) ||
      !small(s.y0) || !small(s.y1)) {
    return FillPolygon(stream, quad, 4, bounds, 1);
  }
  const RECTL box = BoundingRect(quad, 4);
  const RECTL& area = *bounds;
  const int64_t width = int64_t{box.right} - box.left;
  const int64_t height = int64_t{box.bottom} - box.top;
  const BandArea band = AreaOfBand(stream);
  ScanLineWork work;
  PolygonEdgeIndex columns;  // a quadrilateral is walked whole
  columns.Build(quad, 4, true);
  const EdgeList all = columns.Near(0);

  if (width <= height) {
    const FillRows fill{stream, area};
    const int32_t from = ClampLong(std::max<int64_t>(int64_t{box.left} - kLineMargin, 0));
    const int32_t to = ClampLong(int64_t{box.right} + kLineMargin);
    if (to < from) return 1;
    const int64_t first = std::max({int64_t{area.top}, int64_t{box.top}, band.first});
    const int64_t last = std::min({int64_t{area.bottom}, int64_t{box.bottom} + 1, band.last});
    // Rows strictly inside both long edges' stretch pass no corner.
    const int32_t longTop = std::max(std::min(quad[0].y, quad[1].y), std::min(s.y0, s.y1));
    const int32_t longBottom = std::min(std::max(quad[0].y, quad[1].y), std::max(s.y0, s.y1));
    for (int64_t y = first; y < last; ++y) {
      const auto row = static_cast<int32_t>(y);
      if (row > longTop && row < longBottom) {
        const int32_t a = AxisCrossingAlong(true, row, quad[0], quad[1]);
        const int32_t b = AxisCrossingAlong(true, row, quad[2], quad[3]);
        const int32_t left = std::min(a, b), right = std::max(a, b);
        // The piece from the line's start to the first crossing is outside
        // when its middle tests so.
        const POINTL mid{static_cast<int32_t>((int64_t{from} + left) / 2), row};
        if (from < left && right < to && (!PointInRectangleInclusive(box, mid) || PointInPolygon(mid, quad, 4) == 0)) {
          fill.Piece(PolySegment{left, row, right, row}, row, true);
          continue;
        }
      }
      if (!FillRowLine(fill, PolySegment{from, row, to, row}, quad, 4, false, box, &work, all, columns)) return 0;
    }
    return 1;
  }

  const int32_t from = ClampLong(int64_t{box.top} - kLineMargin);
  const int32_t to = ClampLong(int64_t{box.bottom} + kLineMargin);
  if (to < 0) return 1;
  const int64_t firstColumn = std::max({int64_t{area.left}, int64_t{box.left}, band.left});
  const int64_t lastColumn = std::min({int64_t{area.right}, int64_t{box.right} + 1, band.right});
  const FillColumns fill{stream, area, ColumnRunLimit(width, height, 1), band, nullptr};
  for (int64_t x = firstColumn; x < lastColumn; ++x) {
    const auto column = static_cast<int32_t>(x);
    // Columns strictly between the ends meet the long edges only.
    if (column > box.left && column < box.right) {
      const int32_t a = AxisCrossingAlong(false, column, quad[0], quad[1]);
      const int32_t b = AxisCrossingAlong(false, column, quad[2], quad[3]);
      const int32_t top = std::min(a, b), bottom = std::max(a, b);
      if (from < top && bottom < to) {
        if (top == bottom) {
          if (top >= area.top && top < area.bottom) fill.Rows(column, top, int64_t{top} + 1);
        } else {
          fill.Rows(column, std::max(top, area.top), std::min(bottom, area.bottom));
        }
        continue;
      }
    }
    if (!FillColumnLine(fill, PolySegment{column, from, column, to}, quad, 4, false, box, &work, all, columns))
      return 0;
  }
  return 1;
}
