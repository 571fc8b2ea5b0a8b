// Composing canvases: background alone, pastes at 1.0, skipped objects, the
// first paint's depth, masked colours, canvas ownership, the decoder table,
// refused magnifications, and the canvas model's own rules.
#include <gtest/gtest.h>

#include <cmath>

#include "../mrc_support.h"
#include "raster/codecs/rst_byte_decode.h"
#include "raster/codecs/rst_pack_bits.h"
#include "raster/codecs/rst_read_code.h"
#include "raster/geometry/convert/rst_decode_rle.h"

namespace {

// Builds small canvases whose result can be worked out by hand, then compares the page pixel by
// pixel or the reports one by one. The pixel tests append objects in painting order and hand the
// canvas to compose() with a magnification and a scaler. The others call
// RstComposeMRCCanvas::create() or the visitor's decode() directly, because they look at returned
// pointers and reports. Ownership matters throughout: a page node that gets made takes the canvas
// over, while a create that fails leaves it with the caller.
class Compose : public MrcTest {};

RstMRCCanvas::ConstantColor gray8(uint8_t v) { return {{v}, RstColorType::default_gray(), 8}; }

// Edges are inclusive and ordered left, right, top, bottom: rect(4, 1, 8, 2) becomes {4, 11, 1,
// 2}. Width and height must be at least 1, since 0 at position 0 would wrap to the largest
// uint32_t.
RstMRCCanvas::Rect rect(uint32_t l, uint32_t t, uint32_t w, uint32_t h) { return {l, l + w - 1, t, t + h - 1}; }

// An unmasked image that counts its destruction.
struct CountedImage : RstMRCCanvas::UnmaskedImage {
  // The counter is borrowed, so it has to outlive the canvas that holds the image.
  CountedImage(RstRead* image, const RstMRCCanvas::Rect& r, int* gone) : UnmaskedImage(image, r), gone(gone) {}
  ~CountedImage() override { ++*gone; }
  int* gone;
};

std::vector<uint8_t> ramp(size_t n) {
  std::vector<uint8_t> v(n);
  // Steps of 7 modulo 256 come back to a value only after 256 pixels, so neighbours differ and a
  // pixel pasted one place off shows up.
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

}  // namespace

TEST_F(Compose, EmptyCanvasGivesTheBackgroundAlone) {
  Page p = compose(RstMRCCanvas::create(37, 23, gray8(200)), 1.0, *std::make_unique<RstScale::NearestNeighbor>());
  ASSERT_EQ(p.lines.size(), 23u);
  EXPECT_EQ(p.header.width, 37);
  for (const auto& l : p.lines) EXPECT_EQ(l, std::vector<uint8_t>(37, 200));
}

TEST_F(Compose, WholeCanvasObjectIsPastedUnscaled) {
  std::vector<uint8_t> pixels = ramp(12 * 5);
  RstMRCCanvas* c = RstMRCCanvas::create(12, 5, gray8(255));
  c->append(
      RstMRCCanvas::UnmaskedImage::create(raw_source(pixels, 12, 5, 8, 1, RstColorType::s_gray()), rect(0, 0, 12, 5)));
  RstScale::NearestNeighbor nn;
  Page p = compose(c, 1.0, nn);
  ASSERT_EQ(p.lines.size(), 5u);
  for (int y = 0; y < 5; ++y)
    EXPECT_EQ(p.lines[size_t(y)], std::vector<uint8_t>(pixels.begin() + y * 12, pixels.begin() + y * 12 + 12));
}

TEST_F(Compose, ObjectRoundingToNothingIsSkipped) {
  std::vector<uint8_t> dark(4, 10), mid(100, 90);
  RstMRCCanvas* c = RstMRCCanvas::create(10, 10, gray8(255));
  // At 0.2 the first object is 0.4 pixels wide: skipped; the second covers
  // the 2 x 2 page.
  c->append(
      RstMRCCanvas::UnmaskedImage::create(raw_source(dark, 2, 2, 8, 1, RstColorType::s_gray()), rect(0, 0, 2, 2)));
  c->append(
      RstMRCCanvas::UnmaskedImage::create(raw_source(mid, 10, 10, 8, 1, RstColorType::s_gray()), rect(0, 0, 10, 10)));
  RstScale::NearestNeighbor nn;
  // The page is 10 * 0.2 = 2 pixels on each side. An object that rounds to no pixels must neither
  // fail the composition nor keep the next object from being painted.
  Page p = compose(c, 0.2, nn);
  ASSERT_EQ(p.lines.size(), 2u);
  for (const auto& l : p.lines) EXPECT_EQ(l, std::vector<uint8_t>(2, 90));
}

TEST_F(Compose, FirstBilevelImageThresholdsTheWhiteBackground) {
  // One black pixel (1 = black) in a 8 x 2 bilevel image at (4, 1).
  std::vector<uint8_t> bits = {0x80, 0x00};
  RstMRCCanvas* c = RstMRCCanvas::create(16, 4, gray8(255));
  // 0x80 sets the leftmost bit of the image's first row, which the rectangle puts at page pixel
  // (4, 1).
  c->append(RstMRCCanvas::UnmaskedImage::create(raw_source(bits, 8, 2, 1, 1, RstColorType::s_gray_reverse()),
                                                rect(4, 1, 8, 2)));
  RstScale::NearestNeighbor nn;
  Page p = compose(c, 1.0, nn);
  ASSERT_EQ(p.lines.size(), 4u);
  // The background is 8-bit gray, yet the page takes its depth and colour type from the first
  // image painted. White is 0 in s_gray_reverse, so the background's 255 turns into 0 bits.
  EXPECT_EQ(p.header.bits_per_sample, 1);
  EXPECT_EQ(p.header.color_type, RstColorType::s_gray_reverse());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(p.at(x, y), x == 4 && y == 1 ? 1 : 0) << x << "," << y;
}

TEST_F(Compose, MaskedColourPaintsOnlyTheSetBits) {
  // 0xA5 sets x = 0, 2, 5 and 7, 0x0F sets 4 to 7 and 0xF0 sets 0 to 3. The 24 ramp values run
  // from 3 to 164 in steps of 7 and miss 7, the painted colour, so a painted pixel can't be
  // mistaken for a kept one.
  std::vector<uint8_t> base = ramp(8 * 3), mask = {0xA5, 0x0F, 0xF0};
  RstMRCCanvas* c = RstMRCCanvas::create(8, 3, gray8(255));
  c->append(
      RstMRCCanvas::UnmaskedImage::create(raw_source(base, 8, 3, 8, 1, RstColorType::s_gray()), rect(0, 0, 8, 3)));
  c->append(RstMRCCanvas::MaskedColor::create(gray8(7), raw_source(mask, 8, 3, 1, 1, RstColorType::s_gray()),
                                              rect(0, 0, 8, 3)));
  RstScale::NearestNeighbor nn;
  Page p = compose(c, 1.0, nn);
  ASSERT_EQ(p.lines.size(), 3u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 8; ++x) {
      bool set = (mask[size_t(y)] >> (7 - x)) & 1;
      EXPECT_EQ(p.at(x, y), set ? 7 : base[size_t(y * 8 + x)]) << x << "," << y;
    }
}

TEST_F(Compose, PageNodeOwnsTheCanvasAFailedOneLeavesIt) {
  int gone = 0;
  std::vector<uint8_t> pixels(16, 1);
  RstMRCCanvas* c = RstMRCCanvas::create(4, 4, gray8(255));
  c->append(new CountedImage(raw_source(pixels, 4, 4, 8, 1, RstColorType::s_gray()), rect(0, 0, 4, 4), &gone));
  RstScale::NearestNeighbor nn;
  RstComposeMRCCanvas* page = RstComposeMRCCanvas::create(c, 1.0, nn);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->owns_canvas());
  EXPECT_EQ(gone, 0);
  // Ending the page node deletes the canvas and its objects with it. A count of exactly 1 also
  // rules out a second deletion.
  page->end();
  EXPECT_EQ(gone, 1);

