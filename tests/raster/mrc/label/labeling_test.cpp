// Connected-component labelling: shapes whose labels are known, the label
// image forms of both nodes, reading with skip and reset, the refusals and
// out-of-memory paths, and the flood-fill reference on random masks, a comb
// and a double spiral. Every mask goes through every path: 8-bit pixels,
// packed bits and run lines into raw labels, and packed bits and run lines
// into valued runs; all must give the same labels.
#include <functional>

#include "../mask_support.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/mrc/label/rst_label_rect.h"
#include "raster/mrc/label/rst_labeling_rle.h"
#include "support/alloc_failure.h"

namespace {

// Runs the same mask through six ways of making labels and compares the result, number by number,
// with flood_fill. Labels count up from 1 in the order in which a row-by-row scan meets the first
// pixel of each component, so there is one right answer for a mask. The list in paths() drives
// most of the mask tests through label_with, which turns raw rows and valued runs into the same
// Labels form. Later tests look at line layout, skip and reset, refused or failing sources, and
// who ends the source: the node after a successful create, the caller after a failed one.
class Labeling : public RstStatusTest {};

struct Path {
  const char* name;
  std::function<RstRead*(const Mask&, uint32_t*)> make;
  bool runs;  // valued-run output
};

// Built once, at the first call. LabelsPastSixteenBits picks entries 0 and 4 by index, so a new
// path belongs at the end of the list.
const std::vector<Path>& paths() {
  static const std::vector<Path> list = {
      {"8-bit",
       [](const Mask& m, uint32_t* n) {
         // The rectangles are not needed here and die on return, while the node lives on. The
         // create must therefore not leave the node pointing at them.
         std::vector<RstLabelRect> rects;
         return RstGetLabelRectInfo::create(source8(m), 255, n, &rects);
       },
       false},
      {"packed bits",
       [](const Mask& m, uint32_t* n) {
         std::vector<RstLabelRect> rects;
         return RstGetLabelRectInfo::create(source1(m), 0, n, &rects);
       },
       false},
      {"run lines",
       [](const Mask& m, uint32_t* n) {
         std::vector<RstLabelRect> rects;
         return RstGetLabelRectInfo::create(source_runs(m), 0, n, &rects);
       },
       false},
      {"packed bits to runs", [](const Mask& m, uint32_t* n) { return RstLabelingRLE::create(source1(m), n); }, true},
      {"run lines to runs", [](const Mask& m, uint32_t* n) { return RstLabelingRLE::create(source_runs(m), n); }, true},
      {"rectangles of runs",
       [](const Mask& m, uint32_t* n) {
         std::vector<RstLabelRect> rects;
         return RstGetLabelRectInfoRLE::create(source_runs(m), n, &rects);
       },
       true},
  };
  return list;
}

// The count starts at a value that no mask here reaches, so a create that leaves it unwritten is
// caught. A null node gives empty Labels, which then differ from the wanted ones. Held ends the
// node after its rows have been read.
Labels label_with(const Path& p, const Mask& m, uint32_t* count) {
  *count = 0xDEAD;
  Held<> node(p.make(m, count));
  EXPECT_NE(node, nullptr) << p.name;
  if (!node) return {};
  return p.runs ? read_run_labels(node.get(), m.width, m.height) : read_raw_labels(node.get(), m.width, m.height);
}

// Every path labels the mask as the flood fill does.
void expect_reference(const Mask& m, const std::string& what) {
  uint32_t want_count = 0;
  Labels want = flood_fill(m, &want_count);
  for (const Path& p : paths()) {
    uint32_t count = 0;
    Labels got = label_with(p, m, &count);
    EXPECT_EQ(count, want_count) << what << ", " << p.name;
    // A plain comparison in EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print the
    // label vectors.
    EXPECT_TRUE(got == want) << what << ", " << p.name;
  }
}

// One digit stands for one label, so a shape can have at most nine components.
struct Shape {
  const char* name;
  std::vector<std::string> mask;
  std::vector<std::string> labels;  // digits, '.' for 0
};

// The shapes fix the numbering as well as the grouping. In "second starts left but lower" the
// right piece gets 1 because it begins in row 0, although the other piece lies further left.
TEST_F(Labeling, KnownShapes) {
  const Shape shapes[] = {
      {"no foreground", {"....", "....", "...."}, {"....", "....", "...."}},
      {"diagonal chain", {"#...", ".#..", "..#.", "...#"}, {"1...", ".1..", "..1.", "...1"}},
      {"anti-diagonal chain", {"...#", "..#.", ".#..", "#..."}, {"...1", "..1.", ".1..", "1..."}},
      {"U joined lower down", {"#...#", "#...#", "#####"}, {"1...1", "1...1", "11111"}},
      {"second starts left but lower", {"...##", "#....", "#...."}, {"...11", "2....", "2...."}},
      {"right edge column", {"...#", "...#", "..##", "...#"}, {"...1", "...1", "..11", "...1"}},
      {"left edge column", {"#...", "#.#.", "#..."}, {"1...", "1.2.", "1..."}},
      {"pixel 0 joined above-right", {".#..", "#...", "#..#"}, {".1..", "1...", "1..2"}},
      {"late merge of three arms", {"#.#.#", "#.#.#", "#.#.#", "#####"}, {"1.1.1", "1.1.1", "1.1.1", "11111"}},
      {"separated by one column", {"#.#", "#.#"}, {"1.2", "1.2"}},
      {"whole image", {"###", "###"}, {"111", "111"}},
      {"one pixel", {"#"}, {"1"}},
      {"one row", {"##.#..#"}, {"11.2..3"}},
      {"one column with gaps", {"#", "#", ".", "#", ".", "#"}, {"1", "1", ".", "2", ".", "3"}},
      {"two wide", {"#.", ".#", "#.", ".."}, {"1.", ".1", "1.", ".."}},
  };
  for (const Shape& s : shapes) {
    Mask m = draw(s.mask);
    Labels want;
    uint32_t want_count = 0;
    for (const std::string& r : s.labels)
      for (char c : r) {
        want.push_back(c == '.' ? 0u : uint32_t(c - '0'));
        // The highest digit is the number of components, since labels leave no gaps.
        if (c != '.' && uint32_t(c - '0') > want_count) want_count = uint32_t(c - '0');
      }
    ASSERT_EQ(flood_fill(m), want) << s.name;  // the reference agrees
    for (const Path& p : paths()) {
      SCOPED_TRACE(std::string(s.name) + ", " + p.name);
      uint32_t count = 0;
      EXPECT_EQ(label_with(p, m, &count), want);
      EXPECT_EQ(count, want_count);
    }
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Labeling, OnlyTheTargetByteIsForeground) {
  // 254 beside 255 is background; the target can be any byte.
  std::vector<Bytes> rows = {{255, 254, 255}, {0, 254, 0}, {255, 255, 7}};
  // The wanted labels are the 3 by 3 image row by row. For target 255 the two upper corners are 1
  // and 2, and the pair at the bottom left is 3, cut off from them by the middle row.
  struct Case {
    uint8_t target;
    Labels want;
    uint32_t count;
  } cases[] = {
      {255, {1, 0, 2, 0, 0, 0, 3, 3, 0}, 3},
      {254, {0, 1, 0, 0, 1, 0, 0, 0, 0}, 1},
      {7, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 1},
      {0, {0, 0, 0, 1, 0, 2, 0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.target));
    uint32_t count = 0;
    std::vector<RstLabelRect> rects;
    Held<> node(RstGetLabelRectInfo::create(new LineSource(image_header(3, 3, 8, 1), rows), c.target, &count, &rects));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(read_raw_labels(node.get(), 3, 3), c.want);
  }
}

TEST_F(Labeling, LineFormsOfAnEmptyImage) {
  Mask m = draw({".....", ".....", "....."});
  // Set to something other than 0, so that the 0 expected below must have been written by the
  // create.
  uint32_t count = 7;
  std::vector<RstLabelRect> rects;
  Held<> node(RstGetLabelRectInfo::create(source8(m), 255, &count, &rects));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(count, 0u);
  RstHeader h(node.get());
  EXPECT_EQ(h.bits_per_sample, 32);
  EXPECT_EQ(h.samples_per_pixel, 1);
  EXPECT_EQ(h.data_form, RstDataForm::raw);
  EXPECT_EQ(h.color_type, RstColorType::none());
  // Five labels of 32 bits make 20 bytes.
  EXPECT_EQ(node->line_size(), 20);
  auto lines = pull(node.get());
  ASSERT_EQ(lines.size(), 3u);
  for (const Bytes& l : lines) EXPECT_EQ(l, Bytes(20, 0));

  count = 7;
  Held<> runs(RstLabelingRLE::create(source1(m), &count));
  ASSERT_NE(runs, nullptr);
  EXPECT_EQ(count, 0u);
  RstHeader rh(runs.get());
  EXPECT_EQ(rh.bits_per_sample, 32);
  EXPECT_EQ(rh.data_form, RstDataForm::rle_n);
  EXPECT_EQ(rh.color_type, RstColorType::none());
  // An item is a 32-bit label with a 32-bit first and last, 12 bytes in all. The line has room for
  // one run per pixel and the terminator: 60 + 12 = 72 bytes.
  EXPECT_EQ(runs->line_size(), 5 * 12 + 12);
  Bytes terminator(12, 0xFF);
  // The 0xFF bytes make first and last -1, and clearing the first four bytes makes the label 0. A
  // row without runs is this one item, so 12 bytes come back although the line could hold 72.
  std::memset(terminator.data(), 0, 4);
  for (const Bytes& l : pull(runs.get())) EXPECT_EQ(l, terminator);
}

TEST_F(Labeling, ReadSkipAndReset) {
  // Two components merged only in the last row: rows read after a skip
  // must carry final labels, and reset must give the same rows again.
  Mask m = draw({"##..#", "#...#", "#...#", "##.##", ".###.", "....#"});
  uint32_t want_count = 0;
  // The left and right arms meet in row 4, so there is one component, and the right arm must
  // already read as label 1 in the rows above.
  Labels want = flood_fill(m, &want_count);
  for (const Path& p : paths()) {
    SCOPED_TRACE(p.name);
    uint32_t count = 0;
    Held<> node(p.make(m, &count));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(count, want_count);
    // Reads n rows from wherever the node stands, without a reset, so the order of the calls below
    // matters.
    auto rows = [&](int32_t n) {
      return p.runs ? read_run_labels(node.get(), m.width, n) : read_raw_labels(node.get(), m.width, n);
    };
    // Rows 3 to 5, which start at element 15 of the 5-wide image.
    Labels tail(want.begin() + 3 * m.width, want.end());
    EXPECT_EQ(node->skip(0), 0);
    EXPECT_EQ(node->skip(3), 3);
    EXPECT_EQ(rows(3), tail);
    Bytes line(size_t(node->line_size()) + 8);
    // All six rows are used up by now: both read and skip return 0 instead of failing, and a reset
    // brings the node back to row 0.
    EXPECT_EQ(node->read(line.data()), 0);
    EXPECT_EQ(node->skip(2), 0);
    node->reset();
    EXPECT_EQ(rows(m.height), want);
    EXPECT_EQ(node->read(line.data()), 0);
    node->reset();
    EXPECT_EQ(node->skip(100), m.height);  // clamped to the rows left
    node->reset();
    // Resets from the middle of the image, where the earlier resets came after the last row.
    EXPECT_EQ(node->skip(4), 4);
    node->reset();
    EXPECT_EQ(rows(m.height), want);
  }
}

TEST_F(Labeling, OnePixelWideImagesLabelAsTheRunPass) {
  // An 8-bit image one pixel wide has no pixel above-right.
  const std::vector<std::vector<std::string>> columns = {
      {"#", "#", "#", "#"}, {"#", ".", "#", "#", ".", ".", "#"}, {".", "#"}, {"#"}, {"."}};
  for (const auto& c : columns) expect_reference(draw(c), "column of " + std::to_string(c.size()));
  // Thirty rows of one pixel each, so a component can only continue straight down.
  for (uint32_t seed = 1; seed <= 20; ++seed) expect_reference(random_mask(1, 30, 0.5, seed), "random column");
}

TEST_F(Labeling, RandomMasksMatchTheFloodFill) {
  const double densities[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
  uint32_t seed = 1;
  for (double d : densities)
    for (int32_t w = 1; w <= 70; w += 3) {
      // Heights run between 1 and 37, apart from the widths, because the seed keeps counting: seed
      // 1 gives 8, seed 2 gives 15. The 24 widths and 6 densities make 144 masks.
      int32_t h = 1 + int32_t(seed * 7 % 37);
      expect_reference(random_mask(w, h, d, seed), "density " + std::to_string(d) + " width " + std::to_string(w));
      ++seed;
    }
}

TEST_F(Labeling, LongUnionChains) {
  expect_reference(comb(60, 30), "comb");
  expect_reference(double_spiral(61), "double spiral");
  uint32_t count = 0;
  // Makes sure that the spiral does its work: if the two arms touched anywhere, the count would be
  // 1 and the test above would no longer cover two long components side by side.
  flood_fill(double_spiral(61), &count);
  EXPECT_EQ(count, 2u);
}

TEST_F(Labeling, LabelsPastSixteenBits) {
  // Isolated pixels on every other row and column: 90 000 components.
  Mask m{600, 600, {}};
  m.set.assign(600 * 600, 0);
  // The step of 2 leaves an empty row and column between pixels, so none touch, not even
  // diagonally. 300 by 300 pixels is more than the 65535 that 16 bits can number.
  for (int32_t y = 0; y < 600; y += 2)
    for (int32_t x = 0; x < 600; x += 2) m.set[size_t(y) * 600 + size_t(x)] = 1;
  // One path with raw labels and one with valued runs are enough here.
  for (const Path& p : {paths()[0], paths()[4]}) {
    SCOPED_TRACE(p.name);
    uint32_t count = 0;
    Labels got = label_with(p, m, &count);
    EXPECT_EQ(count, 90000u);
    ASSERT_EQ(got.size(), m.set.size());
    EXPECT_EQ(got[0], 1u);
    // The last pixel set: 299 full rows of 300 labels, then the 300th in its row, gives 90000.
    EXPECT_EQ(got[598 * 600 + 598], 90000u);
    // Row 300 is the 151st row with pixels, and x 2 is its second pixel, hence 150 * 300 + 2 =
    // 45002.
    EXPECT_EQ(got[300 * 600 + 2], 150u * 300u + 2u);
  }
}

TEST_F(Labeling, MalformedRunLinesStayInsideTheImage) {
  // Runs from outside: past the width, negative, reversed, overlapping, out
  // of order, without terminator. Labels come out as for the cleaned mask.
  std::vector<Bytes> lines = {
      run_line({{-4, 1}, {8, 40}}),         // ##......##
      run_line({{3, 4}, {4, 6}, {1, 1}}),   // .#.####... (the last is out of order: dropped)
      run_line({{9, 2}, {20, 30}}, false),  // nothing inside
      run_line({{0, 0}, {1, 2}}),           // ###....... (touching runs joined)
  };
  // What is left in an image 10 wide: {-4, 1} is cut to 0..1 and {8, 40} to 8..9, the overlapping
  // {3, 4} and {4, 6} join to 3..6, and {1, 1} is dropped because it comes after runs further
  // right.
  Mask clean = draw({"##......##", "...####...", "..........", "###......."});
  uint32_t want_count = 0;
  Labels want = flood_fill(clean, &want_count);
  {
    uint32_t count = 0;
    Held<> node(RstLabelingRLE::create(rle_source(10, lines), &count));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(count, want_count);
    EXPECT_EQ(read_run_labels(node.get(), 10, 4), want);
  }
  {
    uint32_t count = 0;
    std::vector<RstLabelRect> rects;
    // The same lines again into raw labels, where a run that was not cut would write outside the
    // row.
    Held<> node(RstGetLabelRectInfo::create(rle_source(10, lines), 0, &count, &rects));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(count, want_count);
    EXPECT_EQ(read_raw_labels(node.get(), 10, 4), want);
  }
}

TEST_F(Labeling, Refusals) {
  struct Case {
    const char* name;
    RstHeader header;
    bool raw_ok, runs_ok;
  } cases[] = {
      {"8 bits", image_header(4, 2, 8, 1), true, false},
      {"8 bits as run lines", image_header(4, 2, 8, 1, nullptr, RstDataForm::rle), false, false},
      {"16 bits", image_header(4, 2, 16, 1), false, false},
      {"2 channels", image_header(4, 2, 1, 2), false, false},
      {"8 bits, 3 channels", image_header(4, 2, 8, 3), false, false},
      {"MMR coded", image_header(4, 2, 1, 1, nullptr, RstDataForm::mmr), false, false},
      {"valued runs", image_header(4, 2, 1, 1, nullptr, RstDataForm::rle_n), false, false},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RstLabelRect> rects;
    uint32_t count = 0;
    // Rounds the bits of a row up to whole bytes: 4 pixels of 1 bit need 1 byte, 4 pixels of 16
    // bits need 8.
    size_t bytes = size_t(c.header.width * c.header.bits_per_sample * c.header.samples_per_pixel + 7) / 8;
    // The coded forms get an empty run line, since the header alone should decide the refusal.
    std::vector<Bytes> lines(2, c.header.data_form == RstDataForm::raw ? Bytes(bytes, 0) : run_line({}));
    auto* src = new LineSource(c.header, lines);
    status.clear();
    RstRead* raw = RstGetLabelRectInfo::create(src, 0, &count, &rects);
    EXPECT_EQ(raw != nullptr, c.raw_ok);
    if (raw) raw->end();
    else {
      // This create tells the two causes apart: -3 for a form it does not take, -2 for a null
      // source. The two run creates report -2 for both.
      EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstGetLabelRectInfo::create()"}}));
      src->end();
    }
    for (int k = 0; k < 2; ++k) {
      src = new LineSource(c.header, lines);
      status.clear();
      RstRead* runs = k == 0 ? static_cast<RstRead*>(RstLabelingRLE::create(src, &count))
                             : RstGetLabelRectInfoRLE::create(src, &count, &rects);
      // None of the cases is a 1-bit image with one channel in packed or run form, so both run
      // creates refuse them all and the source is ended here each time.
      EXPECT_EQ(runs != nullptr, c.runs_ok);
      const char* where = k == 0 ? "RstLabelingRLE::create()" : "RstGetLabelRectInfoRLE::create()";
      EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, where}}));
      src->end();
    }
  }
  status.clear();
  std::vector<RstLabelRect> rects;
  uint32_t count = 0;
  EXPECT_EQ(RstGetLabelRectInfo::create(nullptr, 0, &count, &rects), nullptr);
  EXPECT_EQ(RstLabelingRLE::create(nullptr, &count), nullptr);
  EXPECT_EQ(RstGetLabelRectInfoRLE::create(nullptr, &count, &rects), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstGetLabelRectInfo::create()"},
                                                     {-2, "RstLabelingRLE::create()"},
                                                     {-2, "RstGetLabelRectInfoRLE::create()"}}));
}

