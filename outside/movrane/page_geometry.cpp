// Movrane's page geometry (see page_geometry.h).
#include "outside/movrane/page_geometry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "outside/movrane/blocks.h"
#include "outside/movrane/tone_reduction.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_generate_constant_color_raster.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_read.h"
#include "raster/core/read/rst_read_raw_from_byte_array.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/join/rst_align_x.h"
#include "raster/geometry/clip/rst_clip.h"
#include "raster/geometry/turn/rst_rotate90.h"
#include "raster/geometry/scale/rst_scale.h"

namespace {

using Node = RstOwner<RstRead>;

RstHeader BilevelHeader(uint32_t width, uint32_t rows) {
  RstHeader h;
  h.width = int32_t(width);
  h.height = int32_t(rows);
  h.bits_per_sample = 1;
  h.samples_per_pixel = 1;
  h.color_type = RstColorType::s_gray_reverse();
  h.data_form = RstDataForm::raw;
  return h;
}

constexpr const char* kWhere = "Movrane page geometry";

// Within the layout's bound and the limits of the context in force; a size
// past the context's limits is reported naming the limit.
bool Sized(uint32_t width, uint32_t rows) {
  if (width == 0 || rows == 0 || width > kMaxPageDots || rows > kMaxPageDots) return false;
  try {
    return rst_size_allowed(width, rows, kWhere);
  } catch (...) {
    return false;  // the observer threw the report: the answer stays false
  }
}

bool Room(uint64_t bytes) { return movrane::Room(bytes, kWhere); }

// Sized, and room for its rows.
bool Held(uint32_t width, uint32_t rows) { return Sized(width, rows) && Room(uint64_t(rows) * ((width + 7) / 8)); }

// A reader over the image's rows; the rows must outlive it.
Node Source(const PackedRowsView& in) {
  if (!Sized(in.width, in.rows) || !in.bits || in.size < size_t(in.rows) * in.rowBytes) return {};
  return Node(
      RstReadRawFromByteArray::create(in.bits, BilevelHeader(in.width, in.rows), int32_t(in.rowBytes), false, false));
}

Node White(uint32_t width, uint32_t rows) {
  if (!Sized(width, rows)) return {};
  static const uint8_t kWhite = 0;
  return Node(RstGenerateConstantColorRaster::create(BilevelHeader(width, rows), &kWhite));
}

// A node made from `from`: the new node holds it on success; on failure the
// source, left to the caller, is ended here.
Node Then(Node& from, RstRead* made) {
  if (!made) return {};
  if (made == from.get()) return std::move(from);
  from.release();
  return Node(made);
}

// Every row of the node, which must be a 1-bit image of its header's size.
bool Drain(Node node, PackedRows& out) {
  if (!node) return false;
  RstHeader h(node.get());
  if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || !Held(uint32_t(h.width), uint32_t(h.height))) return false;
  out.width = uint32_t(h.width);
  out.rowBytes = (out.width + 7) / 8;
  out.rows = uint32_t(h.height);
  if (node->line_size() != int(out.rowBytes)) return false;
  out.bits.assign(size_t(out.rows) * out.rowBytes, 0);
  for (uint32_t y = 0; y < out.rows; ++y)
    if (node->read(out.bits.data() + size_t(y) * out.rowBytes) != int(out.rowBytes)) return false;
  // Bits after the last dot are kept clear, as the writers expect.
  if (out.width % 8)
    for (uint32_t y = 0; y < out.rows; ++y)
      out.bits[size_t(y) * out.rowBytes + out.rowBytes - 1] &= uint8_t(0xFF00 >> (out.width % 8));
  return true;
}

// The nodes side by side (null entries are left out).
Node Across(std::vector<Node>& parts) {
  std::vector<RstRead*> inputs;
  for (Node& p : parts)
    if (p) inputs.push_back(p.get());
  if (inputs.empty()) return {};
  RstRead* joined = RstAlignX::create(inputs);
  if (!joined) return {};
  for (Node& p : parts) p.release();
  return Node(joined);
}

void AppendRows(PackedRows& to, const PackedRows& from) {
  to.bits.insert(to.bits.end(), from.bits.begin(), from.bits.begin() + size_t(from.rows) * from.rowBytes);
  to.rows += from.rows;
}

