// The TIFF-FX mixed raster content page: composed strips against libtiff's
// decode of every layer placed by hand, the default layers, the failures of
// the layer builders, hostile files, format detection and the
// mask-referenced variant.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <random>
#include <functional>
#include <memory>
#include <string>

#include "raster/core/base/rst_context.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_image_info.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/tiff/rst_read_tiff.h"
#include "raster/geometry/clip/rst_clip.h"
#include "raster/geometry/scale/rst_scale_mask_ref.h"
#include "raster/mrc/rst_mrc_creators.h"
#include "raster/mrc/read/rst_read_and_decode_tiff_mrc.h"
#include "raster/mrc/read/rst_read_tiff_mrc_child.h"
#include "../tiff_mrc_fuzz_target.h"
#include "../tiff_mrc_support.h"
#include "support/alloc_failure.h"

namespace {

// Pages are built in memory by the support code, read through the page readers, and compared with
// rows made independently. Failures are recognised by the code and place that the inherited status
// recorder holds.
class TiffMrcPage : public MrcTest {
 protected:
  // The base class is set up first, then the MRC creators are registered, so both are in place
  // before a test opens its first page.
  void SetUp() override {
    MrcTest::SetUp();
    rst_register_mrc_creators();
  }
  // Looks for an exact pair of code and place anywhere among the messages. Other reports before or
  // after it do not matter, which suits faults that are reported again by the callers higher up.
  bool reported(int32_t code, const std::string& where) const {
    for (const RstReport& r : status.messages())
      if (r.code == code && r.where == where) return true;
    return false;
  }
  // Page `page` (1-based) of the file through the TIFF page reader.
  Rows read_page(const std::vector<uint8_t>& file, uint32_t page = 1, bool mask_referenced = false,
                 RstHeader* header = nullptr) {
    // The storage is declared first and the reader last, so they are destroyed in the opposite
    // order: reader, then header, then the storage both were given. A header or reader that cannot
    // be made gives no rows, so callers check the number of rows before they trust a comparison.
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    std::unique_ptr<RstReadTIFFHeader, void (*)(RstReadTIFFHeader*)> h(RstReadTIFF::private_header(&in, page, 3),
                                                                       [](RstReadTIFFHeader* p) { rst_release(p); });
    if (!h) return {};
    RstOwner<RstRead> node(mask_referenced ? RstReadAndDecodeTIFFMRC::create(&in, h.get(), true)
                                           : RstReadTIFF::create(&in, h.get(), false));
    if (!node) return {};
    // The header is taken before the first row is read, so it describes the page and not the state
    // after the last strip.
    if (header) node->header(*header);
    return read_lines(node.get());
  }
};

Rows mask_rows(uint32_t width, uint32_t height, uint32_t seed) { return bilevel_rows(width, height, seed); }

// A child image with random Lab rows that depend on the seed alone. Layer 1 is used for
// backgrounds and layer 3 for foregrounds; resolution and position keep the defaults of MrcChild
// until at() sets them.
MrcChild child(uint32_t layer, uint32_t width, uint32_t height, uint32_t seed) {
  MrcChild c;
  c.layer = layer;
  c.width = width;
  c.height = height;
  c.rows = lab_rows(width, height, seed);
  return c;
}

// Places a copy of the child. Positions are in the unit of the resolution, so 3/300 on a page of
// 300 pixels per unit is pixel 3. A child of half the page's resolution covers twice its own width
// and height in page pixels.
MrcChild at(MrcChild c, Ratio resolution, Ratio x, Ratio y) {
  c.x_resolution = c.y_resolution = resolution;
  c.x_position = x;
  c.y_position = y;
  return c;
}

// Builds a page whose mask comes from the seed. A rows_per_strip of 0 puts the whole mask into one
// strip; otherwise the last strip may be shorter, as with 9 rows in strips of 4.
MrcPage page_of(uint32_t width, uint32_t height, uint16_t compression, uint32_t rows_per_strip,
                std::vector<MrcChild> children, uint32_t seed = 1) {
  MrcPage p;
  p.width = width;
  p.height = height;
  p.mask_compression = compression;
  p.rows_per_strip = rows_per_strip;
  p.mask = mask_rows(width, height, seed);
  p.children = std::move(children);
  return p;
}

// The largest difference between two samples at the same place. Pages of unequal shape give 256,
// one more than two 8-bit samples can differ, so they fail under every tolerance up to 255. Two
// empty pages give 0, so a caller must check separately that there are rows.
int max_difference(const Rows& a, const Rows& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t y = 0; y < a.size(); ++y) {
    if (a[y].size() != b[y].size()) return 256;
    for (size_t i = 0; i < a[y].size(); ++i) worst = std::max(worst, std::abs(int(a[y][i]) - int(b[y][i])));
  }
  return worst;
}

}  // namespace