TEST_F(Labeling, ShortSourcesFailTheCreate) {
  // An 8-bit line of the wrong length reports; a run source that runs dry
  // fails without a report of its own. The source stays the caller's.
  std::vector<RstLabelRect> rects;
  uint32_t count = 5;
  // The second row has 3 bytes for a width of 4, so the create fails after it has already worked
  // on row 0.
  auto* src = new LineSource(image_header(4, 2, 8, 1), {Bytes(4, 255), Bytes(3, 255)});
  EXPECT_EQ(RstGetLabelRectInfo::create(src, 255, &count, &rects), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstLabeling::labeling()"}}));
  src->end();
  status.clear();
  // Claims two rows, delivers one.
  auto* dry = new LineSource(image_header(4, 2, 1, 1, nullptr, RstDataForm::rle), {run_line({{0, 1}})}, 40);
  EXPECT_EQ(RstLabelingRLE::create(dry, &count), nullptr);
  // Still the 5 from the start of the test: neither failed create has touched the caller's count.
  EXPECT_EQ(count, 5u);
  EXPECT_TRUE(status.errors().empty());
  dry->end();
}

TEST_F(Labeling, OutOfMemory) {
  Mask m = random_mask(300, 20, 0.5, 7);  // rows of more than 128 runs
  // The good lines are taken first, with no allocation failing. want_raw serves both raw runs
  // below, because the 8-bit and the packed source show the same mask.
  std::vector<Bytes> want_runs, want_raw;
  {
    uint32_t count = 0;
    Held<> node(RstLabelingRLE::create(source1(m), &count));
    want_runs = pull(node.get());
    std::vector<RstLabelRect> rects;
    Held<> raw(RstGetLabelRectInfo::create(source1(m), 0, &count, &rects));
    want_raw = pull(raw.get());
  }
  const std::vector<std::string> wheres = {
      "RstLabeling::initiate()",  "RstLabeling::labeling1()",        "RstLabelingRLE::labeling",
      "RstRLELineN::new_buf()",   "RstRLELineN::expand_buf()",       "rst_create_end()",
      "RstEncodeRLE::initiate()", "RstGetLabelRectInfo::initiate()", "RstLabeling::labeling()"};
  // count and rects are captured by reference and used again in each attempt, so a create also
  // meets what an earlier attempt left in rects.
  uint32_t count = 0;
  check_allocation_failures([&] { return source1(m); }, [&](RstRead* s) { return RstLabelingRLE::create(s, &count); },
                            want_runs, wheres, 400);
  std::vector<RstLabelRect> rects;
  check_allocation_failures([&] { return source1(m); },
                            [&](RstRead* s) { return RstGetLabelRectInfo::create(s, 0, &count, &rects); }, want_raw,
                            wheres, 400);
  check_allocation_failures([&] { return source8(m); },
                            [&](RstRead* s) { return RstGetLabelRectInfo::create(s, 255, &count, &rects); }, want_raw,
                            wheres, 400);
}

}  // namespace