  // An object of a data form without decoder: the composition fails and the
  // canvas stays the caller's, whole.
  std::vector<uint8_t> code(32, 0);
  ByteArrayInputStorage storage(code);
  RstHeader h;
  h.width = 4;
  h.height = 4;
  h.bits_per_sample = 1;
  h.samples_per_pixel = 1;
  h.data_form = RstDataForm::jpeg2000;
  h.color_type = RstColorType::s_gray();
  gone = 0;
  c = RstMRCCanvas::create(4, 4, gray8(255));
  // The code reader is created without a report even for this data form; the composition fails
  // later, when decode() finds nothing to put on top of it.
  c->append(new CountedImage(RstReadCode::create(&storage, h, 32, false), rect(0, 0, 4, 4), &gone));
  EXPECT_EQ(RstComposeMRCCanvas::create(c, 1.0, nn), nullptr);
  // Reports come from the inside out: the cause in decode() is first, the create() that gave up
  // because of it is last.
  EXPECT_EQ(status.errors().front(), (RstReport{-50, "RstComposeMRCCanvas::MRCObjectVisitor::decode()"}));
  EXPECT_EQ(status.errors().back(), (RstReport{-1, "RstComposeMRCCanvas::create()"}));
  EXPECT_EQ(gone, 0);
  ASSERT_EQ(c->objects().size(), 1u);
  delete c;
  EXPECT_EQ(gone, 1);
}

