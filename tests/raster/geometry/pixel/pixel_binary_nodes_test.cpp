// The raw-line nodes of the binary pixel operations: the byte-aligned,
// shifted, 8-bit and same-size kernels on their worked cases, B narrower than
// a byte, the rows B covers, skip and reset, the checks of the dispatchers
// and variant creates called directly, and allocation failures.
#include <gmock/gmock.h>

#include <functional>
#include <typeinfo>

#include "../pixel_binary_support.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/geometry/pixel/rst_pixel_same_size.h"
#include "support/alloc_failure.h"

namespace {

// Builds nodes that combine an image B into an image A by and, or, subtract or paste at an offset,
// pulls their lines and compares these with bytes written out by hand or with the lines of
// reference_op. Bilevel pixels run from the high bit of a byte down, and the bits after a line's
// last pixel are spare. The inputs are handed over as raw sources: a made node is the one thing
// the tests hold on to, while after a failed create the inputs are still the caller's. Tests on
// good input end by checking that the fixture's status has no errors; refused calls and failing
// allocations get a recorder per try, so that the first report can be matched.
class PixelBinaryNodes : public RstStatusTest {};

Image bits_of(int32_t width, std::vector<Bytes> lines) {
  // Braces evaluate their entries from left to right, so lines.size() is read before lines is
  // moved from.
  Image im{width, int32_t(lines.size()), 1, 1, std::move(lines)};
  return im;
}

// Sets whole bytes, so when a line does not end on a byte boundary its spare bits take the value
// too.
Image filled(int32_t width, int32_t height, int32_t bits, int32_t samples, uint8_t value) {
  Image im = blank_image(width, height, bits, samples);
  for (Bytes& l : im.lines) std::fill(l.begin(), l.end(), value);
  return im;
}

// In the subtract case B's 0xA5 moved right by 4 becomes 0x0A 0x50, and clearing those bits in
// 0xFF 0xFF gives 0xF5 0xAF. In the Or at x = 1, B's 15 pixels fill pixels 1 to 15; its spare 16th
// bit would land on pixel 16, so the last byte must stay 0x00.
TEST_F(PixelBinaryNodes, BilevelKernelsOnTheirWorkedCases) {
  struct Case {
    const char* name;
    PixelOp op;
    int32_t a_width, x;
    Bytes a, b;
    int32_t b_width;
    Bytes out;
    // True where x is a multiple of 8, so that B's bytes line up with A's and need no shift. The
    // last byte may still be partial: 11 pixels of B at x = 8 fill byte 1 and only the top three
    // bits of byte 2, 0xE0.
    bool aligned;
  } cases[] = {
      // Byte 0 keeps pixels 0-2, byte 1 takes B's pixels 5-9 and keeps
      // A's 13-15. B's spare bits are set and must not reach A.
      {"And x=3, B 10 px", PixelOp::and_op, 24, 3, {0xFF, 0xFF, 0xFF}, {0x00, 0x3F}, 10, {0xE0, 0x07, 0xFF}, false},
      {"And x=8, B 16 px",
       PixelOp::and_op,
       32,
       8,
       {0xFF, 0xFF, 0xFF, 0xFF},
       {0x00, 0x00},
       16,
       {0xFF, 0x00, 0x00, 0xFF},
       true},
      {"Paste x=6, B 10 px", PixelOp::paste, 24, 6, {0xFF, 0xFF, 0xFF}, {0x00, 0x3F}, 10, {0xFC, 0x00, 0xFF}, false},
      {"Or x=1, B 15 px", PixelOp::or_op, 24, 1, {0x00, 0x00, 0x00}, {0xFF, 0xFF}, 15, {0x7F, 0xFF, 0x00}, false},
      {"And x=7, B 9 px", PixelOp::and_op, 24, 7, {0xFF, 0xFF, 0xFF}, {0x00, 0x7F}, 9, {0xFE, 0x00, 0xFF}, false},
      {"Or x=8, B 11 px", PixelOp::or_op, 24, 8, {0x00, 0x00, 0x00}, {0xFF, 0xFF}, 11, {0x00, 0xFF, 0xE0}, true},
      {"Paste x=16, B 3 px", PixelOp::paste, 24, 16, {0x00, 0x00, 0x00}, {0xFF}, 3, {0x00, 0x00, 0xE0}, true},
      {"Sub x=4, B 8 px", PixelOp::sub, 16, 4, {0xFF, 0xFF}, {0xA5}, 8, {0xF5, 0xAF}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image a = bits_of(c.a_width, {c.a}), b = bits_of(c.b_width, {c.b});
    Held<> node(by_dispatcher({typed_source(a), typed_source(b)}, c.op, c.x, 0));
    ASSERT_NE(node, nullptr);
    // Subtract is left out because the casts below name the And, Or and Paste kernels only;
    // VariantChoice checks which node a bilevel subtract gets.
    if (c.op != PixelOp::sub) {
      bool aligned = dynamic_cast<RstBitsAlignedNode<RstPixelAnd, RstBitAnd>*>(node.get()) ||
                     dynamic_cast<RstBitsAlignedNode<RstPixelOr, RstBitOr>*>(node.get()) ||
                     dynamic_cast<RstBitsAlignedNode<RstPaste, RstBitPaste>*>(node.get());
      EXPECT_EQ(aligned, c.aligned);
    }
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{c.out});
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(PixelBinaryNodes, EightBitKernels) {
  // RGB, 4 pixels; B 2 pixels at x = 2: bytes 6 on.
  Bytes a(12, 100);
  Image ia{4, 1, 8, 3, {a}}, ib{2, 1, 8, 3, {{10, 20, 30, 100, 150, 255}}};
  struct Case {
    PixelOp op;
    // Subtract stops at 0 instead of wrapping: 100 - 30 = 70, but 100 - 150 and 100 - 255 both
    // give 0. And and Or work on the bits: 100 is 0x64 and 20 is 0x14, giving 0x04 = 4 and 0x74 =
    // 116.
    Bytes out;
  } cases[] = {
      {PixelOp::sub, {100, 100, 100, 100, 100, 100, 90, 80, 70, 0, 0, 0}},
      {PixelOp::and_op, {100, 100, 100, 100, 100, 100, 0, 4, 4, 100, 4, 100}},
      {PixelOp::or_op, {100, 100, 100, 100, 100, 100, 110, 116, 126, 100, 246, 255}},
      {PixelOp::paste, {100, 100, 100, 100, 100, 100, 10, 20, 30, 100, 150, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(op_name(c.op));
    Held<> node(by_dispatcher({typed_source(ia), typed_source(ib)}, c.op, 2, 0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{c.out});
  }
  // Same size: 10 - 20 = 0, 20 - 10 = 10.
  Image g1{2, 1, 8, 1, {{10, 20}}}, g2{2, 1, 8, 1, {{20, 10}}};
  // Equal sizes at offset 0, 0 must lead the dispatcher to the same-size node, which the cast
  // confirms before the line is pulled.
  Held<> sub(RstPixelSub::create({typed_source(g1), typed_source(g2)}, 0, 0));
  ASSERT_NE(dynamic_cast<RstPixelSubSameSize*>(sub.get()), nullptr);
  EXPECT_EQ(pull(sub.get()), (std::vector<Bytes>{{0, 10}}));
  EXPECT_TRUE(status.errors().empty());
}

// B narrower than a byte at a shifted offset: only its pixels change, and
// nothing outside B's line is read (ASan).
TEST_F(PixelBinaryNodes, NarrowOperandChangesOnlyItsPixels) {
  Image a = random_image(40, 2, 1, 1, 7);
  // Widths 1 to 9 at each x that keeps B inside A's 40 pixels cover a B within one byte, a B
  // across a byte boundary and, at 9 pixels, a B that itself takes two bytes per line.
  for (int32_t width = 1; width <= 9; ++width)
    for (int32_t x = 0; x + width <= 40; ++x)
      for (PixelOp op : {PixelOp::and_op, PixelOp::or_op, PixelOp::paste, PixelOp::sub}) {
        SCOPED_TRACE(testing::Message() << op_name(op) << " B " << width << " px at x = " << x);
        // x stays below 100, so width * 100 + x is a different number for each pair of width and
        // x, and the four operations at one place share it.
        Image b = random_image(width, 2, 1, 1, uint32_t(width * 100 + x));
        Held<> node(by_dispatcher({typed_source(a), typed_source(b)}, op, x, 0));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(image_of(node.get()).lines, reference_op(a, b, x, 0, op).lines);
      }
  // The cases of the fix, written out: 3 pixels at x = 5 and 13.
  Image ones = filled(24, 1, 1, 1, 0xFF), zeros = filled(24, 1, 1, 1, 0x00);
  // 0x1F is 000 followed by five ones. A kernel that let the spare ones through would show them as
  // extra pixels after B's three.
  Image b3 = bits_of(3, {{0x1F}});  // pixels clear, spare bits set
  // Pixels 5 to 7 are the last three of byte 0, so clearing them gives 0xF8. B ends exactly on the
  // byte boundary, and byte 1 must stay as it was.
  Held<> and5(RstPixelAnd::create({typed_source(ones), typed_source(b3)}, 5, 0));
  EXPECT_EQ(first_line(and5.get()), (Bytes{0xF8, 0xFF, 0xFF}));
  // 13 is 8 + 5: the shift is the same as before but the work starts one byte later, so byte 0
  // must stay 0xFF.
  Held<> and13(RstPixelAnd::create({typed_source(ones), typed_source(b3)}, 13, 0));
  EXPECT_EQ(first_line(and13.get()), (Bytes{0xFF, 0xF8, 0xFF}));
  // The opposite pattern, three pixels set and the spare bits clear: moved right by 5, 0xE0
  // becomes 0x07.
  Image b3set = bits_of(3, {{0xE0}});
  Held<> or5(RstPixelOr::create({typed_source(zeros), typed_source(b3set)}, 5, 0));
  EXPECT_EQ(first_line(or5.get()), (Bytes{0x07, 0x00, 0x00}));
  Held<> or13(RstPixelOr::create({typed_source(zeros), typed_source(b3set)}, 13, 0));
  EXPECT_EQ(first_line(or13.get()), (Bytes{0x00, 0x07, 0x00}));
  // Paste has to replace the three pixels and keep A's other five bits of byte 1, hence 0xF8 again
  // and not B's whole byte.
  Held<> paste13(RstPaste::create({typed_source(ones), typed_source(b3)}, 13, 0));
  EXPECT_EQ(first_line(paste13.get()), (Bytes{0xFF, 0xF8, 0xFF}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(PixelBinaryNodes, ReadsBOnlyOnItsRows) {
  // B one row high on A's last row.
  Image a = filled(16, 4, 1, 1, 0xFF), b = bits_of(8, {{0x00}});
  // The raw pointers are kept so that the sources' counters can be looked at after the node has
  // taken the sources; use them only while the node is held.
  auto* sa = typed_source(a);
  auto* sb = typed_source(b);
  Held<> node(RstPixelAnd::create({sa, sb}, 8, 3));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0x00}}));
  // Four rows were pulled but B lies on row 3 alone, so a second read of B would mean it is read
  // on rows it does not cover.
  EXPECT_EQ(sb->reads, 1);

  // skip(5) from row 0 with B at y = 3: A passes 5 rows, B 2.
  Image tall = blank_image(8, 10, 8, 1), small = blank_image(2, 4, 8, 1);
  // Every row of A holds its own number and every row of B holds 50 plus its number, so an output
  // byte tells which source row it came from.
  for (int32_t r = 0; r < 10; ++r) tall.lines[size_t(r)].assign(8, uint8_t(r));
  for (int32_t r = 0; r < 4; ++r) small.lines[size_t(r)].assign(2, uint8_t(50 + r));
  auto* ta = typed_source(tall);
  auto* tb = typed_source(small);
  Held<> paste(RstPaste::create({ta, tb}, 1, 3));
  ASSERT_NE(paste, nullptr);
  // B covers rows 3 to 6. Skipping rows 0 to 4 crosses two of these, 3 and 4, so B must be moved
  // on by 2 to stay in step with A.
  EXPECT_EQ(paste->skip(5), 5);
  EXPECT_EQ(ta->last_skip, 5);
  EXPECT_EQ(tb->last_skip, 2);
  // The next line is row 5, where B is at its row 5 - 3 = 2: the value 52 at pixels 1 and 2, A's 5
  // elsewhere.
  EXPECT_EQ(first_line(paste.get()), (Bytes{5, 52, 52, 5, 5, 5, 5, 5}));
  // Skipping nothing returns 0 and must not move either source; the skip checked next relies on
  // the node still being at row 6.
  EXPECT_EQ(paste->skip(0), 0);
  // Rows 6 to 8: B passes its last row only.
  EXPECT_EQ(paste->skip(3), 3);
  EXPECT_EQ(tb->last_skip, 1);
  // Row 9 lies below B, so it is A's line unchanged. The parentheses make eight bytes of value 9.
  EXPECT_EQ(first_line(paste.get()), Bytes(8, 9));
  // reset starts again at row 0, both sources reset.
  paste->reset();
  EXPECT_EQ(ta->resets, 1);
  EXPECT_EQ(tb->resets, 1);
  // Pulling the whole image after the reset shows that the node's own row count went back as well,
  // since B must start again at row 3 and not earlier or later.
  Image expected = reference_op(tall, small, 1, 3, PixelOp::paste);
  EXPECT_EQ(pull(paste.get()), expected.lines);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(PixelBinaryNodes, SameSizeNodes) {
  // 21 pixels take three bytes and leave three spare bits in each line, so combining whole bytes
  // can differ from combining pixels only.
  Image a = random_image(21, 3, 1, 1, 3), b = random_image(21, 3, 1, 1, 4);
  struct Case {
    PixelOp op;
    // Set for paste: a B that covers all of A leaves nothing of A to show, so the dispatcher is
    // expected to return B's source itself and not a node around it.
    bool b_itself;
  } cases[] = {{PixelOp::and_op, false}, {PixelOp::or_op, false}, {PixelOp::sub, false}, {PixelOp::paste, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(op_name(c.op));
    auto* sb = typed_source(b);
    Held<> node(by_dispatcher({typed_source(a), sb}, c.op, 0, 0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node.get() == sb, c.b_itself);
    // Whole bytes: the spare bits are combined as well.
    std::vector<Bytes> expected = a.lines;
    for (size_t r = 0; r < expected.size(); ++r)
      for (size_t i = 0; i < expected[r].size(); ++i) {
        uint8_t x = a.lines[r][i], y = b.lines[r][i];
        // The operators promote to int and ~y sets the high bits, so the result is cut back to a
        // byte. Paste falls through to y, B's byte.
        expected[r][i] = c.op == PixelOp::and_op  ? uint8_t(x & y)
                         : c.op == PixelOp::or_op ? uint8_t(x | y)
                         : c.op == PixelOp::sub   ? uint8_t(x & ~y)
                                                  : y;
      }
    EXPECT_EQ(pull(node.get()), expected);
    // skip passes both.
    node->reset();
    // Pulling has used up the rows, so the reset has to come first. Skipping two of the three rows
    // then leaves row 2 as the next line.
    EXPECT_EQ(node->skip(2), 2);
    EXPECT_EQ(first_line(node.get()), expected[2]);
  }
  // 16-bit images of one size: And and Or combine their bytes.
  RstHeader h16 = image_header(2, 1, 16, 1, RstColorType::s_gray());
  // Two 16-bit pixels make four bytes, and bits do not carry between bytes: 0xF0 & 0x3C = 0x30 and
  // 0x0F & 0x3C = 0x0C.
  Held<> and16(RstPixelAnd::create(
      {new LineSource(h16, {{0xF0, 0x0F, 0xFF, 0x00}}), new LineSource(h16, {{0x3C, 0x3C, 0x0F, 0xFF}})}, 0, 0));
  ASSERT_NE(dynamic_cast<RstPixelAndSameSize*>(and16.get()), nullptr);
  EXPECT_EQ(first_line(and16.get()), (Bytes{0x30, 0x0C, 0x0F, 0x00}));
  Held<> or16(RstPixelOr::create(
      {new LineSource(h16, {{0xF0, 0x0F, 0xFF, 0x00}}), new LineSource(h16, {{0x3C, 0x3C, 0x0F, 0xFF}})}, 0, 0));
  EXPECT_EQ(first_line(or16.get()), (Bytes{0xFC, 0x3F, 0xFF, 0xFF}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(PixelBinaryNodes, VariantChoice) {
  // B is 9 pixels wide, so at x = 8, 9 and 16 it ends at 17, 18 and 25, inside A's 32. The offset
  // alone decides between the aligned and the shifted variant.
  Image a = random_image(32, 2, 1, 1, 1), b = random_image(9, 2, 1, 1, 2);
  Held<> aligned(RstPixelAnd::create({typed_source(a), typed_source(b)}, 8, 0));
  EXPECT_NE(dynamic_cast<RstPixelAnd1xoff8*>(aligned.get()), nullptr);
  Held<> shifted(RstPixelAnd::create({typed_source(a), typed_source(b)}, 9, 0));
  EXPECT_NE(dynamic_cast<RstPixelAnd1xoffnon8*>(shifted.get()), nullptr);
  Held<> or_shifted(RstPixelOr::create({typed_source(a), typed_source(b)}, 9, 0));
  EXPECT_NE(dynamic_cast<RstPixelOr1xoffnon8*>(or_shifted.get()), nullptr);
  Held<> paste_aligned(RstPaste::create({typed_source(a), typed_source(b)}, 16, 0));
  EXPECT_NE(dynamic_cast<RstPaste1xoff8*>(paste_aligned.get()), nullptr);
  Image g = random_image(8, 2, 8, 1, 5), gb = random_image(3, 1, 8, 1, 6);
  Held<> n(RstPixelOr::create({typed_source(g), typed_source(gb)}, 1, 1));
  EXPECT_NE(dynamic_cast<RstPixelOrN*>(n.get()), nullptr);
  Held<> sub(RstPixelSub::create({typed_source(g), typed_source(gb)}, 1, 1));
  // typeid asks for exactly this class, where dynamic_cast would also accept one derived from it.
  EXPECT_EQ(typeid(*sub), typeid(RstPixelSub));
  // The bilevel subtract is the And with B inverted.
  Held<> sub1(RstPixelSub::create({typed_source(a), typed_source(b)}, 3, 0));
  EXPECT_NE(dynamic_cast<RstPixelAnd1xoffnon8*>(sub1.get()), nullptr);
  EXPECT_EQ(image_of(sub1.get()).lines, reference_op(a, b, 3, 0, PixelOp::sub).lines);
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(PixelBinaryNodes, DirectCallsAreChecked) {
  Image a1 = random_image(32, 4, 1, 1, 1), b1 = random_image(8, 2, 1, 1, 2);
  Image a8 = random_image(8, 4, 8, 1, 3), b8 = random_image(4, 2, 8, 1, 4);
  // Gives a source with im's lines whose header also carries a colormap. The header is built
  // afresh per call, so the image itself stays without one.
  auto colormapped = [](const Image& im) {
    RstHeader h = image_header(im.width, im.height, im.bits, im.samples, typed_color(im));
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 1, 2));
    return new LineSource(h, im.lines);
  };
  RstHeader h16 = image_header(4, 2, 16, 1, RstColorType::s_gray());
  RstHeader h16small = image_header(2, 1, 16, 1, RstColorType::s_gray());
  using Make = std::function<RstRead*(RstRead*, RstRead*)>;
  struct Case {
    const char* name;
    // Makers and not sources, so that a pair is built only when its case runs, after that case's
    // recorder exists. They capture the images by reference and must not outlive the test.
    std::function<RstRead*()> a, b;
    Make make;
    RstReport report;
  } cases[] = {
      {"paste at x = -8",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         return RstPaste::create({a, b}, -8, 0);
       },
       {-2, "RstPaste::create()"}},
      {"and at y = -1",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         return RstPixelAnd::create({a, b}, 0, -1);
       },
       {-2, "RstPixelAnd::create()"}},
      {"a missing entry",
       [&] { return typed_source(a1); },
       [] { return nullptr; },
       [](RstRead* a, RstRead*) {
         return RstPixelOr::create({a, nullptr}, 0, 0);
       },
       {-2, "RstPixelOr::create()"}},
      {"three entries",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         // B's pointer is in the list twice. As the create must leave its inputs alone on failure,
         // this does no harm to the reads that follow.
         return RstPixelSub::create({a, b, b}, 0, 0);
       },
       {-2, "RstPixelSub::create()"}},
      {"B sticking out",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         // One pixel too far: 25 + 8 = 33, and A has 32.
         return RstPixelAnd::create({a, b}, 25, 0);
       },
       {-2, "RstPixelAnd::create()"}},
      {"B below A",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         // B's two rows at y = 3 would end at row 5, and A has four.
         return RstPaste::create({a, b}, 0, 3);
       },
       {-2, "RstPaste::create()"}},
      {"depths differ",
       [&] { return typed_source(a8); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         return RstPixelAnd::create({a, b}, 0, 0);
       },
       {-3, "RstPixelAnd::create()"}},
      {"colour types differ",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1, RstColorType::s_gray()); },
       [](RstRead* a, RstRead* b) {
         // x = 8 fits and both images are bilevel, so the colour type given to B is the remaining
         // difference.
         return RstPixelOr::create({a, b}, 8, 0);
       },
       {-3, "RstPixelOr::create()"}},
      {"colormap on And",
       [&] { return colormapped(a8); },
       [&] { return colormapped(b8); },
       [](RstRead* a, RstRead* b) {
         return RstPixelAnd::create({a, b}, 0, 0);
       },
       {-3, "RstPixelAnd::create()"}},
      {"colormap on one for paste",
       [&] { return colormapped(a8); },
       [&] { return typed_source(b8); },
       [](RstRead* a, RstRead* b) {
         return RstPaste::create({a, b}, 0, 0);
       },
       {-3, "RstPaste::create()"}},
      {"16-bit of other sizes",
       [&] {
         return new LineSource(h16, {Bytes(8), Bytes(8)});
       },
       [&] { return new LineSource(h16small, {Bytes(4)}); },
       [](RstRead* a, RstRead* b) {
         // B would fit at 0, 0. The 16-bit And in SameSizeNodes is accepted because its two images
         // have one size; here they are 4 x 2 and 2 x 1.
         return RstPixelAnd::create({a, b}, 0, 0);
       },
       {-2, "RstPixelAnd::create()"}},
      {"16-bit same-size subtract",
       [&] {
         return new LineSource(h16, {Bytes(8), Bytes(8)});
       },
       [&] {
         return new LineSource(h16, {Bytes(8), Bytes(8)});
       },
       [](RstRead* a, RstRead* b) {
         // Both sizes are equal here, so it is the depth that is refused: the same-size And and Or
         // take 16-bit images, the subtract does not.
         return RstPixelSubSameSize::create({a, b});
       },
       {-2, "RstPixelSubSameSize::create()"}},
      {"same size of other sizes",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         return RstPixelAndSameSize::create({a, b});
       },
       {-3, "RstPixelAndSameSize::create()"}},
      {"aligned variant at x = 3",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         // A variant called directly checks its own offset and does not hand over to the other
         // variant: this one refuses 3, and the shifted one below refuses 8.
         return RstPixelAnd1xoff8::create({a, b}, 3, 0);
       },
       {-2, "RstPixelAnd1xoff8::create()"}},
      {"shifted variant at x = 8",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         return RstPaste1xoffnon8::create({a, b}, 8, 0);
       },
       {-2, "RstPaste1xoffnon8::create()"}},
      {"shifted variant sticking out",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         // 27 is a proper shifted offset, but 27 + 8 = 35 goes past A's 32 pixels, so the variant
         // must check the fit by itself too.
         return RstPixelOr1xoffnon8::create({a, b}, 27, 0);
       },
       {-2, "RstPixelOr1xoffnon8::create()"}},
      {"8-bit variant on bilevel",
       [&] { return typed_source(a1); },
       [&] { return typed_source(b1); },
       [](RstRead* a, RstRead* b) {
         // x = 8 is inside A and B fits there, which leaves the depth as the reason to refuse.
         return RstPixelAndN::create({a, b}, 8, 0);
       },
       {-3, "RstPixelAndN::create()"}},
      {"bilevel variant on 8-bit",
       [&] { return typed_source(a8); },
       [&] { return typed_source(b8); },
       [](RstRead* a, RstRead* b) {
         return RstPixelOr1xoff8::create({a, b}, 0, 1);
       },
       {-3, "RstPixelOr1xoff8::create()"}},
      {"8-bit variant at x = -1",
       [&] { return typed_source(a8); },
       [&] { return typed_source(b8); },
       [](RstRead* a, RstRead* b) {
         return RstPasteN::create({a, b}, -1, 0);
       },
       {-2, "RstPasteN::create()"}},
      {"a line shorter than its pixels",
       [&] { return new LineSource(header_of(a8), a8.lines, 4); },
       [&] { return typed_source(b8); },
       [](RstRead* a, RstRead* b) {
         // At 1, 1 B lies inside A, so placement is not at fault: A's header describes 8 bytes of
         // pixels per row, while its source is made with 4.
         return RstPixelAnd::create({a, b}, 1, 1);
       },
       {-3, "RstPixelAnd::create()"}},
      {"run lines not covering",
       [&] {
         return rle_source(16, {run_line({{0, 3}})});
       },
       [&] {
         return rle_source(8, {run_line({{1, 2}})});
       },
       [](RstRead* a, RstRead* b) {
         return RstPixelAnd::create({a, b}, 8, 0);
       },
       {-3, "RstPixelAnd::create()"}},
      {"run lines of one size at an offset",
       [&] {
         return rle_source(16, {run_line({{0, 3}})});
       },
       [&] {
         return rle_source(16, {run_line({{1, 2}})});
       },
       [](RstRead* a, RstRead* b) {
         // B would also end at 24 of A's 16 pixels, yet the first report expected is -3 and not
         // the -2 that a bilevel B sticking out gets.
         return RstPaste::create({a, b}, 8, 0);
       },
       {-3, "RstPaste::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A recorder per case keeps front() the first report of this create; a shared one would still
    // hold the first case's report.
    RstStatusRecorder local;
    RstRead* a = c.a();
    RstRead* b = c.b();
    EXPECT_EQ(c.make(a, b), nullptr);
    ASSERT_FALSE(local.errors().empty());
    EXPECT_EQ(local.errors().front(), c.report);
    // The inputs are still the caller's, unread.
    for (RstRead* input : {a, b}) {
      if (!input) continue;
      // The extra 8 bytes also keep the buffer from being empty, so data() points to real storage
      // even for a line size of 0.
      Bytes line(size_t(input->line_size()) + 8);
      // A create that had released or used up an input before refusing would fail here, which is
      // why both inputs are read again after each case.
      EXPECT_GT(input->read(line.data()), 0);
      input->end();
    }
  }
}

// Two inputs of a pair made afresh for every try.
using PairMaker = std::function<std::vector<RstRead*>()>;
using PairCreate = std::function<RstRead*(RstRead*, RstRead*)>;

// The n-th allocation failing, n = 1, 2, ...: a failed create reports -1
// first at one of wheres (any where when wheres is empty) and leaves both
// inputs to the caller, readable; a made node reads the expected lines.
void check_pair_allocation_failures(const PairMaker& make_inputs, const PairCreate& make,
                                    const std::vector<Bytes>& expected, const std::vector<std::string>& wheres) {
  // Each round lets one more allocation succeed before the failure. The loop ends in the first
  // round in which the create finishes without getting as far as the n-th allocation; 200 is only
  // a stop for a create that never does.
  for (int64_t n = 1; n < 200; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    RstStatusRecorder status;
    // The inputs are made outside fail_allocation, so n counts the allocations of the create
    // alone.
    std::vector<RstRead*> in = make_inputs();
    RstRead* node = nullptr;
    bool reached = pk::test::fail_allocation(n, [&] { node = make(in[0], in[1]); });
    if (!node) {
      // A null node is acceptable only when the planned failure took place; without it the create
      // refused good input.
      EXPECT_TRUE(reached);
      // ASSERT leaves this function only, so the calling test goes on with its next check.
      ASSERT_FALSE(status.errors().empty());
      EXPECT_EQ(status.errors().front().code, -1);
      if (!wheres.empty()) {
        EXPECT_THAT(wheres, ::testing::Contains(status.errors().front().where));
      }
      for (RstRead* input : in) {
        // The create may have got some way before it failed, so the input is first taken back to
        // its start.
        input->reset();
        Bytes line(size_t(input->line_size()) + 8);
        EXPECT_GT(input->read(line.data()), 0);
        input->end();
      }
      continue;
    }
    Held<> held(node);
    // A node can be made even though an allocation failed on the way. Its lines must still be
    // right, and the loop goes on, since later allocations are yet to be tried.
    EXPECT_EQ(pull(node), expected);
    if (!reached) return;
  }
  ADD_FAILURE() << "the create never stopped allocating";
}

TEST_F(PixelBinaryNodes, AllocationFailures) {
  Image a = random_image(40, 3, 1, 1, 11), b = random_image(13, 2, 1, 1, 12);
  const std::vector<std::string> wheres{"RstPixelBinaryOperation::initiate()", "rst_create_end()"};
  struct Case {
    const char* name;
    PixelOp op;
    int32_t x, y;
    // References, so that the same-size case can name one image twice and be recognised below by
    // its address.
    const Image &a, &b;
  } cases[] = {
      {"shifted And", PixelOp::and_op, 5, 1, a, b},
      {"aligned Or", PixelOp::or_op, 16, 0, a, b},
      {"bilevel Sub", PixelOp::sub, 3, 1, a, b},
      {"same-size Sub", PixelOp::sub, 0, 0, a, a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> expected = reference_op(c.a, c.b, c.x, c.y, c.op).lines;
    // A & ~A is 0 in every bit, so subtracting an image from itself must give a blank one. Width
    // 40 is five whole bytes, so no spare bits come into it.
    if (&c.a == &c.b) expected = blank_image(40, 3, 1, 1).lines;
    check_pair_allocation_failures(
        [&] {
          return std::vector<RstRead*>{typed_source(c.a), typed_source(c.b)};
        },
        [&](RstRead* x, RstRead* y) {
          return by_dispatcher({x, y}, c.op, c.x, c.y);
        },
        expected, wheres);
    // The same pairs go through by_command 20 pixels further left, at offsets the dispatchers
    // refuse. From x = 5 and 3 the 13-pixel B moves wholly off A, ending at -2 and -4; from 16 it
    // lands at -4 and keeps its last nine pixels on A. The empty list accepts a -1 from any place.
    check_pair_allocation_failures(
        [&] {
          return std::vector<RstRead*>{typed_source(c.a), typed_source(c.b)};
        },
        [&](RstRead* x, RstRead* y) { return by_command(x, y, c.op, c.x - 20, c.y); },
        reference_op(c.a, c.b, c.x - 20, c.y, c.op).lines, {});
  }
}

}  // namespace
