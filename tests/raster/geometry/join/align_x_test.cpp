// Side-by-side joining: 1-bit, 8-bit and run-line joins by table, the
// refusals and allocation failures of every create, short lines, skip and
// reset, the registered creator, and random netpbm images against
// pnmcat -lr byte for byte.
#include <cstdlib>
#include <random>
#include <string>

#include "raster/codecs/ccitt/rst_encode_ccitt.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_status_recorder.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/formats/tiff/rst_read_tiff_strips.h"
#include "raster/formats/tiff/rst_read_tiles.h"
#include "raster/geometry/join/rst_align_x.h"
#include "raster/geometry/rst_geometry_creators.h"
#include "../turn_support.h"
#include "tests/support/simple_command.h"

namespace {

// The base supplies status, whose recorded reports the tests either compare in full or expect to
// be empty, so a stray report fails a test even when the joined pixels are right.
class AlignX : public RstStatusTest {};

// The width has to be passed in because packed bytes do not reveal it: one byte holds any width
// from 1 to 8. The node belongs to the caller until a successful create takes it over.
RstRead* bits_source(int32_t width, std::vector<Bytes> lines) {
  const auto height = int32_t(lines.size());  // before the lines move
  return new LineSource(image_header(width, height, 1, 1, RstColorType::s_gray_reverse()), std::move(lines));
}

// With a single input the same pointer comes back, with no wrapper and no report about its form:
// the 8-bit and run-line creates also accept this raw 1-bit node. One end() therefore releases it.
TEST_F(AlignX, OneNodeIsThatNode) {
  RstRead* a = bits_source(5, {{0xF8}});
  for (auto create : {&RstAlignX::create, &RstAlignX1bits::create, &RstAlignX8bits::create, &RstAlignXRLE::create})
    EXPECT_EQ(create({a}), a);
  a->end();
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(AlignX, BitsPackedAcrossBytes) {
  // Widths 5 and 6: 11 pixels in 2 bytes, the last 5 bits clear.
  Held<> node(RstAlignX::create({bits_source(5, {{0xA8}, {0xFF}}), bits_source(6, {{0xFC}, {0x54}})}));
  ASSERT_TRUE(node);
  EXPECT_EQ(RstHeader(node.get()).width, 11);
  EXPECT_EQ(node->line_size(), 2);
  // First line: 10101 from 0xA8 followed by 111111 from 0xFC gives 10101111 11100000. In the
  // second line the first input is 0xFF, whose three pad bits are set; they must be masked off, or
  // they would spill into the first pixels of the second input.
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{0xAF, 0xE0}, {0xFA, 0xA0}}));
  // Byte-aligned, then shifted again: 8 + 3 + 9 pixels.
  Held<> three(RstAlignX::create({bits_source(8, {{0x81}}), bits_source(3, {{0xFF}}), bits_source(9, {{0x80, 0xFF}})}));
  ASSERT_TRUE(three);
  // The 3-pixel input lands on a byte boundary, the 9-pixel one at bit 11, so its first byte is
  // split: 111 then 10000 makes 0xF0, and 000 then the ninth pixel makes 0x10. The set pad bits of
  // 0xFF in both inputs must not show; 20 pixels leave the last 4 bits clear.
  EXPECT_EQ(pull(three.get()), (std::vector<Bytes>{{0x81, 0xF0, 0x10}}));
  EXPECT_TRUE(status.errors().empty());
}