// Dots [0, width) of `from` written at dot x of `to`, which is white there
// and holds them.
void PutDots(const uint8_t* from, uint32_t width, uint8_t* to, uint32_t x) {
  const uint32_t bytes = (width + 7) / 8, shift = x % 8;
  const uint8_t lastMask = uint8_t(0xFF00 >> ((width - 1) % 8 + 1));
  to += x / 8;
  if (shift == 0) {
    std::memcpy(to, from, bytes - 1);
    to[bytes - 1] |= from[bytes - 1] & lastMask;
    return;
  }
  // The dots end inside byte (x + width - 1) / 8 of the row: no byte past it
  // is written.
  const uint32_t end = (shift + width + 7) / 8;
  uint8_t carry = 0;
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint8_t b = i + 1 < bytes ? from[i] : uint8_t(from[i] & lastMask);
    to[i] |= uint8_t(carry | b >> shift);
    carry = uint8_t(b << (8 - shift));
  }
  if (bytes < end) to[bytes] |= carry;
}

// Every row of the node written into the sheet with its top-left dot at
// (x, y); the node must be a 1-bit image that fits there.
bool DrainInto(Node node, PackedRows& sheet, uint32_t x, uint32_t y) {
  if (!node) return false;
  RstHeader h(node.get());
  if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || !Sized(uint32_t(h.width), uint32_t(h.height))) return false;
  const uint32_t width = uint32_t(h.width), rows = uint32_t(h.height), rowBytes = (width + 7) / 8;
  if (node->line_size() != int(rowBytes) || uint64_t(x) + width > sheet.width || uint64_t(y) + rows > sheet.rows)
    return false;
  std::vector<uint8_t> line(rowBytes);
  for (uint32_t r = 0; r < rows; ++r) {
    if (node->read(line.data()) != int(rowBytes)) return false;
    PutDots(line.data(), width, sheet.bits.data() + size_t(y + r) * sheet.rowBytes, x);
  }
  return true;
}

void KeepEdgesHere(PackedRows& image, uint32_t lastColumns, uint32_t lastRows);
bool EdgesLeftOut(uint32_t inWidth, uint32_t inRows, uint32_t width, uint32_t rows, uint32_t& lastColumns,
                  uint32_t& lastRows);

// One cell at (cellX, cellY) of the sheet: the page brought to fit
// cellWidth x cellRows, centred, written straight into the sheet's rows.
bool FillCell(const PackedRows& page, int turn, uint32_t cellX, uint32_t cellY, uint32_t cellWidth, uint32_t cellRows,
              PackedRows& sheet) {
  PackedRows turned;
  const PackedRows* upright = &page;
  if (turn) {
    if (!TurnRows(page, turn, turned)) return false;
    upright = &turned;
  }
  const double fx = double(cellWidth) / upright->width, fy = double(cellRows) / upright->rows;
  const double f = std::min(fx, fy);
  const uint32_t width = std::clamp<uint32_t>(uint32_t(upright->width * f), 1, cellWidth);
  const uint32_t rows = std::clamp<uint32_t>(uint32_t(upright->rows * f), 1, cellRows);
  const uint32_t x = cellX + (cellWidth - width) / 2, y = cellY + (cellRows - rows) / 2;
  if (width == upright->width && rows == upright->rows) {
    if (upright->rowBytes < (width + 7) / 8 || upright->bits.size() < size_t(rows) * upright->rowBytes) return false;
    for (uint32_t r = 0; r < rows; ++r)
      PutDots(upright->bits.data() + size_t(r) * upright->rowBytes, width,
              sheet.bits.data() + size_t(y + r) * sheet.rowBytes, x);
    return true;
  }
  // A page made smaller keeps its tones; only a page that grows on a side is
  // brought to size by the OR reducers.
  if (width <= upright->width && rows <= upright->rows) {
    PackedRows reduced;
    if (!ReduceByTone(*upright, EvenBlocks(*upright, width, rows), Rehalftone::kDiffused, reduced)) return false;
    for (uint32_t r = 0; r < rows; ++r)
      PutDots(reduced.bits.data() + size_t(r) * reduced.rowBytes, width,
              sheet.bits.data() + size_t(y + r) * sheet.rowBytes, x);
    return true;
  }
  // The ink the reducers would leave out at the right and bottom edges is
  // kept: in the turned page, which is this cell's own, or in a copy of the
  // page given.
  PackedRows kept;
  uint32_t lastColumns = 0, lastRows = 0;
  if (EdgesLeftOut(upright->width, upright->rows, width, rows, lastColumns, lastRows)) {
    if (!turn && !Room(page.bits.size())) return false;
    PackedRows& edged = turn ? turned : (kept = page);
    KeepEdgesHere(edged, lastColumns, lastRows);
    upright = &edged;
  }
  Node src = Source(*upright);
  if (!src) return false;
  return DrainInto(Then(src, RstScaleOR::create(src.get(), int32_t(width), int32_t(rows))), sheet, x, y);
}

