// Tone-keeping reduction of bilevel images (see tone_reduction.h).
#include "outside/movrane/tone_reduction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "outside/movrane/blocks.h"
#include "raster/core/base/rst_status_context.h"

namespace {

constexpr const char* kWhere = "Movrane tone reduction";

bool Room(uint64_t bytes) { return movrane::Room(bytes, kWhere); }

using Words = std::vector<uint64_t>;
constexpr uint64_t kAll = ~uint64_t(0);

// A block holding a dot of a thin line gives ink only where the blocks
// around it hold less ink off thin lines than this share (of 4096): a line
// on white, never a halftone whose dots happen to line up.
constexpr uint64_t kSparse = 1638;

// A row as 64-dot words, dot 0 in the top bit; bits past the width clear.
// Whole words are taken eight bytes at a time from the row where it lies.
void LoadRow(const PackedRowsView& in, uint32_t y, Words& w) {
  const uint8_t* row = in.bits + size_t(y) * in.rowBytes;
  const size_t bytes = (size_t(in.width) + 7) / 8, whole = bytes / 8;
  for (size_t i = 0; i < whole; ++i) {
    uint64_t v = 0;
    std::memcpy(&v, row + 8 * i, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    w[i] = v;
  }
  if (whole < w.size()) {
    uint64_t v = 0;
    for (size_t i = whole * 8; i < bytes; ++i) v |= uint64_t(row[i]) << (56 - 8 * (i % 8));
    w[whole] = v;
  }
  if (in.width % 64) w.back() &= kAll << (64 - in.width % 64);
}

// The dots set in a word, counted here: the build targets processors that
// may lack a count instruction, and a call out for each block costs more
// than the count itself.
uint32_t Dots(uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555ull;
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return uint32_t((v * 0x0101010101010101ull) >> 56);
}

// Dot x - k (left) or x + k (right) brought to x; dots outside are white.
uint64_t Left(const Words& w, size_t i, int k) { return w[i] >> k | (i ? w[i - 1] << (64 - k) : 0); }
uint64_t Right(const Words& w, size_t i, int k) { return w[i] << k | (i + 1 < w.size() ? w[i + 1] >> (64 - k) : 0); }

// The dots of `w` in each block of columns [columnStart[x], columnStart[x + 1])
// added to counts[x]. Only words that hold ink are looked at, and only the
// blocks they reach: most of a page's rows are white but for a few words.
void AddBlockDots(const Words& w, const std::vector<uint32_t>& columnStart, std::vector<uint32_t>& counts) {
  const size_t blocks = columnStart.size() - 1;
  size_t x = 0;
  for (size_t i = 0; i < w.size() && x < blocks; ++i) {
    if (!w[i]) continue;
    const uint64_t lo = uint64_t(i) * 64, hi = lo + 64;
    // The block holding the word's first dot: blocks before it end at or
    // before that dot.
    const size_t past =
        size_t(std::upper_bound(columnStart.begin() + std::ptrdiff_t(x), columnStart.end(), lo) - columnStart.begin());
    if (past > x + 1) x = past - 1;
    for (size_t k = x; k < blocks && columnStart[k] < hi; ++k) {
      const uint64_t a = std::max<uint64_t>(columnStart[k], lo), e = std::min<uint64_t>(columnStart[k + 1], hi);
      if (a >= e) continue;
      const uint32_t s = uint32_t(a - lo), t = uint32_t(e - lo);
      const uint64_t mask = (kAll >> s) & (t == 64 ? kAll : ~(kAll >> t));
      counts[k] += Dots(w[i] & mask);
    }
  }
}

// The rows around the one being looked at, each loaded once. A row outside
// the image (or the piece of it given) is unknown: it counts as ink where a
// line needs ink and as white where it needs white, so that a line running
// out of the piece is still seen.
class RowWindow {
 public:
  explicit RowWindow(const PackedRowsView& in) : in_(in), words_((in.width + 63) / 64) {
    for (auto& r : ring_) r.assign(words_, 0);
    tags_.fill(-1);
  }
  size_t Words() const { return words_; }
  const ::Words* Row(int64_t y) {
    if (y < 0 || y >= int64_t(in_.rows)) return nullptr;
    const size_t slot = size_t(y % 5);
    if (tags_[slot] != y) {
      LoadRow(in_, uint32_t(y), ring_[slot]);
      tags_[slot] = y;
    }
    return &ring_[slot];
  }

 private:
  const PackedRowsView& in_;
  size_t words_;
  std::array<::Words, 5> ring_;
  std::array<int64_t, 5> tags_{};
};

// Dots of row y on a one-dot line: vertical, horizontal or diagonal, with
// two white dots on each side, so that no halftone pattern counts as lines.
void ThinDots(RowWindow& rows, int64_t y, Words& thin) {
  const Words* u2 = rows.Row(y - 2);
  const Words* u1 = rows.Row(y - 1);
  const Words* d1 = rows.Row(y + 1);
  const Words* d2 = rows.Row(y + 2);
  const Words& p = *rows.Row(y);
  auto ink = [](const Words* r, size_t i) { return r ? (*r)[i] : kAll; };
  auto white = [](const Words* r, size_t i) { return r ? ~(*r)[i] : kAll; };
  auto inkShifted = [](const Words* r, size_t i, bool left) {
    return r ? (left ? Left(*r, i, 1) : Right(*r, i, 1)) : kAll;
  };
  auto whiteShifted = [](const Words* r, size_t i, bool left) {
    return r ? ~(left ? Left(*r, i, 1) : Right(*r, i, 1)) : kAll;
  };
  for (size_t i = 0; i < p.size(); ++i) {
    if (!p[i]) {
      thin[i] = 0;
      continue;
    }
    const uint64_t sidesWhite = ~Left(p, i, 1) & ~Right(p, i, 1) & ~Left(p, i, 2) & ~Right(p, i, 2);
    const uint64_t aboveBelowWhite = white(u1, i) & white(d1, i) & white(u2, i) & white(d2, i);
    const uint64_t vertical = sidesWhite & ink(u1, i) & ink(d1, i);
    const uint64_t horizontal = aboveBelowWhite & Left(p, i, 1) & Right(p, i, 1);
    const uint64_t falling =
        inkShifted(u1, i, true) & inkShifted(d1, i, false) & whiteShifted(u1, i, false) & whiteShifted(d1, i, true);
    const uint64_t rising =
        inkShifted(u1, i, false) & inkShifted(d1, i, true) & whiteShifted(u1, i, true) & whiteShifted(d1, i, false);
    const uint64_t diagonal = sidesWhite & aboveBelowWhite & (falling | rising);
    thin[i] = p[i] & (vertical | horizontal | diagonal);
  }
}

// One output row's blocks: their ink dots and dots, whether a block holds a
// dot of a thin line, and its share of ink (of 4096).
struct BlockRow {
  std::vector<uint32_t> ink;
  std::vector<uint32_t> lineInk;  // of them on thin lines
  std::vector<uint64_t> area;
  std::vector<uint8_t> line;
  std::vector<int32_t> share;
  void Resize(size_t width) {
    ink.assign(width, 0);
    lineInk.assign(width, 0);
    area.assign(width, 0);
    line.assign(width, 0);
    share.assign(width, 0);
  }
};

bool Fits(const PackedRowsView& in, const ToneBlocks& b) {
  if (b.columnStart.size() < 2 || b.rowStart.size() < 2 || (in.rows && !in.bits) ||
      in.size < size_t(in.rows) * in.rowBytes || in.rowBytes < (in.width + 7) / 8)
    return false;
  for (size_t i = 1; i < b.columnStart.size(); ++i)
    if (b.columnStart[i] < b.columnStart[i - 1] || b.columnStart[i] > in.width) return false;
  for (size_t i = 1; i < b.rowStart.size(); ++i)
    if (b.rowStart[i] < b.rowStart[i - 1] || b.rowStart[i] > in.rows) return false;
  return true;
}

void MeasureRow(RowWindow& window, const ToneBlocks& b, uint32_t r, Words& thin, BlockRow& out) {
  const size_t width = b.columnStart.size() - 1;
  std::fill(out.ink.begin(), out.ink.end(), 0);
  std::fill(out.lineInk.begin(), out.lineInk.end(), 0);
  const uint32_t top = b.rowStart[r], bottom = b.rowStart[r + 1];
  for (uint32_t y = top; y < bottom; ++y) {
    const Words& p = *window.Row(y);
    if (std::all_of(p.begin(), p.end(), [](uint64_t w) { return w == 0; })) continue;
    ThinDots(window, y, thin);
    AddBlockDots(p, b.columnStart, out.ink);
    AddBlockDots(thin, b.columnStart, out.lineInk);
  }
  for (size_t x = 0; x < width; ++x) {
    // A block holds a dot of a thin line when any of its rows gave one.
    out.line[x] = out.lineInk[x] != 0;
    const uint64_t area = uint64_t(b.columnStart[x + 1] - b.columnStart[x]) * (bottom - top);
    out.area[x] = area;
    out.share[x] = area ? int32_t((uint64_t(out.ink[x]) * 4096 + area / 2) / area) : 0;
  }
}

// Keeps the line mark of a block only where the 3 x 3 blocks around it are
// mostly white but for thin lines (lines crossing or meeting stay lines).
void KeepSparseLines(const BlockRow* above, BlockRow& row, const BlockRow* below) {
  const size_t width = row.line.size();
  for (size_t x = 0; x < width; ++x) {
    if (!row.line[x]) continue;
    uint64_t ink = 0, area = 0;
    for (const BlockRow* r : {above, static_cast<const BlockRow*>(&row), below}) {
      if (!r) continue;
      for (size_t k = x ? x - 1 : 0; k <= x + 1 && k < width; ++k) ink += r->ink[k] - r->lineInk[k], area += r->area[k];
    }
    if (ink * 4096 >= kSparse * area) row.line[x] = 0;
  }
}

void SetDot(uint8_t* row, size_t x) { row[x / 8] |= uint8_t(0x80 >> (x % 8)); }

// Floyd-Steinberg over serpentine rows; a kept line dot passes no error on.
void Diffuse(const BlockRow& blocks, uint32_t r, std::vector<int32_t>& cur, std::vector<int32_t>& next, uint8_t* row) {
  const int64_t width = int64_t(blocks.share.size());
  const bool back = r % 2;
  std::fill(next.begin(), next.end(), 0);
  for (int64_t k = 0; k < width; ++k) {
    const int64_t x = back ? width - 1 - k : k, step = back ? -1 : 1;
    // cur and next hold one spare entry each side.
    const size_t at = size_t(x + 1);
    if (blocks.line[size_t(x)]) {
      SetDot(row, size_t(x));
      continue;
    }
    const int32_t v = blocks.share[size_t(x)] + cur[at];
    const bool ink = v >= 2048;
    if (ink) SetDot(row, size_t(x));
    const int32_t e = v - (ink ? 4096 : 0);
    cur[size_t(int64_t(at) + step)] += e * 7 / 16;
    next[size_t(int64_t(at) - step)] += e * 3 / 16;
    next[at] += e * 5 / 16;
    next[size_t(int64_t(at) + step)] += e / 16;
  }
  cur.swap(next);
}

// A threshold of 0..4095 for each output position, with no pattern that a
// halftone of the page (an 8 x 8 matrix, a dot screen) could beat against:
// every share of ink comes out as itself on average.
uint32_t PositionThreshold(uint64_t x, uint64_t y) {
  uint64_t h = x * 0x9E3779B97F4A7C15ull ^ (y + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return uint32_t(h & 4095);
}

void Threshold(const BlockRow& blocks, uint64_t outputRow, uint8_t* row) {
  for (size_t x = 0; x < blocks.share.size(); ++x)
    if (blocks.line[x] || uint32_t(blocks.share[x]) > PositionThreshold(x, outputRow)) SetDot(row, x);
}

}  // namespace

ToneBlocks EvenBlocks(const PackedRowsView& in, uint32_t width, uint32_t rows) {
  ToneBlocks b;
  b.columnStart.resize(size_t(width) + 1);
  b.rowStart.resize(size_t(rows) + 1);
  for (uint32_t x = 0; x <= width; ++x) b.columnStart[x] = width ? uint32_t(uint64_t(x) * in.width / width) : 0;
  for (uint32_t y = 0; y <= rows; ++y) b.rowStart[y] = rows ? uint32_t(uint64_t(y) * in.rows / rows) : 0;
  return b;
}

namespace {

// Every block ReduceByTone holds, each asked of the context in force: the
// output, the rows around the one looked at and its thin dots, three block
// rows of five tables, and the two rows of diffused error.
bool RoomToReduce(const PackedRowsView& in, uint32_t width, uint32_t rows) {
  const uint64_t words = (uint64_t(in.width) + 63) / 64 * sizeof(uint64_t), w = width;
  const uint64_t errors = (w + 2) * sizeof(int32_t);
  const uint64_t blocks[] = {uint64_t(rows) * ((w + 7) / 8), words, words, words, words, words, words, errors, errors};
  const uint64_t blockRow[] = {w * sizeof(uint32_t), w * sizeof(uint32_t), w * sizeof(uint64_t), w,
                               w * sizeof(int32_t)};
  for (uint64_t b : blocks)
    if (!Room(b)) return false;
  for (int k = 0; k < 3; ++k)
    for (uint64_t b : blockRow)
      if (!Room(b)) return false;
  return true;
}

bool Reduce(const PackedRowsView& in, const ToneBlocks& blocks, Rehalftone how, PackedRows& out) {
  const uint32_t width = uint32_t(blocks.columnStart.size() - 1), rows = uint32_t(blocks.rowStart.size() - 1);
  if (!RoomToReduce(in, width, rows)) return false;
  out.width = width;
  out.rowBytes = (width + 7) / 8;
  out.rows = rows;
  out.bits.assign(size_t(rows) * out.rowBytes, 0);
  RowWindow window(in);
  Words thin(window.Words());
  // The blocks of rows r - 1, r and r + 1.
  std::array<BlockRow, 3> measured;
  for (BlockRow& m : measured) m.Resize(width);
  std::vector<int32_t> cur(size_t(width) + 2), next(size_t(width) + 2);
  if (rows) MeasureRow(window, blocks, 0, thin, measured[1]);
  for (uint32_t r = 0; r < rows; ++r) {
    const bool last = r + 1 == rows;
    if (!last) MeasureRow(window, blocks, r + 1, thin, measured[2]);
    KeepSparseLines(r ? &measured[0] : nullptr, measured[1], last ? nullptr : &measured[2]);
    uint8_t* row = out.bits.data() + size_t(r) * out.rowBytes;
    if (how == Rehalftone::kDiffused) Diffuse(measured[1], r, cur, next, row);
    else Threshold(measured[1], blocks.firstRow + r, row);
    std::swap(measured[0], measured[1]);
    std::swap(measured[1], measured[2]);
  }
  return true;
}

}  // namespace

bool ReduceByTone(const PackedRowsView& in, const ToneBlocks& blocks, Rehalftone how, PackedRows& out) {
  if (!Fits(in, blocks)) return false;
  try {
    return Reduce(in, blocks, how, out);
  } catch (const std::bad_alloc&) {
    // Memory the context allowed and the system did not have.
    try {
      rst_report(RstCode::no_memory, kWhere);
    } catch (...) {
    }
    return false;
  }
}