// The expected page is put together from libtiff's decode of the same file, so the reader is
// measured against an independent decoder and not against the rows the fixture started from.
TEST_F(TiffMrcPage, ComposedPagesEqualTheOracle) {
  const Ratio r300{300, 1}, r150{150, 1}, r100{100, 1}, zero{0, 1};
  // This helper and the next three take the child by value and return the changed copy, so they
  // can be nested around child() and at() within the table.
  auto jpeg = [](MrcChild c, uint32_t rows_per_strip) {
    c.compression = COMPRESSION_JPEG;
    c.rows_per_strip = rows_per_strip;
    return c;
  };
  auto with_colour = [](MrcChild c, std::vector<uint32_t> colour) {
    c.default_color = std::move(colour);
    return c;
  };
  auto no_data = [](MrcChild c) {
    c.has_data = false;
    return c;
  };
  // A chained child is reached through the next-IFD link of the child before it, not through an
  // entry of its own in the page's SubIFDs, so its place in the list of children matters.
  auto chained = [](MrcChild c) {
    c.chained = true;
    return c;
  };
  // The sizes are chosen so that layers cross strip edges. In the second case the foreground of 6
  // by 5 pixels at 100 per unit grows threefold to 18 by 15; its position 1/30, 1/20 is pixel 10,
  // row 15, so it covers rows 15 to 29 and meets the second and third strips of ten rows. Only the
  // JPEG case has a tolerance, of one step per sample; the other cases must match exactly.
  struct Case {
    const char* name;
    MrcPage page;
    int tolerance;
  } cases[] = {
      {"G4 mask, one strip, children at the page's resolution",
       page_of(40, 24, COMPRESSION_CCITTFAX4, 0,
               {at(child(1, 40, 24, 1), r300, zero, zero), at(child(3, 40, 24, 2), r300, zero, zero)}),
       0},
      {"G3 2-D mask, three strips, halved background and third foreground across strips",
       page_of(48, 30, COMPRESSION_CCITTFAX3, 10,
               {at(child(1, 24, 15, 3), r150, zero, zero), at(child(3, 6, 5, 4), r100, Ratio{1, 30}, Ratio{1, 20})}),
       0},
      {"uncompressed mask, five strips, overlapping bands with colours, no data, a chain",
       page_of(33, 25, COMPRESSION_NONE, 5,
               {at(with_colour(child(1, 20, 12, 5), {200, 140, 90}), r300, Ratio{2, 300}, Ratio{3, 300}),
                at(child(1, 10, 10, 6), r300, Ratio{10, 300}, Ratio{8, 300}),
                at(no_data(with_colour(child(3, 5, 4, 7), {20, 110, 70})), r300, zero, Ratio{20, 300}),
                chained(at(child(3, 16, 6, 8), r150, Ratio{1, 300}, Ratio{1, 100}))}),
       0},
      {"G4 mask, four strips, children without any place in some strips",
       page_of(20, 32, COMPRESSION_CCITTFAX4, 8, {at(child(3, 20, 6, 9), r300, zero, Ratio{17, 300})}), 0},
      {"JPEG children at the page's resolution and at half of it",
       page_of(
           48, 32, COMPRESSION_CCITTFAX4, 16,
           {jpeg(at(child(1, 48, 32, 10), r300, zero, zero), 16), jpeg(at(child(3, 24, 16, 11), r150, zero, zero), 8)}),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    MrcLayout layout;
    // The layout receives the offsets of the child IFDs, by which the oracle finds each layer in
    // the finished file.
    std::vector<uint8_t> file = mrc_file({c.page}, &layout);
    Rows expected = oracle_page(file, c.page, layout, 0);
    // Guards the comparison below: if both the oracle and the reader gave no rows, their
    // difference would be 0 and the case would pass.
    ASSERT_EQ(expected.size(), c.page.height);
    RstHeader h;
    Rows got = read_page(file, 1, false, &h);
    // The text after the check is evaluated only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(status.errors().empty()) << status.errors().front().where;
    EXPECT_EQ(h.width, int32_t(c.page.width));
    EXPECT_EQ(h.height, int32_t(c.page.height));
    // The page is reported as 8-bit Lab with three samples although the mask page itself has one
    // bit per pixel: the header describes the composed result.
    EXPECT_EQ(h.bits_per_sample, 8);
    EXPECT_EQ(h.samples_per_pixel, 3);
    EXPECT_EQ(h.color_type, RstColorType::itu_lab());
    EXPECT_LE(max_difference(got, expected), c.tolerance);
  }
}

// Covers strips that meet no child, where both layers must be made up by the reader.
TEST_F(TiffMrcPage, StripsNoChildMeetsShowTheDefaultLayers) {
  // The only child lies in the last strip: the first two show white where
  // the mask is clear and black where it is set.
  MrcPage page =
      page_of(21, 18, COMPRESSION_CCITTFAX4, 6, {at(child(3, 21, 4, 3), Ratio{300, 1}, Ratio{0, 1}, Ratio{13, 300})});
  std::vector<uint8_t> file = mrc_file({page});
  // With strips of six rows the child's rows 13 to 16 lie in the third strip, rows 12 to 17.
  Rows got = read_page(file);
  ASSERT_EQ(got.size(), 18u);
  // Twelve rows are the first two strips; the third is left out because the child supplies its
  // foreground there.
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 21; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1, shifted right by
      // 5.
      bool set = (page.mask[y][x / 8] >> (7 - x % 8)) & 1;
      std::vector<uint8_t> pixel(got[y].begin() + x * 3, got[y].begin() + x * 3 + 3);
      // Black and white differ in the first sample only; the other two are 128 and 96 in both, so
      // a layer filled with plain zeros or 255s would fail here.
      EXPECT_EQ(pixel, (set ? std::vector<uint8_t>{0, 128, 96} : std::vector<uint8_t>{255, 128, 96})) << x << "," << y;
    }
}