// The first source line past the last block of the raster library's OR
// reducers, which step by a truncated fixed-point step and may leave the
// last line or two of a side in no block.
uint32_t CoveredLines(uint32_t source, uint32_t target) {
  const uint64_t step = (uint64_t(source) << 12) / target;
  return uint32_t(std::min<uint64_t>(source, (2048 + target * step) >> 12));
}

// The first column and row past the reducers' last blocks when the image
// is brought to width x rows; false when they leave nothing out.
bool EdgesLeftOut(uint32_t inWidth, uint32_t inRows, uint32_t width, uint32_t rows, uint32_t& lastColumns,
                  uint32_t& lastRows) {
  lastColumns = width < inWidth ? CoveredLines(inWidth, width) : inWidth;
  lastRows = rows < inRows ? CoveredLines(inRows, rows) : inRows;
  const bool columns = lastColumns > 0 && lastColumns < inWidth;
  const bool lines = lastRows > 0 && lastRows < inRows;
  return columns || lines;
}

// The columns from lastColumns on ORed into the column before them, and the
// rows from lastRows on into the row before them, in the image itself.
void KeepEdgesHere(PackedRows& image, uint32_t lastColumns, uint32_t lastRows) {
  if (lastColumns > 0 && lastColumns < image.width) {
    for (uint32_t y = 0; y < image.rows; ++y) {
      uint8_t* row = image.bits.data() + size_t(y) * image.rowBytes;
      bool ink = false;
      for (uint32_t x = lastColumns; x < image.width && !ink; ++x) ink = row[x / 8] & (0x80 >> (x % 8));
      if (ink) row[(lastColumns - 1) / 8] |= uint8_t(0x80 >> ((lastColumns - 1) % 8));
    }
  }
  if (lastRows > 0 && lastRows < image.rows) {
    uint8_t* target = image.bits.data() + size_t(lastRows - 1) * image.rowBytes;
    for (uint32_t y = lastRows; y < image.rows; ++y)
      for (uint32_t i = 0; i < image.rowBytes; ++i) target[i] |= image.bits[size_t(y) * image.rowBytes + i];
  }
}

// The rows of the view in an image of their own, rows apart as in the view.
PackedRows Copied(const PackedRowsView& in) {
  PackedRows out;
  out.width = in.width;
  out.rowBytes = in.rowBytes;
  out.rows = in.rows;
  out.bits.assign(in.bits, in.bits + in.size);
  return out;
}

// The lines the reducers would leave out ORed into the last line they take,
// so that ink at the right and bottom edges survives, in a copy of the
// image, asked of the context in force. The image to reduce: the copy, the
// image itself when no line is left out, or false when the copy is refused.
bool KeepEdges(const PackedRowsView& in, uint32_t width, uint32_t rows, PackedRows& kept, PackedRowsView& edged) {
  uint32_t lastColumns = 0, lastRows = 0;
  edged = in;
  if (!EdgesLeftOut(in.width, in.rows, width, rows, lastColumns, lastRows)) return true;
  if (!Room(in.size)) return false;
  kept = Copied(in);
  KeepEdgesHere(kept, lastColumns, lastRows);
  edged = kept;
  return true;
}

}  // namespace

PackedRows WhiteRows(uint32_t width, uint32_t rows) {
  PackedRows w;
  w.width = width;
  w.rowBytes = (width + 7) / 8;
  w.rows = rows;
  w.bits.assign(size_t(rows) * w.rowBytes, 0);
  return w;
}

bool TurnRows(const PackedRowsView& in, int angle, PackedRows& out) {
  if (angle != 90 && angle != 270) return false;
  Node src = Source(in);
  if (!src) return false;
  // Turned by bands of 8 x 8 dot tiles: the same dots as a turn dot by dot,
  // several times faster on a whole page.
  return Drain(Then(src, RstRotate90::create(src.get(), angle, true)), out);
}

bool ScaleRowsOR(const PackedRowsView& in, uint32_t width, uint32_t rows, PackedRows& out) {
  if (!Sized(width, rows)) return false;
  if (width == in.width && rows == in.rows) {
    out = Copied(in);
    return true;
  }
  PackedRows kept;
  PackedRowsView edged;
  if (!KeepEdges(in, width, rows, kept, edged)) return false;
  Node src = Source(edged);
  if (!src) return false;
  return Drain(Then(src, RstScaleOR::create(src.get(), int32_t(width), int32_t(rows))), out);
}

