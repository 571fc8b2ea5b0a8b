// Left-right mirroring of run lines: run shapes, malformed lines that must
// give sorted runs inside the line, the protocol and the refusals.
#include "raster/geometry/turn/rst_mirror_x_rle.h"

#include "../line_source.h"
#include "raster/core/rst_status_recorder.h"

namespace {

// Feeds hand-written run lines through the mirroring node and compares the encoded bytes that come
// back. A run (f, l) in width w must come out as (w - 1 - l, w - 1 - f), with the runs in reverse
// order so the line stays sorted. The node wraps the caller's source and passes skips and resets
// on to it, which the tests follow through counters in the source. A refused create leaves the
// source with the caller.
class MirrorXRLE : public RstStatusTest {};

struct Case {
  const char* name;
  int32_t width;
  Bytes in;
  Pairs out;
};

TEST_F(MirrorXRLE, MirrorsRuns) {
  // In width 10, (2, 4) becomes (5, 7) and (7, 7) becomes (2, 2). Runs count only as far as they
  // lie in 0 to 9, so (8, 30) is taken as (8, 9) and gives (0, 1). Overlapping or touching runs
  // join, and a run that lies before its predecessor is dropped.
  const Case cases[] = {
      {"two runs", 10, run_line({{2, 4}, {7, 7}}), {{2, 2}, {5, 7}}},
      {"no runs", 10, run_line({}), {}},
      {"whole line", 10, run_line({{0, 9}}), {{0, 9}}},
      {"edges", 10, run_line({{0, 0}, {9, 9}}), {{0, 0}, {9, 9}}},
      // Malformed lines.
      {"run past the width", 10, run_line({{8, 30}}), {{0, 1}}},
      {"run wholly past the width", 10, run_line({{12, 30}}), {}},
      {"negative first", 10, run_line({{-5, 2}}), {{7, 9}}},
      {"reversed run dropped", 10, run_line({{6, 3}, {1, 1}}), {{8, 8}}},
      {"overlapping", 10, run_line({{2, 5}, {4, 7}}), {{2, 7}}},
      {"touching", 10, run_line({{2, 3}, {4, 5}}), {{4, 7}}},
      {"out of order", 10, run_line({{7, 7}, {3, 4}}), {{2, 2}}},
      {"no terminator", 10, run_line({{2, 4}}, false), {{5, 7}}},
      {"short count", 10, Bytes{1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<> node(RstMirrorXRLE::create(rle_source(c.width, {c.in})));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(first_line(node.get()), run_line(c.out));
  }
  // A full line without terminator: the runs that fit with the terminator.
  Held<> node(RstMirrorXRLE::create(rle_source(10, {run_line({{0, 0}, {2, 2}, {4, 4}}, false)}, 24)));
  ASSERT_NE(node, nullptr);
  // Three pairs of 8 bytes fill the 24-byte line, so beside an ending pair there is room for two
  // runs. The last source run (4, 4), which would become (5, 5), is left out.
  EXPECT_EQ(first_line(node.get()), run_line({{7, 7}, {9, 9}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(MirrorXRLE, ProtocolAndRefusals) {
  auto* src = rle_source(10, {run_line({{0, 1}}), run_line({{2, 3}}), run_line({{4, 5}})});
  auto* lines = static_cast<LineSource*>(src);
  Held<> node(RstMirrorXRLE::create(src));
  ASSERT_NE(node, nullptr);
  RstHeader h(node.get());
  EXPECT_EQ(h.data_form, RstDataForm::rle);
  EXPECT_EQ(node->line_size(), rst_rle_line_bound(10));
  EXPECT_EQ(node->skip(1), 1);
  EXPECT_EQ(lines->last_skip, 1);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{run_line({{6, 7}}), run_line({{4, 5}})}));
  node->reset();
  EXPECT_EQ(lines->resets, 1);
  EXPECT_EQ(first_line(node.get()), run_line({{8, 9}}));

  EXPECT_EQ(RstMirrorXRLE::create(nullptr), nullptr);
  // Neither raw bits nor the rle_n form is accepted; both give -3, while the null source above
  // gives -2.
  for (const RstHeader& wh : {image_header(8, 1, 1, 1), image_header(8, 1, 8, 1, nullptr, RstDataForm::rle_n)}) {
    auto* s = new LineSource(wh, {{0xF0}});
    EXPECT_EQ(RstMirrorXRLE::create(s), nullptr);
    Bytes line(8);
    EXPECT_EQ(s->read(line.data()), 1) << "the caller's source reads from line 0";
    s->end();
  }
  std::vector<RstReport> expected{
      {-2, "RstMirrorXRLE::create()"}, {-3, "RstMirrorXRLE::create()"}, {-3, "RstMirrorXRLE::create()"}};
  EXPECT_EQ(status.errors(), expected);
}

TEST_F(MirrorXRLE, AllocationFailures) {
  // In width 21, (9, 20) becomes (0, 11) and (0, 3) becomes (17, 20).
  std::vector<Bytes> lines{run_line({{0, 3}, {9, 20}}), run_line({})};
  check_allocation_failures(
      [&] { return rle_source(21, lines); }, [](RstRead* s) { return static_cast<RstRead*>(RstMirrorXRLE::create(s)); },
      {run_line({{0, 11}, {17, 20}}), run_line({})}, {"RstMirrorXRLE::initiate()", "rst_create_end()"});
}

}  // namespace