TEST_F(Compose, DecoderByDataForm) {
  std::vector<uint8_t> code(64, 0);
  struct Row {
    int32_t form;
    // Null marks a form that needs no decoder, where decode() succeeds and leaves the node as it
    // is.
    bool (*is)(RstRead*);
  };
  // The three fax forms and plain run lines all end in an RstDecodeRLE on top, so one check serves
  // four rows of the table.
  auto rle_top = [](RstRead* n) { return dynamic_cast<RstDecodeRLE*>(n) != nullptr; };
  const Row rows[] = {
      {RstDataForm::raw, nullptr},
      {RstDataForm::mh, rle_top},
      {RstDataForm::mr, rle_top},
      {RstDataForm::mmr, rle_top},
      {RstDataForm::byte_encode, [](RstRead* n) { return dynamic_cast<RstByteDecode*>(n) != nullptr; }},
      {RstDataForm::packbits, [](RstRead* n) { return dynamic_cast<RstUnPackBits*>(n) != nullptr; }},
      {RstDataForm::rle, rle_top},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.form);
    ByteArrayInputStorage storage(code);
    RstHeader h;
    h.width = 8;
    h.height = 2;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.data_form = r.form;
    h.color_type = RstColorType::s_gray();
    RstRead* source = r.form == RstDataForm::raw ? RstReadRawFromByteArray::create(code.data(), h, 1, false, false)
                                                 : RstReadCode::create(&storage, h, 64, false);
    ASSERT_TRUE(source);
    RstRead* node = source;
    // decode() takes the pointer by reference and moves it to the new top node, while source keeps
    // the old address for the comparison. Afterwards node alone is ended, since the source now
    // lies beneath it.
    EXPECT_TRUE(RstComposeMRCCanvas::MRCObjectVisitor::decode(node));
    if (r.is) {
      EXPECT_NE(node, source);
      EXPECT_TRUE(r.is(node));
    } else {
      EXPECT_EQ(node, source);
    }
    node->end();
  }
  // Forms without a decoder.
  for (int32_t form : {5, 7, 8, 11, 13}) {
    status.clear();
    ByteArrayInputStorage storage(code);
    RstHeader h;
    h.width = 8;
    h.height = 2;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.data_form = form;
    RstRead* node = RstReadCode::create(&storage, h, 64, false);
    RstRead* before = node;
    EXPECT_FALSE(RstComposeMRCCanvas::MRCObjectVisitor::decode(node));
    // On refusal the pointer is unchanged, so the caller still holds the reader and can end it.
    EXPECT_EQ(node, before);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-50, "RstComposeMRCCanvas::MRCObjectVisitor::decode()"}}));
    node->end();
  }
}

TEST_F(Compose, RefusedSizesAndMagnifications) {
  RstScale::NearestNeighbor nn;
  std::unique_ptr<RstMRCCanvas> c(RstMRCCanvas::create(100, 80, gray8(255)));
  // 0.001 shrinks 100 x 80 to 0.1 x 0.08, which rounds to nothing; 1e12 leaves the 32-bit range;
  // NaN compares false with every number, so a plain "m <= 0" would let it pass.
  for (double m : {0.0, -1.0, 1e12, 0.001, std::nan("")}) {
    SCOPED_TRACE(m);
    status.clear();
    EXPECT_EQ(RstComposeMRCCanvas::create(c.get(), m, nn), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstComposeMRCCanvas::create()"}}));
  }
  status.clear();
  // This overload takes the page's width and height instead of a magnification; a null canvas and
  // a zero width give one report each.
  EXPECT_EQ(RstComposeMRCCanvas::create(nullptr, 10, 10, nn), nullptr);
  EXPECT_EQ(RstComposeMRCCanvas::create(c.get(), 0, 10, nn), nullptr);
  EXPECT_EQ(status.errors().size(), 2u);
  // An object whose pixels or target dwarf the page is refused, not ground
  // through line by line.
  for (bool huge_source : {false, true}) {
    SCOPED_TRACE(huge_source);
    status.clear();
    std::vector<uint8_t> code(64, 0);
    ByteArrayInputStorage storage(code);
    RstHeader h;
    // 268435464 is 2^28 + 8 pixels, or 33554433 bytes for a 1-bit line, against a page of 20 x 15.
    // The other round keeps the source small and asks for a target of 500000 x 500000 instead.
    h.width = huge_source ? 268435464 : 8;
    h.height = 8;
    h.bits_per_sample = 1;
    h.samples_per_pixel = 1;
    h.data_form = RstDataForm::mmr;
    h.color_type = RstColorType::s_gray();
    std::unique_ptr<RstMRCCanvas> big(RstMRCCanvas::create(40, 30, gray8(255)));
    RstMRCCanvas::Rect r = huge_source ? rect(0, 0, 12, 12) : rect(0, 0, 1000000, 1000000);
    big->append(RstMRCCanvas::MaskedColor::create(gray8(0), RstReadCode::create(&storage, h, 64, false), r));
    EXPECT_EQ(RstComposeMRCCanvas::create(big.get(), 0.5, nn), nullptr);
    EXPECT_EQ(status.errors().front(), (RstReport{-3, "RstComposeMRCCanvas::MRCObjectVisitor::scale()"}));
  }
  // The magnification form rounds the canvas size.
  Page p = compose(c.release(), 0.505, nn);
  // 100 * 0.505 = 50.5 gives 51 and 80 * 0.505 = 40.4 gives 40: sizes go to the nearest pixel,
  // neither cut off nor always raised.
  EXPECT_EQ(p.header.width, 51);
  EXPECT_EQ(p.header.height, 40);
}