bool PlaceRows(const PackedRows& in, int64_t x, int64_t y, uint32_t width, uint32_t rows, PackedRows& out) {
  if (!Held(width, rows)) return false;
  // The part of the image that stays inside.
  const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(x + in.width, width);
  const int64_t top = std::max<int64_t>(y, 0), bottom = std::min<int64_t>(y + in.rows, rows);
  if (left >= right || top >= bottom) {
    out = WhiteRows(width, rows);
    return true;
  }
  Node src = Source(in);
  if (!src) return false;
  Node kept = Then(src, RstClip::create(src.get(), int32_t(left - x), int32_t(top - y), uint32_t(right - left),
                                        uint32_t(bottom - top)));
  if (!kept) return false;
  const uint32_t keptRows = uint32_t(bottom - top);
  std::vector<Node> parts;
  if (left > 0) parts.push_back(White(uint32_t(left), keptRows));
  parts.push_back(std::move(kept));
  if (right < width) parts.push_back(White(uint32_t(width - right), keptRows));
  if (parts.size() > 1 && std::any_of(parts.begin(), parts.end(), [](const Node& n) { return !n; })) return false;
  PackedRows band;
  if (!Drain(Across(parts), band)) return false;
  out = WhiteRows(width, uint32_t(top));
  AppendRows(out, band);
  AppendRows(out, WhiteRows(width, uint32_t(rows - bottom)));
  return true;
}

bool OverlayRows(const PackedRowsView& marks, PackedRows& sheet) {
  if (marks.rowBytes < (marks.width + 7) / 8 || (marks.rows && !marks.bits) ||
      marks.size < size_t(marks.rows) * marks.rowBytes || sheet.rowBytes < (sheet.width + 7) / 8 ||
      sheet.bits.size() < size_t(sheet.rows) * sheet.rowBytes)
    return false;
  PackedRows turned;
  const bool turn = (marks.width > marks.rows) != (sheet.width > sheet.rows);
  if (turn && !TurnRows(marks, 270, turned)) return false;
  const PackedRowsView image = turn ? PackedRowsView(turned) : marks;
  // Bits past a row's last dot are no ink: the image's padding is cut.
  const uint32_t rows = std::min(image.rows, sheet.rows), width = std::min(image.width, sheet.width);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* from = image.bits + size_t(y) * image.rowBytes;
    uint8_t* to = sheet.bits.data() + size_t(y) * sheet.rowBytes;
    for (uint32_t i = 0; i < width / 8; ++i) to[i] |= from[i];
    if (width % 8) to[width / 8] |= from[width / 8] & uint8_t(0xFF << (8 - width % 8));
  }
  return true;
}

uint32_t InkRows(const PackedRows& in) {
  for (uint32_t y = in.rows; y > 0; --y) {
    const uint8_t* row = in.bits.data() + size_t(y - 1) * in.rowBytes;
    if (std::any_of(row, row + in.rowBytes, [](uint8_t b) { return b != 0; })) return y;
  }
  return 0;
}

bool BuildNupSheet(const PackedRows* pages, int count, int perSheet, uint32_t sheetWidth, uint32_t sheetRows,
                   PackedRows& sheet) {
  if (!Held(sheetWidth, sheetRows) || sheetWidth < 2 || sheetRows < 2 ||
      (perSheet != 2 && perSheet != 4 && perSheet != 8))
    return false;
  // The grid: columns x rows of cells. Two and eight per sheet make cells of
  // the other shape than the sheet: their pages are turned to fill them, and
  // the sheet turned clockwise to read them takes cell (gx, gy) to row gx
  // and column gridRows - 1 - gy of the frame they are read in.
  const bool wide = sheetWidth > sheetRows;
  uint32_t columns = 2, gridRows = 2;
  if (perSheet == 2) columns = wide ? 2 : 1, gridRows = wide ? 1 : 2;
  if (perSheet == 8) columns = wide ? 4 : 2, gridRows = wide ? 2 : 4;
  const int turn = perSheet == 4 ? 0 : 270;
  sheet = WhiteRows(sheetWidth, sheetRows);
  for (uint32_t gy = 0, cellY = 0; gy < gridRows; ++gy) {
    const uint32_t cellRows = gy + 1 < gridRows ? sheetRows / gridRows : sheetRows - sheetRows / gridRows * gy;
    for (uint32_t gx = 0, cellX = 0; gx < columns; ++gx) {
      const uint32_t cellWidth = gx + 1 < columns ? sheetWidth / columns : sheetWidth - sheetWidth / columns * gx;
      const int slot = int(turn == 0 ? gy * columns + gx : gx * gridRows + (gridRows - 1 - gy));
      const bool filled = slot < count && pages[slot].rows > 0 && pages[slot].width > 0;
      if (filled && !FillCell(pages[slot], turn, cellX, cellY, cellWidth, cellRows, sheet)) return false;
      cellX += cellWidth;
    }
    cellY += cellRows;
  }
  return true;
}