// Runs are inclusive first and last columns, and those of the second input move right by the first
// width. At width 4, {0, 1} becomes {4, 5}, which touches {2, 3} and must merge into {2, 5}; {1,
// 1} becomes {5, 5} and stays separate because column 4 is clear.
TEST_F(AlignX, RunLinesShiftedAndJoined) {
  struct Case {
    const char* name;
    Pairs a;
    Pairs b;
    Pairs out;
  } cases[] = {
      {"joined at the seam", {{2, 3}}, {{0, 1}}, {{2, 5}}},
      {"apart", {{2, 3}}, {{1, 1}}, {{2, 3}, {5, 5}}},
      {"empty line still shifts", {}, {{0, 0}}, {{4, 4}}},
      {"both empty", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Held<> node(RstAlignX::create({rle_source(4, {run_line(c.a)}), rle_source(5, {run_line(c.b)})}));
    ASSERT_TRUE(node);
    // The line size is the worst case for the joined width of 9, so it is a buffer capacity; the
    // lines pulled below are shorter and end at their terminator.
    EXPECT_EQ(node->line_size(), rst_rle_line_bound(9));
    EXPECT_EQ(pull(node.get()), std::vector<Bytes>{run_line(c.out)});
  }
  // Three inputs, the middle one empty.
  Held<> node(RstAlignX::create(
      {rle_source(3, {run_line({{2, 2}})}), rle_source(2, {run_line({})}), rle_source(3, {run_line({{0, 2}})})}));
  // An empty line still counts with its full width: the third input starts at column 3 + 2 = 5,
  // which turns {0, 2} into {5, 7}.
  EXPECT_EQ(pull(node.get()), std::vector<Bytes>{run_line({{2, 2}, {5, 7}})});
  // Untrusted lines: no terminator, runs out of order and past the width.
  const Pairs dirty = {{9, 40}, {-3, 1}, {6, 2}, {0, 3}, {4, 5}};
  // Five pairs of 8 bytes fill the 40-byte line completely, so there is no room for a terminator
  // and the walk has to stop at the byte count.
  Held<> bad(
      RstAlignX::create({rle_source(12, {run_line(dirty, false)}, 40), rle_source(12, {run_line(dirty, false)}, 40)}));
  ASSERT_TRUE(bad);
  // The first run {9, 40} is cut to the width, 9 to 11, and the later ones all start left of it
  // and add nothing. The second input gives the same run moved by 12, hence {21, 23}.
  EXPECT_EQ(pull(bad.get()), std::vector<Bytes>{run_line({{9, 11}, {21, 23}})});
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(AlignX, EightBitsOfAnySampleCount) {
  auto rgb = [](int32_t w, std::vector<Bytes> l) {
    const auto height = int32_t(l.size());  // before the lines move
    return new LineSource(image_header(w, height, 8, 3, RstColorType::s_rgb()), std::move(l));
  };
  // Widths count pixels while the copy works in bytes: 1 and 2 pixels of 3 samples take 3 and 6
  // bytes, so the second input begins at byte 3 of a 9-byte line.
  Held<> node(RstAlignX::create({rgb(1, {{1, 2, 3}, {4, 5, 6}}), rgb(2, {{7, 8, 9, 10, 11, 12}, {0, 0, 0, 1, 1, 1}})}));
  ASSERT_TRUE(node);
  EXPECT_EQ(pull(node.get()), (std::vector<Bytes>{{1, 2, 3, 7, 8, 9, 10, 11, 12}, {4, 5, 6, 0, 0, 0, 1, 1, 1}}));
  // A short line of any input ends the image there.
  RstRead* a = new LineSource(image_header(2, 3, 8, 1, RstColorType::s_gray()), {{1, 2}, {3}, {5, 6}}, 2);
  RstRead* b = new LineSource(image_header(1, 3, 8, 1, RstColorType::s_gray()), {{9}, {8}, {7}});
  Held<> shortened(RstAlignX::create({a, b}));
  ASSERT_TRUE(shortened);
  EXPECT_EQ(pull(shortened.get()), (std::vector<Bytes>{{1, 2, 9}}));
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(AlignX, SkipAndResetKeepInputsTogether) {
  // The typed pointers are kept to look at the counters of the inputs after the join has taken
  // them over; they stay usable as long as the node is held.
  auto* a = static_cast<LineSource*>(bits_source(5, {{0x08}, {0x10}, {0x20}, {0x40}}));
  auto* b = static_cast<LineSource*>(bits_source(3, {{0x20}, {0x40}, {0x80}, {0x00}}));
  Held<> node(RstAlignX::create({a, b}));
  ASSERT_TRUE(node);
  EXPECT_EQ(node->skip(0), 0);
  EXPECT_EQ(node->skip(2), 2);
  EXPECT_EQ(a->last_skip, 2);
  EXPECT_EQ(b->last_skip, 2);
  // Both inputs must now stand at their third line: 00100 from 0x20 and 100 from 0x80 make 0x24.
  // Had one input skipped a different number, the halves would come from different rows.
  EXPECT_EQ(first_line(node.get()), Bytes{0x24});
  // Two lines skipped and one read leave one of the four, so a request for 5 reports 1.
  EXPECT_EQ(node->skip(5), 1);
  EXPECT_EQ(b->last_skip, 1);
  node->reset();
  EXPECT_EQ(a->resets, 1);
  EXPECT_EQ(b->resets, 1);
  EXPECT_EQ(pull(node.get()).size(), 4u);
}

TEST_F(AlignX, RefusalsOfEveryCreate) {
  using Create = RstRead* (*)(const std::vector<RstRead*>&);
  const struct {
    Create create;
    const char* where;
  } creates[] = {{&RstAlignX::create, "RstAlignX::create()"},
                 {&RstAlignX1bits::create, "RstAlignX1bits::create()"},
                 {&RstAlignX8bits::create, "RstAlignX8bits::create()"},
                 {&RstAlignXRLE::create, "RstAlignXRLE::create()"}};
  // An empty list and a missing node after the first: -2 before any input
  // is used.
  for (const auto& c : creates) {
    SCOPED_TRACE(c.where);
    status.clear();
    auto* a = static_cast<LineSource*>(bits_source(5, {{0}}));
    EXPECT_EQ(c.create({}), nullptr);
    EXPECT_EQ(c.create({a, nullptr}), nullptr);
    EXPECT_EQ(c.create({nullptr, a}), nullptr);
    // One report for each of the three calls, under the name of the create that was called.
    EXPECT_EQ(status.errors(), (std::vector<RstReport>(3, {-2, c.where})));
    EXPECT_EQ(a->reads + a->skips + a->resets, 0);
    // A refused create leaves its inputs with the caller, which has to end them.
    a->end();
  }
  // Forms the join cannot take, and inputs that differ.
  auto gray = [](int32_t w, int32_t h, int32_t bits, int32_t form = RstDataForm::raw) -> RstRead* {
    RstHeader hd = image_header(w, h, bits, 1, RstColorType::s_gray(), form);
    return new LineSource(hd, {});
  };
  // Each pair breaks one rule. In "too wide" both widths are 2^30, fine on their own, but their
  // sum 2^31 is one more than an int32_t holds, so the sum must be checked before it is used.
  const struct {
    const char* name;
    std::vector<RstRead*> inputs;
  } refused[] = {
      {"16 bits", {gray(4, 2, 16), gray(4, 2, 16)}},
      {"4 bits", {gray(4, 2, 4), gray(4, 2, 4)}},
      {"coded", {gray(4, 2, 1, RstDataForm::mmr), gray(4, 2, 1, RstDataForm::mmr)}},
      {"heights differ", {gray(4, 2, 8), gray(4, 3, 8)}},
      {"depths differ", {gray(4, 2, 8), gray(4, 2, 1)}},
      {"forms differ", {gray(4, 2, 1), gray(4, 2, 1, RstDataForm::rle)}},
      {"colour types differ",
       {gray(4, 2, 8), new LineSource(image_header(4, 2, 8, 1, RstColorType::s_gray_reverse()), {})}},
      {"too wide", {gray(INT32_MAX / 2 + 1, 2, 8), gray(INT32_MAX / 2 + 1, 2, 8)}},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    status.clear();
    EXPECT_EQ(RstAlignX::create(r.inputs), nullptr);
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstAlignX::create()"}}));
    for (RstRead* n : r.inputs) n->end();
  }
  // Colormaps must be equal.
  status.clear();
  RstHeader mapped = image_header(2, 1, 8, 1, RstColorType::s_rgb());
  mapped.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
  RstHeader other = mapped;
  // The copied header shares the counted colormap with the first one, so it needs an object of its
  // own before a byte is changed; otherwise both maps would change together and still be equal.
  other.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
  other.colormap->data()[0] = 1;
  RstRead* m1 = new LineSource(mapped, {});
  RstRead* m2 = new LineSource(other, {});
  EXPECT_EQ(RstAlignX::create({m1, m2}), nullptr);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstAlignX::create()"}}));
  m1->end();
  m2->end();
}

TEST_F(AlignX, AllocationFailures) {
  Image a = random_image(13, 4, 1, 1, 5, true), b = random_image(7, 4, 1, 1, 6, true);
  // The lines of an undisturbed join serve as the reference for the runs with failing allocations.
  Held<> ref(RstAlignX::create({source_of(a), source_of(b)}));
  std::vector<Bytes> joined = pull(ref.get());
  // The second input is made inside make(): the first is the source.
  check_allocation_failures([&] { return source_of(a); },
                            [&](RstRead* s) {
                              RstRead* second = source_of(b);
                              RstRead* node = RstAlignX::create({s, second});
                              // When the join fails, the checker still holds s, but the second
                              // input is known only inside this lambda and would leak without this
                              // end().
                              if (!node) second->end();
                              return node;
                            },
                            joined,
                            {"RstAlignX1bits::initiate()", "rst_create_end()", "RstCreateGuard::RstCreateGuard()"});
  Held<> ref_runs(RstAlignX::create({rle_source_of(a), rle_source_of(b)}));
  std::vector<Bytes> runs = pull(ref_runs.get());
  check_allocation_failures(
      [&] { return rle_source_of(a); },
      [&](RstRead* s) {
        RstRead* plain = source_of(b);
        RstRead* second = RstEncodeRLE::create(plain);
        if (!second) {
          plain->end();
          // The cast gives this return the same type as the one below; a bare nullptr would make
          // the deduced return types of the lambda differ. The encoder was not made, so the plain
          // source had to be ended first.
          return static_cast<RstRead*>(nullptr);
        }
        RstRead* node = RstAlignX::create({s, second});
        if (!node) second->end();
        return node;
      },
      runs,
      {"RstAlignXRLE::initiate()", "rst_create_end()", "RstCreateGuard::RstCreateGuard()", "RstEncodeRLE::initiate()"});
}

// ---- against pnmcat

Image pnmcat(const std::vector<Image>& images, const std::string& tag) {
  std::string cmd = "pnmcat -lr";
  std::vector<std::string> files;
  for (size_t i = 0; i < images.size(); ++i) {
    files.push_back(::testing::TempDir() + "alignx_" + tag + std::to_string(i));
    write_netpbm(images[i], files.back());
    cmd += " " + files.back();
  }
  std::string out = ::testing::TempDir() + "alignx_" + tag + ".out";
  int rc = pk::test::System((cmd + " > " + out + " 2>/dev/null").c_str());
  Image result = rc == 0 ? read_netpbm(out) : Image{};
  for (const std::string& f : files) std::remove(f.c_str());
  std::remove(out.c_str());
  return result;
}

TEST_F(AlignX, RandomImagesEqualPnmcat) {
  std::mt19937 rng(9223);
  for (int trial = 0; trial < 12; ++trial) {
    // Over the 12 trials this gives RGB for 3 and 9, 8-bit gray for 0, 6 and those with remainder
    // 1, and bilevel for 2, 5, 8 and 11.
    int32_t bits = trial % 3 == 0 ? 8 : 1, samples = trial % 3 == 0 ? (trial % 2 ? 3 : 1) : 1;
    if (trial % 3 == 1) bits = 8, samples = 1;
    if (trial % 3 == 2) bits = 1;
    // One height for all images of a trial, because inputs of different heights are refused.
    int32_t height = 1 + int32_t(rng() % 20);
    std::vector<Image> images;
    size_t count = 2 + rng() % 3;
    for (size_t i = 0; i < count; ++i)
      images.push_back(random_image(1 + int32_t(rng() % 30), height, bits, samples, uint32_t(rng()), true));
    SCOPED_TRACE("trial " + std::to_string(trial) + " bits " + std::to_string(bits));
    Image theirs = pnmcat(images, std::to_string(trial));
    ASSERT_GT(theirs.width, 0) << "pnmcat failed";
    std::vector<RstRead*> inputs;
    for (const Image& im : images) inputs.push_back(source_of(im));
    Held<> node(RstAlignX::create(inputs));
    ASSERT_TRUE(node);
    EXPECT_TRUE(image_of(node.get()) == theirs);
    if (bits != 1) continue;
    // The same bilevel images as run lines.
    std::vector<RstRead*> runs;
    for (const Image& im : images) runs.push_back(rle_source_of(im));
    Held<> joined(RstAlignX::create(runs));
    ASSERT_TRUE(joined);
    // image_of_runs() takes the node over, hence release(); image_of() above leaves it with its
    // holder.
    EXPECT_TRUE(image_of_runs(joined.release()) == theirs);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(AlignX, RegisteredCreatorJoins) {
  rst_register_geometry_creators();
  ASSERT_NE(rst_format_creators().align_x, nullptr);
  Image a = random_image(10, 5, 8, 1, 1), b = random_image(3, 5, 8, 1, 2);
  Held<> node(rst_format_creators().align_x({source_of(a), source_of(b)}));
  ASSERT_TRUE(node);
  EXPECT_TRUE(image_of(node.get()) == pnmcat({a, b}, "creator"));
}

// ---- the strip chain's bands

// Columns x .. x + width - 1 of rows y .. y + rows - 1, clear past the page.
Image tile_of(const Image& page, int32_t x, int32_t y, int32_t width, int32_t rows) {
  Image t = blank_image(width, rows, 1, 1);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < width && x + c < page.width; ++c) t.set_bit(c, r, page.bit(x + c, y + r));
  return t;
}

// A tile's stored bytes: packed rows, or MMR code of them.
Bytes stored(const Image& tile, bool coded) {
  Bytes out;
  if (!coded) {
    for (const Bytes& l : tile.lines) out.insert(out.end(), l.begin(), l.end());
    return out;
  }
  Held<> code(RstEncodeMMR::create(source_of(tile), nullptr));
  EXPECT_TRUE(code);
  if (!code) return out;
  Bytes buffer(size_t(code->line_size()) + 64);
  for (int n; (n = code->read(buffer.data())) > 0;) out.insert(out.end(), buffer.begin(), buffer.begin() + n);
  return out;
}

// The page cut into bands of band_rows, each band into tiles of tile_width
// (the last one overhanging the page), all in one file, and the strip chain
// over it.
struct TiledPage {
  Bytes file;
  std::unique_ptr<ByteArrayInputStorage> input;
  RstRead* chain = nullptr;
  TiledPage(const Image& page, int32_t tile_width, int32_t band_rows, bool coded) {
    std::vector<uint32_t> offsets, counts, rows;
    file.assign(8, 0);  // offset 0 means "not given"
    // A 13-row page in bands of 8 gives bands of 8 and 5 rows. With raw 32-wide tiles, 4 bytes a
    // row, the four tiles take 32, 32, 20 and 20 bytes at offsets 8, 40, 72 and 92. Offsets,
    // counts and rows grow together, one entry per tile, left to right within a band.
    for (int32_t y = 0; y < page.height; y += band_rows) {
      int32_t h = std::min(band_rows, page.height - y);
      for (int32_t x = 0; x < page.width; x += tile_width) {
        Bytes b = stored(tile_of(page, x, y, tile_width, h), coded);
        offsets.push_back(uint32_t(file.size()));
        counts.push_back(uint32_t(b.size()));
        rows.push_back(uint32_t(h));
        file.insert(file.end(), b.begin(), b.end());
      }
    }
    // Made after the loop, when file has its final size and contents.
    input = std::make_unique<ByteArrayInputStorage>(file);
    RstCountedPtr<RstTileSpecArray> specs(new RstTileSpecArray(offsets, counts, uint32_t(tile_width), rows));
    RstHeader h = image_header(page.width, page.height, 1, 1, RstColorType::s_gray_reverse(),
                               coded ? RstDataForm::mmr : RstDataForm::raw);
    if (!coded) {
      chain = RstReadRawTiles::create(input.get(), h, specs, false);
      return;
    }
    // This node is constructed directly, so it needs the explicit rst_initiate() before the first
    // read; the raw branch gets its node from a create.
    auto* node = new RstReadAndDecodeCodeTiles(input.get(), h, specs, RstCountedPtr<RstCodingOption>(), false);
    chain = node;
    EXPECT_TRUE(rst_initiate(node));
  }
};

TEST_F(AlignX, StripChainBandsJoinTiles) {
  // Registering here keeps the test independent of whether RegisteredCreatorJoins ran before it.
  rst_register_geometry_creators();
  Image page = clean_pad(random_image(50, 13, 1, 1, 3344));
  for (bool coded : {false, true})
    for (int32_t tile_width : {32, 24, 50}) {  // two, three and one tile a band
      SCOPED_TRACE(std::string(coded ? "MMR" : "raw") + " tiles of " + std::to_string(tile_width));
      TiledPage tiles(page, tile_width, 8, coded);
      // A tile as wide as the page makes one tile per band, so the same builder also produces
      // plain strips as a comparison.
      TiledPage strips(page, page.width, 8, coded);
      ASSERT_TRUE(tiles.chain && strips.chain);
      Image from_tiles = coded ? image_of_runs(tiles.chain) : clean_pad(image_of(tiles.chain));
      Image from_strips = coded ? image_of_runs(strips.chain) : clean_pad(image_of(strips.chain));
      // The coded chains deliver run lines and were already ended by image_of_runs(); ending them
      // again here would release them twice.
      if (!coded) {
        tiles.chain->end();
        strips.chain->end();
      }
      EXPECT_TRUE(from_tiles == page);
      EXPECT_TRUE(from_strips == page);
    }
  EXPECT_TRUE(status.errors().empty());
}

}  // namespace