// A reset has to drop the strip in progress as well as the row count, so it is tried both in the
// middle of a strip and at the end of the page.
TEST_F(TiffMrcPage, ResetStartsAgainAtTheFirstStrip) {
  MrcPage page = page_of(16, 12, COMPRESSION_CCITTFAX4, 4,
                         {at(child(1, 8, 6, 2), Ratio{150, 1}, Ratio{0, 1}, Ratio{0, 1}),
                          at(child(3, 16, 3, 5), Ratio{300, 1}, Ratio{0, 1}, Ratio{5, 300})});
  std::vector<uint8_t> file = mrc_file({page});
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  RstOwner<RstRead> node(RstReadTIFF::create(&in, nullptr, false));
  ASSERT_TRUE(node);
  // Seven rows with strips of four stop three rows into the second strip, where a layer reader is
  // still open.
  Rows first = read_lines(node.get(), 0, 7);
  node->reset();
  Rows again = read_lines(node.get());
  // Checked before the slice of seven rows is taken, which would run past the end of a shorter
  // result.
  ASSERT_EQ(again.size(), 12u);
  EXPECT_EQ(Rows(again.begin(), again.begin() + 7), first);
  // The second reset comes after the last row, when no strip is left to read.
  node->reset();
  EXPECT_EQ(read_lines(node.get()), again);
}