void ConvertedSpan(const RowScale& s, uint32_t top, uint32_t count, uint32_t pageRows, uint64_t& first, uint64_t& end) {
  const uint64_t bottom = uint64_t(top) + count;
  first = s.Out(top);
  // A piece that ends inside an output row's source rows delivers that row
  // too, unless the page ends there.
  end = bottom >= pageRows || s.to >= s.from ? s.Out(bottom) : s.Out(bottom - 1) + 1;
}

namespace {

// The blocks of a reduction to a lower resolution: output column x takes the
// source columns whose position floor(sx * to / from) is x, output row r the
// piece's rows whose position is first + r.
ToneBlocks ConvertedBlocks(const PackedRowsView& in, const RowScale& s, uint32_t top, uint64_t first, uint32_t width,
                           uint32_t rows) {
  ToneBlocks b;
  b.firstRow = first;
  b.columnStart.resize(size_t(width) + 1);
  for (uint32_t x = 0; x <= width; ++x)
    b.columnStart[x] = uint32_t(std::min<uint64_t>((uint64_t(x) * s.from + s.to - 1) / s.to, in.width));
  b.rowStart.resize(size_t(rows) + 1);
  uint32_t y = 0;
  for (uint32_t r = 0; r <= rows; ++r) {
    while (y < in.rows && s.Out(uint64_t(top) + y) - first < r) ++y;
    b.rowStart[r] = y;
  }
  return b;
}

}  // namespace

bool ConvertRows(const PackedRowsView& in, const RowScale& s, uint32_t top, uint32_t pageRows, PackedRows& out) {
  if (s.from == 0 || s.to == 0 || in.rows == 0) return false;
  const uint32_t width = uint32_t(uint64_t(in.width) * s.to / s.from);
  uint64_t first = 0, end = 0;
  ConvertedSpan(s, top, in.rows, pageRows, first, end);
  if (width == 0 || end - first > kMaxPageDots) return false;
  // At least one row: a piece lost below the page's last row still joins.
  const uint32_t rows = uint32_t(std::max<uint64_t>(end - first, 1));
  if (!Held(width, rows)) return false;
  if (s.to < s.from)
    return ReduceByTone(in, ConvertedBlocks(in, s, top, first, width, rows), Rehalftone::kOrdered, out);
  PackedRows across;
  if (!ScaleRowsOR(in, width, in.rows, across)) return false;
  out = WhiteRows(width, rows);
  // Each source row fills the output rows its span covers.
  for (uint32_t y = 0; y < in.rows; ++y) {
    const uint64_t a = s.Out(uint64_t(top) + y) - first, b = s.Out(uint64_t(top) + y + 1) - first;
    for (uint64_t r = a; r < b && r < rows; ++r)
      std::memcpy(out.bits.data() + size_t(r) * out.rowBytes, across.bits.data() + size_t(y) * across.rowBytes,
                  out.rowBytes);
  }
  return true;
}

bool JoinConverted(const PackedRows& upper, uint64_t upperFirst, const PackedRows& lower, uint64_t lowerFirst,
                   uint64_t lowerEnd, PackedRows& out) {
  if (upper.width != lower.width || lowerFirst < upperFirst || lowerEnd < lowerFirst) return false;
  const uint64_t upperEnd = upperFirst + upper.rows;
  const uint32_t shared =
      uint32_t(std::min<uint64_t>(upperEnd > lowerFirst ? upperEnd - lowerFirst : 0, std::min(upper.rows, lower.rows)));
  out = upper;
  out.rows -= shared;
  out.bits.resize(size_t(out.rows) * out.rowBytes);
  PackedRows merged = lower;
  for (size_t i = 0; i < size_t(shared) * upper.rowBytes; ++i)
    merged.bits[i] |= upper.bits[size_t(out.rows) * upper.rowBytes + i];
  AppendRows(out, merged);
  // Rows below the page's last output row are not part of the page.
  const uint64_t rows = std::max<uint64_t>(lowerEnd - upperFirst, 1);
  if (out.rows > rows) {
    out.rows = uint32_t(rows);
    out.bits.resize(size_t(out.rows) * out.rowBytes);
  }
  return true;
}