namespace {

// A source that notes when it is deleted.
class WatchedSource : public LineSource {
 public:
  WatchedSource(const RstHeader& h, std::vector<Bytes> lines, bool* gone)
      : LineSource(h, std::move(lines)), gone_(gone) {}
  // The destructor overrides a virtual one, so it also runs when a node deletes the source through
  // a base pointer.
  ~WatchedSource() override { *gone_ = true; }

 private:
  // Belongs to the test and must outlive the source, which writes to it while it is being deleted.
  bool* gone_;
};

TEST_F(Labeling, SourcesAreLetGoOnceLabelled) {
  Mask m = draw({"#..#", ".##.", "#..."});
  Labels want = flood_fill(m);
  using Make = std::function<RstRead*(RstRead*)>;
  std::vector<RstLabelRect> rects;
  // For the form that allocates its records one by one. They stay the test's after the node has
  // ended and are deleted at the end.
  std::vector<RstLabelRect*> owned;
  uint32_t count = 0;
  struct Case {
    const char* name;
    bool eight, runs_out;
    Make make;
  } cases[] = {
      {"rectangles, 8-bit", true, false,
       [&](RstRead* s) { return RstGetLabelRectInfo::create(s, 255, &count, &rects); }},
      {"rectangles, packed bits", false, false,
       [&](RstRead* s) { return RstGetLabelRectInfo::create(s, 0, &count, &rects); }},
      {"allocated rectangles", false, false,
       [&](RstRead* s) { return RstGetLabelRectInfo::create(s, 0, &count, &owned); }},
      {"valued runs", false, true, [&](RstRead* s) { return RstLabelingRLE::create(s, &count); }},
      {"rectangles of runs", false, true,
       [&](RstRead* s) { return RstGetLabelRectInfoRLE::create(s, &count, &rects); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool gone = false;
    std::vector<Bytes> rows;
    if (c.eight) {
      // source8 returns a source that does not report its deletion, so only its rows are taken and
      // given to a WatchedSource.
      RstRead* tmp = source8(m);
      rows = pull(tmp);
      tmp->end();
    } else {
      rows = packed_rows(m);
    }
    auto* src = new WatchedSource(image_header(4, 3, c.eight ? 8 : 1, 1), rows, &gone);
    Held<> node(c.make(src));
    ASSERT_NE(node, nullptr);
    // Checked while the node is alive and before a row is read. The labels compared next must then
    // come from the node's own memory.
    EXPECT_TRUE(gone);
    EXPECT_EQ(c.runs_out ? read_run_labels(node.get(), 4, 3) : read_raw_labels(node.get(), 4, 3), want);
  }
  for (RstLabelRect* r : owned) delete r;
  EXPECT_TRUE(status.errors().empty());
}

}  // namespace

namespace {

TEST_F(Labeling, RunListBuffers) {
  // Room for the capacity and the terminator, every first and last -1.
  RstRLELineN<uint32_t> line;
  // Counts runs only. The buffer has one item more for the terminator, so six items can be looked
  // at below.
  line.capacity = 5;
  ASSERT_TRUE(line.new_buf());
  ASSERT_NE(line.items, nullptr);
  EXPECT_EQ(line.count, 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(line.items[i].first, -1);
    EXPECT_EQ(line.items[i].last, -1);
  }
  // Run k has label k + 1 and covers 3k to 3k + 1, so the seventh is label 7 at 18 to 19. The
  // sixth no longer fits into the five places and makes the buffer grow, which must keep the runs
  // already there.
  for (uint32_t k = 0; k < 7; ++k) EXPECT_TRUE(line.append(k + 1, int32_t(3 * k), int32_t(3 * k + 1)));
  EXPECT_EQ(line.capacity, 133);  // grown by 128 past the fifth run
  EXPECT_EQ(line.items[6].label, 7u);
  // The length covers the seven runs and the terminator, 96 bytes, and not the capacity.
  EXPECT_EQ(line.end_line(), 8 * 12);
  // Made again: the old buffer goes, the new one is empty.
  ASSERT_TRUE(line.new_buf());
  EXPECT_EQ(line.count, 0);
  EXPECT_EQ(line.items[0].first, -1);
  // Out of memory: reported, no buffer.
  EXPECT_TRUE(pk::test::fail_allocation(1, [&] { EXPECT_FALSE(line.new_buf()); }));
  // The pointer must be null after the failure, since the earlier buffer is no longer there to
  // point to.
  EXPECT_EQ(line.items, nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "RstRLELineN::new_buf()"}}));
}

}  // namespace