// Calls the creators directly with arguments that a normal page read would not pass on, and
// expects each to return null and to report its own code and place: -2 where an argument is
// absent, empty or closed, -3 for a size beyond the limit.
TEST_F(TiffMrcPage, FailuresOfTheFactoryAndTheLayerBuilders) {
  MrcPage page = page_of(16, 8, COMPRESSION_CCITTFAX4, 0, {at(child(1, 16, 8, 1), Ratio{300, 1}, {}, {})});
  std::vector<uint8_t> file = mrc_file({page});
  ByteArrayInputStorage in(file.data(), int32_t(file.size()));
  // One valid mask header serves all cases, so a case that changes it must put it back.
  std::unique_ptr<RstReadTIFFHeader, void (*)(RstReadTIFFHeader*)> mask(RstReadTIFF::private_header(&in, 1, 3),
                                                                        [](RstReadTIFFHeader* p) { rst_release(p); });
  ASSERT_TRUE(mask);
  RstReadTIFFMRC::Storages storages;
  // The child creators take their input from a list of storages over the one file; a single
  // storage is enough, as the child test is to fail before any data is read.
  storages.push_back(std::make_unique<MoveInMoveOutInputStorage<>>(&in, 0));
  RstRect strip;
  // Corners are inclusive, so this is the whole page of 16 by 8 pixels.
  strip.set(0, 0, 15, 7);
  RstRect empty;
  RstRect wide;
  // As the corners are inclusive, a right edge equal to the limit makes the rectangle one column
  // too wide.
  wide.set(0, 0, uint32_t(RstReadTIFFMRCChild::max_placed_width), 7);
  struct Case {
    const char* name;
    std::function<RstRead*()> call;
    RstReport report;
  } cases[] = {
      {"not a mask page",
       [&] { return RstReadTIFFMRC::create(&in, static_cast<RstReadTIFFHeader*>(nullptr), 0); },
       {-2, "RstReadTIFFMRC::create()"}},
      {"closed input",
       [&] {
         // A storage of its own is closed here, so that the shared one stays open for the cases
         // that follow.
         ByteArrayInputStorage closed(file.data(), int32_t(file.size()));
         closed.close();
         return RstReadTIFFMRC::create(&closed, mask.get(), 0);
       },
       {-2, "RstReadTIFFMRC::create()"}},
      {"factory without a mask page",
       [&] { return RstReadAndDecodeTIFFMRC::create(&in, nullptr, false); },
       {-2, "RstReadTIFFMRC::create()"}},
      {"page wider than a placed child",
       [&] {
         // The shared header is widened to one past the limit for this call only. The old width is
         // restored before the result is returned, or the later cases would see the wide page.
         const uint32_t width = mask->image_width;
         mask->image_width = uint32_t(RstReadTIFFMRCChild::max_placed_width) + 1;
         RstRead* node = RstReadAndDecodeTIFFMRC::create(&in, mask.get(), false);
         mask->image_width = width;
         return node;
       },
       {-3, "RstReadTIFFMRC::create()"}},
      {"child test: no child",
       [&] {
         return RstReadTIFFMRCChild::create(storages.front().get(), nullptr, strip, nullptr, 300, 300, false, strip);
       },
       {-2, "RstReadTIFFMRCChild::create()"}},
      {"child test: empty list",
       [&] { return RstReadTIFFMRCChild::create(storages, {}, strip, nullptr, 300, 300, false); },
       {-2, "RstReadTIFFMRCChild::create()"}},
      {"default layer of an empty rectangle",
       [&] { return RstReadTIFFMRCChild::create(empty, true); },
       {-2, "RstReadTIFFMRCChild::create()"}},
      {"default layer of a page wider than a placed child",
       [&] { return RstReadTIFFMRCChild::create(wide, false); },
       {-3, "RstReadTIFFMRCChild::create()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    // The owner releases a reader that is returned against expectation, so a failing case does not
    // also leak.
    RstOwner<RstRead> node(c.call());
    EXPECT_FALSE(node);
    EXPECT_TRUE(reported(c.report.code, c.report.where));
  }
}

// Faults in a child must not spoil the strips before it: the reader delivers the rows it can
// compose, then stops with a report.
TEST_F(TiffMrcPage, HostileChildrenEndThePageWithTheFault) {
  const Ratio r300{300, 1}, zero{0, 1};
  // The row count tells in which strip the fault is met. The wrong colour belongs to a child at
  // row 4, so the first strip of four rows is delivered. A zero resolution or a zero denominator
  // ends the page at row 0 even though the child is meant for row 8, as its place has to be known
  // before it can be passed over.
  struct Case {
    const char* name;
    MrcPage page;
    std::function<void(std::vector<uint8_t>&, const MrcLayout&)> spoil;
    size_t rows;  // delivered before the fault
    RstReport report;
  } cases[] = {
      {"DefaultImageColor of two values on three samples",
       page_of(16, 12, COMPRESSION_CCITTFAX4, 4, {[&] {
                 // Row 4 is the start of the second strip, which keeps the first strip free of the
                 // fault.
                 MrcChild c = at(child(1, 16, 4, 1), r300, zero, Ratio{4, 300});
                 c.default_color = {10, 20};
                 return c;
               }()}),
       {},
       4,
       {-3, "RstReadTIFFMRCChild::create()"}},
      {"zero child resolution",
       page_of(16, 12, COMPRESSION_CCITTFAX4, 4, {at(child(3, 16, 4, 1), zero, zero, Ratio{8, 300})}),
       {},
       0,
       {-3, "RstReadTIFFMRCChild::create()"}},
      {"zero denominator of a child position",
       page_of(16, 12, COMPRESSION_CCITTFAX4, 4, {at(child(3, 16, 4, 1), r300, zero, Ratio{8, 0})}),
       {},
       0,
       {-3, "RstReadTIFFMRCChild::create()"}},
      {"child of 2^28 samples",
       page_of(16, 12, COMPRESSION_CCITTFAX4, 4, {at(child(1, 16, 4, 1), r300, zero, zero)}),
       [](std::vector<uint8_t>& file, const MrcLayout&) {
         // The child's SamplesPerPixel entry (SHORT 3) made a LONG of 2^28.
         const uint8_t entry[] = {0x15, 0x01, 3, 0, 1, 0, 0, 0, 3, 0};
         // The type changes from 3 to 4 and the value field to the bytes 0, 0, 0, 0x10, which is
         // 0x10000000 or 2^28 in little-endian order. These twelve bytes fill the whole entry,
         // while the ten searched for leave out its padding.
         const uint8_t spoilt[] = {0x15, 0x01, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0x10};
         auto at = std::search(file.begin(), file.end(), std::begin(entry), std::end(entry));
         // Without a match the copy would write past the end of the file's bytes, so the case
         // stops here.
         ASSERT_NE(at, file.end());
         std::copy(std::begin(spoilt), std::end(spoilt), at);
       },
       0,
       {-3, "RstReadTIFFMRCChild::create()"}},
      {"child IFD offset past the end",
       page_of(16, 12, COMPRESSION_CCITTFAX4, 4, {at(child(1, 16, 4, 1), r300, zero, zero)}),
       [](std::vector<uint8_t>& file, const MrcLayout& layout) {
         // The SubIFDs entry's one value is the child's offset: moved past the end.
         uint32_t offset = layout.child_offsets[0][0];
         for (size_t i = file.size() - 4; i-- > 0;)
           if (file[i] == 0x4A && file[i + 1] == 0x01) {  // tag 330
             uint32_t past = uint32_t(file.size() + 100);
             // An entry starts with two bytes of tag, two of type and four of count, so its value
             // is at byte 8.
             std::memcpy(&file[i + 8], &past, 4);
             break;
           }
         (void)offset;
       },
       0,
       {-2, "RstReadTIFFMRCChild::create()"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    status.clear();
    MrcLayout layout;
    std::vector<uint8_t> file = mrc_file({c.page}, &layout);
    // Cases that are faulty as built leave the function empty, and calling an empty std::function
    // would throw.
    if (c.spoil) c.spoil(file, layout);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> node(RstReadTIFF::create(&in, nullptr, false));
    // Creation must succeed in every case: the faults lie in the children, which are looked at
    // only when rows are read.
    ASSERT_TRUE(node);
    EXPECT_EQ(read_lines(node.get()).size(), c.rows);
    EXPECT_TRUE(reported(c.report.code, c.report.where));
  }
}

// IFD links that form a loop must neither hang the reader nor draw a layer twice; the page stays
// whole and the loop is reported with code 13.
TEST_F(TiffMrcPage, ChainLeadingBackIsReadOnce) {
  MrcPage page =
      page_of(16, 12, COMPRESSION_CCITTFAX4, 4,
              {at(child(1, 16, 12, 1), Ratio{300, 1}, {}, {}), at(child(3, 8, 6, 2), Ratio{150, 1}, {}, {})});
  // Puts the second child into the chain of the first, so that the link patched below closes a
  // loop of two.
  page.children[1].chained = true;
  MrcLayout layout;
  std::vector<uint8_t> file = mrc_file({page}, &layout);
  // The expected page is made from the unpatched file, since the oracle is not meant to meet the
  // loop.
  Rows expected = oracle_page(file, page, layout, 0);
  // The chained child's next IFD leads back to the first child.
  TiffBuilder patch(false, 0);
  // The builder is used only for its patch32(), which works on the bytes it holds.
  patch.bytes = file;
  uint32_t second = layout.child_offsets[0][1];
  // The number of entries is two bytes, low byte first, as the file is little-endian.
  uint16_t entries = uint16_t(file[second] | file[second + 1] << 8);
  // The link to the next IFD follows the 2-byte count and the 12-byte entries: with 10 entries it
  // would be at second + 122.
  patch.patch32(second + 2 + 12 * entries, layout.child_offsets[0][0]);
  status.clear();
  Rows got = read_page(patch.bytes);
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(reported(13, "RstReadTIFFMRC::next_layer_headers()"));
}

// Child sizes and places are computed from the page's resolution, so a page without a usable one
// is refused at creation and not at the first row.
TEST_F(TiffMrcPage, ZeroPageResolutionIsRefused) {
  // A zero value and a zero denominator are separate ways to an unusable ratio. Only the vertical
  // one is spoilt, so the check cannot rest on the horizontal one alone.
  for (Ratio r : {Ratio{0, 1}, Ratio{300, 0}}) {
    status.clear();
    MrcPage page = page_of(16, 8, COMPRESSION_CCITTFAX4, 0, {});
    page.y_resolution = r;
    std::vector<uint8_t> file = mrc_file({page});
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> node(RstReadTIFF::create(&in, nullptr, false));
    EXPECT_FALSE(node);
    EXPECT_TRUE(reported(-3, "RstReadTIFFMRC::create()"));
  }
}

// Strip heights near 2^31 rows: the walk down the page counts its rows
// without wrapping them (the sanitizer build sees a wrap).
TEST_F(TiffMrcPage, StripsOfNearlyAllRowsEndThePage) {
  // Two strips of 0x40000000 rows already make 2^31, one more than a signed 32-bit count can hold;
  // 0x7FFFFFFF covers the whole page with a single strip.
  for (uint32_t rows_per_strip : {0x69766E10u, 0x7FFFFFFFu, 0x40000000u}) {
    SCOPED_TRACE(rows_per_strip);
    status.clear();
    std::vector<uint8_t> file = mrc_file({page_of(16, 12, COMPRESSION_CCITTFAX4, 4, {})});
    // The page's ImageLength (LONG 12) made 2^31 - 1, its RowsPerStrip (LONG 4) the case's.
    auto spoil = [&](uint16_t tag, uint32_t from, uint32_t to) {
      // An entry as it lies in the file: tag, type 4 (LONG), count 1 and the value, each with the
      // low byte first. The old value is part of the pattern, so only an entry with the expected
      // content is changed; it is written as one byte, which is enough for 12 and 4.
      const uint8_t entry[] = {uint8_t(tag), uint8_t(tag >> 8), 4, 0, 1, 0, 0, 0, uint8_t(from), 0, 0, 0};
      auto at = std::search(file.begin(), file.end(), std::begin(entry), std::end(entry));
      ASSERT_NE(at, file.end());
      // Only the four value bytes are replaced; tag, type and count stay.
      std::memcpy(&*(at + 8), &to, 4);
    };
    spoil(257, 12, 0x7FFFFFFFu);
    spoil(278, 4, rows_per_strip);
    // Such a height is past the default limits: a context that allows it.
    RstContext tall;
    // Both limits must be raised: a page 16 pixels wide and 2^31 - 1 rows high has nearly 2^35
    // pixels, which is below the 2^40 allowed here.
    tall.max_height = INT32_MAX;
    tall.max_pixels = int64_t{1} << 40;
    // The context is in force as long as this object lives, so it must come before the reader is
    // created and stay until the rows are read.
    RstUseContext use(tall);
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    RstOwner<RstRead> node(RstReadTIFF::create(&in, nullptr, false));
    ASSERT_TRUE(node);
    // The mask's data ends after four rows: the strip goes on with warnings.
    std::vector<uint8_t> line(size_t(node->line_size()));
    // The count stops at 64, as reading all of the nearly 2^31 rows would take far too long. That
    // is well beyond the 4 rows of mask data and the 12 rows the page was built with.
    int lines = 0;
    while (lines < 64 && node->read(line.data()) > 0) ++lines;
    EXPECT_EQ(lines, 64);
    EXPECT_TRUE(status.errors().empty()) << status.errors().front().where;
  }
}

// Repeats the read with a failure at one allocation after another. Each run may end early, but the
// rows it did deliver must be right.
TEST_F(TiffMrcPage, AllocationFailuresEndThePageCleanly) {
  MrcPage page = page_of(16, 8, COMPRESSION_CCITTFAX4, 4,
                         {at(child(1, 8, 4, 1), Ratio{150, 1}, {}, {}), at(child(3, 16, 8, 2), Ratio{300, 1}, {}, {})});
  std::vector<uint8_t> file = mrc_file({page});
  Rows whole = read_page(file);
  ASSERT_EQ(whole.size(), 8u);
  // Records whether some run made the reader's own growing list of links fail, a path that is
  // easily missed.
  bool vector_failed = false;
  // The failing allocation moves on by one per round. If the reader comes to need more allocations
  // before next_link(), the upper bound may have to grow for the last check to hold.
  for (int64_t n = 1; n < 400; ++n) {
    status.clear();
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    // Reader and rows are declared outside the call, so that they outlive the stretch in which
    // allocations are made to fail.
    RstOwner<RstRead> node;
    Rows got;
    pk::test::fail_allocation(n, [&] {
      node = RstOwner<RstRead>(RstReadTIFF::create(&in, nullptr, false));
      got = node ? read_lines(node.get()) : Rows{};
    });
    // Released while the storage still exists and allocations work again, so the clean-up of a
    // half-built reader is exercised in every round.
    node.reset();
    // Whatever is delivered is the page's first rows. (A tag whose values
    // could not be read is left out by the tag reader, which reports it: the
    // header is then another page's.)
    ASSERT_LE(got.size(), whole.size());
    // With that report the header may lack a tag, and rows of a differently described page cannot
    // be compared; the limit on their number above still applies.
    if (!reported(-1, "rst_read_tiff_ifd_entry_values()")) {
      // Rows may be missing at the end but not in the middle: the result must equal the first
      // got.size() rows of the whole page, and no rows at all is also accepted.
      EXPECT_EQ(got, Rows(whole.begin(), whole.begin() + long(got.size()))) << n << " " << [&] {
        std::string all;
        for (const RstReport& r : status.messages()) all += std::to_string(r.code) + " " + r.where + "; ";
        return all;
      }();
    }
    vector_failed |= reported(-1, "RstReadAndDecodeTIFFMRC::next_link()");
  }
  // Fails when no round reached that allocation, which would mean the loop no longer tests what it
  // was written for.
  EXPECT_TRUE(vector_failed);
}

// Opens a file of two unlike pages through the general entry points, which are told only the page
// number. Size, mask compression and layers differ, so a mix-up of the pages shows at once.
TEST_F(TiffMrcPage, PagesThroughFormatDetection) {
  MrcPage one = page_of(24, 16, COMPRESSION_CCITTFAX4, 8, {at(child(1, 12, 8, 1), Ratio{150, 1}, {}, {})}, 1);
  MrcPage two = page_of(32, 10, COMPRESSION_NONE, 5, {at(child(3, 32, 10, 2), Ratio{300, 1}, {}, {})}, 2);
  MrcLayout layout;
  std::vector<uint8_t> file = mrc_file({one, two}, &layout);
  const MrcPage* pages[] = {&one, &two};
  // Readers count pages from 1, while the array and the oracle count from 0, hence the p - 1 in
  // both places.
  for (uint32_t p = 1; p <= 2; ++p) {
    SCOPED_TRACE(p);
    const MrcPage& page = *pages[p - 1];
    ByteArrayInputStorage in(file.data(), int32_t(file.size()));
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&in, p));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, int32_t(page.width));
    EXPECT_EQ(info->height, int32_t(page.height));
    EXPECT_EQ(info->bits_per_sample, 8);
    EXPECT_EQ(info->samples_per_pixel, 3);
    EXPECT_EQ(info->color_type, RstColorType::itu_lab());
    // The image information was read from this same storage, so it is put back to the start before
    // detection runs again.
    in.rewind();
    RstOwner<RstRead> node(RstReadRaster::create(&in, p));
    ASSERT_TRUE(node);
    RstHeader h(node.get());
    EXPECT_EQ(h.width, int32_t(page.width));
    EXPECT_EQ(h.height, int32_t(page.height));
    EXPECT_EQ(h.bits_per_sample, 8);
    EXPECT_EQ(h.samples_per_pixel, 3);
    EXPECT_EQ(h.color_type, RstColorType::itu_lab());
    // The header checks could pass without a single layer being drawn, so the rows themselves are
    // compared too.
    EXPECT_EQ(read_lines(node.get()), oracle_page(file, page, layout, p - 1));
  }
}

// The reader's mask-referenced mode is compared first with the plain mode, where no scaling is
// needed, and then with RstScaleMaskRef run by hand on each strip.
TEST_F(TiffMrcPage, MaskReferencedScaling) {
  // At the page's resolution nothing is scaled: the same page as without.
  MrcPage same = page_of(
      24, 12, COMPRESSION_CCITTFAX4, 4,
      {at(child(1, 24, 12, 1), Ratio{300, 1}, {}, {}), at(child(3, 24, 6, 2), Ratio{300, 1}, {}, Ratio{3, 300})});
  std::vector<uint8_t> file = mrc_file({same});
  Rows plain = read_page(file);
  ASSERT_EQ(plain.size(), 12u);
  EXPECT_EQ(read_page(file, 1, true), plain);

  // A background of half the resolution over two strips: each strip's
  // background is the scaler's result for the child rows and mask rows of
  // that strip.
  MrcPage half = page_of(16, 16, COMPRESSION_CCITTFAX4, 8, {at(child(1, 8, 8, 3), Ratio{150, 1}, {}, {})});
  // A mask with no bit set shows the background alone.
  half.mask = Rows(16, std::vector<uint8_t>(2, 0));
  // One set bit, pixel 0 of row 3, gives the first strip a mask that is not empty, while the mask
  // of the second strip stays clear.
  half.mask[3][0] = 0x80;
  MrcLayout layout;
  file = mrc_file({half}, &layout);
  status.clear();
  Rows got = read_page(file, 1, true);
  ASSERT_EQ(got.size(), 16u);
  std::string dir = temp_dir(), path = dir + "/half.tif";
  write_bytes(path, file);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_TRUE(tif);
  // The child is decoded by libtiff at its own size of 8 by 8, so the scaler below gets the same
  // input as in the reader, whatever was lost in encoding.
  Rows image = libtiff_decode(tif, layout.child_offsets[0][0]);
  TIFFClose(tif);
  std::remove(path.c_str());
  // The directory can be removed only when it is empty, so the file goes first.
  rmdir(dir.c_str());
  // The strips are scaled separately because the scaler sees only one strip's rows at a time;
  // scaling the whole image at once could differ where the strips meet.
  for (uint32_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    std::vector<uint8_t> image_bytes, mask_bytes;
    // At half the resolution a strip of 8 page rows takes 4 child rows: strip 1 uses child rows 4
    // to 7 with mask rows 8 to 15.
    for (uint32_t y = 4 * s; y < 4 * s + 4; ++y)
      image_bytes.insert(image_bytes.end(), image[y].begin(), image[y].end());
    for (uint32_t y = 8 * s; y < 8 * s + 8; ++y)
      mask_bytes.insert(mask_bytes.end(), half.mask[y].begin(), half.mask[y].end());
    RstOwner<RstRead> child_node(raw_source(image_bytes, 8, 4, 8, 3, RstColorType::itu_lab()));
    RstOwner<RstRead> mask_node(raw_source(mask_bytes, 16, 8, 1, 1, RstColorType::s_gray_reverse()));
    RstOwner<RstRead> scaled_node(RstScaleMaskRef::create(child_node.get(), mask_node.get(), 1));
    // Checked before the two owners let go: if the scaler cannot be made, they still release the
    // sources.
    ASSERT_TRUE(scaled_node);
    // From here on the scaler holds both sources, so the owners give them up to keep them from
    // being released twice.
    child_node.release();
    mask_node.release();
    Rows want = read_lines(scaled_node.get());
    ASSERT_EQ(want.size(), 8u);
    for (uint32_t y = 0; y < 8; ++y) {
      const std::vector<uint8_t>& row = got[8 * s + y];
      bool set = (half.mask[8 * s + y][0] & 0x80) != 0;
      // The pixel under a set mask bit is the foreground's.
      std::vector<uint8_t> expected = want[y];
      // The page has no foreground child, so the set pixel shows the default foreground, black.
      // Only the first pixel needs this, as no other bit of the mask is set.
      if (set) expected[0] = 0, expected[1] = 128, expected[2] = 96;
      EXPECT_EQ(row, expected) << y;
    }
  }
}

// Feeds damaged files to the fuzz entry as part of the normal test run. The results of the damaged
// inputs are not compared; what counts is that each call returns.
TEST_F(TiffMrcPage, FuzzEntryRunsOverMutatedPages) {
  const Ratio r150{150, 1}, r300{300, 1};
  std::vector<std::vector<uint8_t>> seeds = {
      mrc_file({page_of(24, 16, COMPRESSION_CCITTFAX4, 8,
                        {at(child(1, 12, 8, 1), r150, {}, {}), at(child(3, 24, 4, 2), r300, {}, Ratio{5, 300})})}),
      mrc_file({page_of(16, 10, COMPRESSION_NONE, 5, {at(child(3, 16, 10, 3), r300, {}, {})}),
                page_of(16, 9, COMPRESSION_CCITTFAX3, 3, {at(child(1, 8, 5, 4), r150, {}, {})})}),
  };
  // The fixed seed repeats the same mutations in every run, so a failure can be reproduced.
  std::mt19937 random(76);
  for (const auto& seed : seeds) {
    for (int round = 0; round < 150; ++round) {
      // The fuzz entry takes one leading byte before the file; it runs through 0 to 3, so all four
      // values meet mutated files.
      std::vector<uint8_t> input(1, uint8_t(round & 3));
      input.insert(input.end(), seed.begin(), seed.end());
      int flips = 1 + int(random() % 4);
      // The index starts at 1, so the leading byte is not touched, and the XOR value is 1 to 255,
      // so each flip does change its byte.
      for (int f = 0; f < flips; ++f) input[1 + random() % seed.size()] ^= uint8_t(1 + random() % 255);
      tiff_mrc_fuzz_one(input.data(), input.size());
    }
  }
  // The unmutated files read whole, also mask-referenced.
  for (const auto& seed : seeds) {
    std::vector<uint8_t> input(1, 2);
    input.insert(input.end(), seed.begin(), seed.end());
    EXPECT_GT(tiff_mrc_fuzz_one(input.data(), input.size()), 16);
  }
  // Seeds for the libFuzzer runs of this entry and of the page entry.
  if (const char* dir = std::getenv("PK_TIFF_MRC_SEEDS"))
    for (size_t i = 0; i < seeds.size(); ++i) {
      // Written only when the variable names a directory. The leading byte is included, so
      // mrc0.bin and mrc1.bin have the form that the fuzz entry expects.
      std::vector<uint8_t> input(1, 0);
      input.insert(input.end(), seeds[i].begin(), seeds[i].end());
      write_bytes(std::string(dir) + "/mrc" + std::to_string(i) + ".bin", input);
    }
}

// Checks the fixture builder itself with an outside tool: if its IFD chains were wrong, the reader
// tests above would rest on malformed files.
TEST_F(TiffMrcPage, TiffinfoListsTheFixtureChains) {
  MrcPage page =
      page_of(24, 12, COMPRESSION_CCITTFAX4, 6,
              {at(child(1, 12, 6, 1), Ratio{150, 1}, {}, {}), at(child(3, 24, 4, 2), Ratio{300, 1}, {}, {})});
  // The third child hangs on the second, so the page has two chains: one with the first child
  // alone and one with two children.
  MrcChild chained = at(child(3, 8, 4, 3), Ratio{300, 1}, {}, Ratio{6, 300});
  chained.chained = true;
  chained.default_color = {30, 120, 90};
  page.children.push_back(chained);
  std::string dir = temp_dir(), path = dir + "/fixture.tif", out = dir + "/info.txt";
  write_bytes(path, mrc_file({page}));
  // The error output goes into the same file, so that libtiff's complaints can be searched for
  // below.
  ASSERT_TRUE(run("tiffinfo " + path + " > " + out + " 2>&1"));
  std::vector<uint8_t> bytes = file_bytes(out);
  std::string info(bytes.begin(), bytes.end());
  // Without its first letter the word matches both "Error" and "error".
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  EXPECT_NE(info.find("ImageLayer: 2,1"), std::string::npos) << info;
  EXPECT_NE(info.find("SubIFD 0 of chain 0"), std::string::npos) << info;
  // Counting from 0, this is the second child of the second chain, the one that was marked as
  // chained.
  EXPECT_NE(info.find("SubIFD 1 of chain 1"), std::string::npos) << info;
  EXPECT_NE(info.find("ImageLayer: 1,1"), std::string::npos) << info;
  EXPECT_NE(info.find("ImageLayer: 3,1"), std::string::npos) << info;
  std::remove(path.c_str());
  std::remove(out.c_str());
  rmdir(dir.c_str());
}
