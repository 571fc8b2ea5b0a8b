// Convolution filters: kernels (checks, copies, sharing, huge sizes), the
// outline-copy border, rounding and clamping with and without magnitude,
// skip and reset, refusals, kernels whose sums could leave 32 bits, memory
// failures, and byte equality with libvips' integer convolution.
#include "raster/geometry/filter/rst_convolution_filter.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../line_source.h"
#include "../pnm_files.h"
#include "raster/core/base/rst_counted_ptr.h"
#include "raster/core/rst_status_recorder.h"
#include "support/alloc_failure.h"
#include "support/peer_tool.h"
#include "tests/support/made_once.h"
#include "tests/support/simple_command.h"

namespace {

// Reports pile up in the inherited status until status.clear(), so a test that checks errors()
// twice either clears it in between or lists the earlier reports too.
class Convolution : public RstStatusTest {};

// The weights are given row by row, and at least w x h of them must be there because set() gets
// only a pointer. The vector dies on return, so the kernel has to hold its own copy by then.
RstKernel kernel(uint32_t w, uint32_t h, uint32_t ax, uint32_t ay, std::vector<int32_t> weights) {
  RstKernel k;
  k.set(w, h, ax, ay, weights.data());
  return k;
}

RstHeader gray(int32_t w, int32_t h) { return image_header(w, h, 8, 1, RstColorType::s_gray()); }

// The output of a kernel over the given lines.
std::vector<Bytes> convolve(const RstHeader& h, std::vector<Bytes> lines, const RstKernel& k, bool absolute) {
  // A node that was made owns the source, so ending the node through Held is enough and the
  // LineSource is not ended here.
  Held<> node(RstConvolutionFilter::create(new LineSource(h, std::move(lines)), k, absolute));
  EXPECT_NE(node, nullptr);
  return node ? pull(node.get()) : std::vector<Bytes>{};
}

// Straightforward reference: clamped coordinates, one pixel at a time.
std::vector<Bytes> reference(const PnmImage& img, const RstKernel& k, bool absolute) {
  std::vector<Bytes> out;
  const int32_t n = img.samples;
  // Clamping the coordinates is the outline copy: x = -1 reads column 0, and y = height reads the
  // last line. The 64-bit result carries over into the products, so the reference sum cannot
  // overflow where the filter's 32-bit sum might.
  auto at = [&](int32_t x, int32_t y, int32_t c) {
    x = std::clamp(x, 0, img.width - 1);
    y = std::clamp(y, 0, img.height - 1);
    return int64_t(img.pixels[(size_t(y) * size_t(img.width) + size_t(x)) * size_t(n) + size_t(c)]);
  };
  for (int32_t y = 0; y < img.height; ++y) {
    Bytes line;
    for (int32_t x = 0; x < img.width; ++x)
      for (int32_t c = 0; c < n; ++c) {
        int64_t sum = 0;
        // The anchor lies on the output pixel and the kernel is not mirrored. With weights {-4096,
        // 0, 4096}, anchor 1 and pixels 10, 20, 40, the middle output is 40 - 10 = 30.
        for (int32_t r = 0; r < k.height; ++r)
          for (int32_t j = 0; j < k.width; ++j)
            sum += at(x - k.anchor_x + j, y - k.anchor_y + r, c) * k.weights()[r * k.width + j];
        // Weights count in 1/4096, and adding 2048 before the shift rounds to nearest, halves
        // upwards. The magnitude is taken before rounding, which matters for halves: a sum of
        // -2048 gives 0 as it stands, but (2048 + 2048) >> 12 = 1 with magnitude.
        int64_t v = absolute ? ((sum < 0 ? -sum : sum) + 2048) >> 12 : (sum + 2048) >> 12;
        line.push_back(uint8_t(std::clamp<int64_t>(v, 0, 255)));
      }
    out.push_back(line);
  }
  return out;
}

// A windowed filter that hands out its whole window, row after row, so that
// the ring's border policy can be seen.
template <int N>
class WindowRows : public RstFilter<N> {
 public:
  // The window is kept here as well as handed to the base, because read() and line_size() need its
  // width and height.
  WindowRows(RstRead* source, const RstWindow& window, const uint8_t* fill)
      : RstFilter<N>(source, window, fill), window_(window) {}
  // One output line is the window's rows laid end to end. Two pixels of one byte under a 3 x 2
  // window give rows of 2 + 3 - 1 = 4 bytes and a line of 8.
  int line_size() override { return int(row_bytes() * size_t(window_.height)); }
  int read(uint8_t* line) override {
    // The count is checked first, so the ring is not advanced once every line has been given out.
    // A ring that cannot advance ends the output the same way, with 0.
    if (this->lines_produced_ >= uint32_t(this->height_) || !this->ring()->advance()) return 0;
    for (int32_t r = 0; r < window_.height; ++r)
      std::memcpy(line + r * row_bytes(), this->ring()->line(r), row_bytes());
    // Counted only after the window was delivered, so a failed advance does not use up an output
    // line.
    ++this->lines_produced_;
    return line_size();
  }

 private:
  // A ring line carries border pixels on both sides, anchor_x on the left and width - 1 - anchor_x
  // on the right, which adds window width - 1 pixels to the image's own.
  size_t row_bytes() const { return size_t(this->width_ + window_.width - 1) * N; }
  RstWindow window_;
};

// With window 3 x 2 and anchor (1, 1), window row 0 is the line above the current one and row 1
// the current line, each with one border pixel on either side.
TEST_F(Convolution, FilterBaseBordersByFillPixelOrOutlineCopy) {
  RstWindow window{3, 2, 1, 1};
  std::vector<Bytes> lines{{1, 2}, {3, 4}};
  {
    const uint8_t fill = 9;
    auto* node = new WindowRows<1>(new LineSource(gray(2, 2), lines), window, &fill);
    Held<> held(node);
    // The node comes straight from new and not from a create(), so the test has to initiate it
    // itself before reading.
    ASSERT_TRUE(node->initiate_once());
    EXPECT_EQ(node->line_size(), 8);
    EXPECT_EQ(pull(node), (std::vector<Bytes>{{9, 9, 9, 9, 9, 1, 2, 9}, {9, 1, 2, 9, 9, 3, 4, 9}}));
    node->reset();
    EXPECT_EQ(node->skip(1), 1);
    EXPECT_EQ(first_line(node), (Bytes{9, 1, 2, 9, 9, 3, 4, 9}));
  }
  {
    auto* node = new WindowRows<1>(new LineSource(gray(2, 2), lines), window, nullptr);
    Held<> held(node);
    ASSERT_TRUE(node->initiate_once());
    EXPECT_EQ(pull(node), (std::vector<Bytes>{{1, 1, 2, 2, 1, 1, 2, 2}, {1, 1, 2, 2, 3, 3, 4, 4}}));
  }
  {
    const uint8_t fill[3] = {7, 8, 9};
    RstHeader rgb = image_header(1, 1, 8, 3, RstColorType::s_rgb());
    // Anchor 0 in a window two wide puts the only border pixel on the right. The fill is one whole
    // pixel, so its three channels must arrive in order as 7, 8, 9.
    auto* node = new WindowRows<3>(new LineSource(rgb, {{1, 2, 3}}), RstWindow{2, 1, 0, 0}, fill);
    Held<> held(node);
    ASSERT_TRUE(node->initiate_once());
    EXPECT_EQ(pull(node), (std::vector<Bytes>{{1, 2, 3, 7, 8, 9}}));
  }
  // A ring that cannot take the source leaves a node that does not initiate.
  auto* node = new WindowRows<1>(new LineSource(image_header(2, 2, 16, 1, nullptr), {}), window, nullptr);
  Held<> held(node);
  // The constructor cannot return a failure, so it reports one and initiate_once() has to answer
  // false. The node must still be ended, which Held does.
  EXPECT_FALSE(node->initiate_once());
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-3, "RstRingBuffer::RstRingBuffer()"}}));
}

TEST_F(Convolution, KernelSetRefusesAndKeepsItsWeights) {
  RstKernel k = kernel(3, 1, 1, 0, {1, 2, 3});
  const int32_t w[4] = {9, 9, 9, 9};
  // An anchor must be less than its dimension, neither dimension may be 0, and 0x80000000 is one
  // more than an int32_t can hold. The array has only four weights, so the oversized kernels must
  // be refused before any weight is read.
  const struct {
    uint32_t width, height, ax, ay;
    const int32_t* weights;
  } refused[] = {
      {3, 1, 3, 0, w},       {3, 1, 0, 1, w},           {0, 1, 0, 0, w},           {1, 0, 0, 0, w},
      {2, 2, 0, 0, nullptr}, {0x80000000u, 1, 0, 0, w}, {1, 0x80000000u, 0, 0, w},
  };
  for (const auto& c : refused) {
    k.set(c.width, c.height, c.ax, c.ay, c.weights);
    EXPECT_EQ(k.width, 3);
    EXPECT_EQ(k.height, 1);
    EXPECT_EQ(k.anchor_x, 1);
    EXPECT_EQ(k.anchor_y, 0);
    EXPECT_EQ(std::vector<int32_t>(k.weights(), k.weights() + 3), (std::vector<int32_t>{1, 2, 3}));
  }
  // Each refused call reports exactly once, and all with the same code and place.
  EXPECT_EQ(status.errors(), std::vector<RstReport>(std::size(refused), RstReport{-2, "RstKernel::set()"}));

  // Copies are deep; a copy of an empty kernel is empty and reports -2.
  status.clear();
  RstKernel copy(k);
  EXPECT_NE(copy.weights(), k.weights());
  EXPECT_EQ(std::vector<int32_t>(copy.weights(), copy.weights() + 3), (std::vector<int32_t>{1, 2, 3}));
  RstKernel empty;
  RstKernel copy_of_empty(empty);
  EXPECT_FALSE(copy_of_empty.has_weights());
  EXPECT_EQ(copy_of_empty.width, 0);
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstKernel::set()"}}));

  // Shared kernels go with their last holder (ASan sees a leak or a double free).
  RstCountedPtr<RstKernel> a(new RstKernel(k)), b;
  // Both pointers now hold the same kernel. Resetting one must leave the weights readable through
  // the other.
  b = a;
  EXPECT_EQ(a.use_count(), 2);
  a.reset();
  EXPECT_EQ(b->weights()[2], 3);
}

// 65536 x 65537 is 4,295,032,832, which is 2^32 + 65536. A 32-bit count would wrap to 65536 and
// ask for a far smaller block than the weights need.
TEST_F(Convolution, HugeKernelIsCountedIn64Bits) {
  RstKernel k = kernel(2, 1, 0, 0, {4096, 0});
  int32_t one = 1;  // never read: the allocation is refused
  EXPECT_TRUE(pk::test::fail_allocation(1, [&] {
    k.set(65536, 65537, 0, 0, &one);
    EXPECT_EQ(RstAllocFault::last_size(), size_t{4295032832} * sizeof(int32_t));
  }));
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-1, "RstKernel::set()"}}));
  // Unlike a refused argument, a failed allocation leaves the new size in place with no weights
  // and the old ones gone. A caller must therefore ask has_weights() and not judge by width and
  // height.
  EXPECT_EQ(k.width, 65536);
  EXPECT_EQ(k.height, 65537);
  EXPECT_FALSE(k.has_weights());
}

TEST_F(Convolution, EdgeCasesOfTheBorderAndRounding) {
  struct Case {
    const char* name;
    RstHeader header;
    std::vector<Bytes> in;
    RstKernel k;
    bool absolute;
    std::vector<Bytes> out;
  };
  // The weights add up to 4095 and not 4096, so a flat area comes out a trace low before rounding.
  // For the rows 10, 10, 40 the sum is 180 x 455 = 81900, and (81900 + 2048) >> 12 = 20.
  const std::vector<int32_t> box3x3(9, 455);  // 455 x 9 = 4095
  // Smoothing traced: the left pixel sums 255 x 1024 = 261120, and (261120 + 2048) >> 12 = 64. The
  // middle one sums 255 x 2048 = 522240, which rounds up to exactly 128. In the falling
  // differences the sums are negative, so they clamp to 0 unless the magnitude is taken.
  Case cases[] = {
      {"smoothing 3 x 1", gray(3, 1), {{0, 255, 0}}, kernel(3, 1, 1, 0, {1024, 2048, 1024}), false, {{64, 128, 64}}},
      {"difference", gray(3, 1), {{10, 20, 40}}, kernel(3, 1, 1, 0, {-4096, 0, 4096}), false, {{10, 30, 20}}},
      {"difference, magnitude", gray(3, 1), {{10, 20, 40}}, kernel(3, 1, 1, 0, {-4096, 0, 4096}), true, {{10, 30, 20}}},
      {"falling difference", gray(3, 1), {{40, 20, 10}}, kernel(3, 1, 1, 0, {-4096, 0, 4096}), false, {{0, 0, 0}}},
      {"falling difference, magnitude",
       gray(3, 1),
       {{40, 20, 10}},
       kernel(3, 1, 1, 0, {-4096, 0, 4096}),
       true,
       {{20, 30, 10}}},
      // One line serves all three window rows.
      {"one line under 3 x 3", gray(3, 1), {{0, 90, 180}}, kernel(3, 3, 1, 1, box3x3), false, {{30, 90, 150}}},
      // One pixel serves every window column.
      {"one pixel wide", gray(1, 3), {{10}, {40}, {100}}, kernel(3, 3, 1, 1, box3x3), false, {{20}, {50}, {80}}},
      // Anchor x = width - 1: the window reaches left only.
      {"anchor at the right", gray(4, 1), {{0, 40, 80, 120}}, kernel(3, 1, 2, 0, {4096, 0, 0}), false, {{0, 0, 0, 40}}},
      {"anchor at the left",
       gray(4, 1),
       {{0, 40, 80, 120}},
       kernel(3, 1, 0, 0, {0, 0, 4096}),
       false,
       {{80, 120, 120, 120}}},
      // Rounding: 2048 gives 1, -2048 gives 0, sums past 255 x 4096 clamp.
      {"rounding", gray(3, 1), {{1, 255, 2}}, kernel(1, 1, 0, 0, {2048}), false, {{1, 128, 1}}},
      {"negative rounding", gray(2, 1), {{1, 2}}, kernel(1, 1, 0, 0, {-2048}), false, {{0, 0}}},
      {"negative rounding, magnitude", gray(2, 1), {{1, 2}}, kernel(1, 1, 0, 0, {-2048}), true, {{1, 1}}},
      {"clamp", gray(2, 1), {{128, 200}}, kernel(1, 1, 0, 0, {8192}), false, {{255, 255}}},
      // Vertical: the rows above line 0 copy it, the rows below the last copy it.
      {"vertical difference",
       gray(1, 3),
       {{10}, {50}, {20}},
       kernel(1, 3, 0, 1, {-4096, 0, 4096}),
       true,
       {{40}, {10}, {30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convolve(c.header, c.in, c.k, c.absolute), c.out);
  }
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Convolution, RgbShiftMovesWholePixels) {
  RstHeader h = image_header(3, 1, 8, 3, RstColorType::s_rgb());
  // Each output pixel is its right-hand neighbour, all three channels.
  EXPECT_EQ(convolve(h, {{1, 2, 3, 4, 5, 6, 7, 8, 9}}, kernel(2, 1, 0, 0, {0, 4096}), false),
            (std::vector<Bytes>{{4, 5, 6, 7, 8, 9, 7, 8, 9}}));
  // Four channels, shifted the other way: the anchor is on the right column and the weight on the
  // left. Pixel 0 finds its own copy in the border, so both output pixels become 1, 2, 3, 4.
  RstHeader cmyk = image_header(2, 1, 8, 4, RstColorType::s_cmyk());
  EXPECT_EQ(convolve(cmyk, {{1, 2, 3, 4, 5, 6, 7, 8}}, kernel(2, 1, 1, 0, {4096, 0}), false),
            (std::vector<Bytes>{{1, 2, 3, 4, 1, 2, 3, 4}}));
}

TEST_F(Convolution, IdentityKernelGivesTheSourceItself) {
  // A single weight of 4096 is exactly 1.0, so the output would equal the input and create() can
  // hand back the source instead of a node around it.
  RstKernel one = kernel(1, 1, 0, 0, {4096});
  // The instance does not look at the header: 1-bit and coded sources too.
  for (const RstHeader& h : {gray(4, 2), image_header(9, 2, 1, 1, RstColorType::s_gray()),
                             image_header(9, 2, 1, 1, RstColorType::s_gray(), RstDataForm::mmr)}) {
    auto* src = new LineSource(h, {});
    // What comes back is the same object, so it must be ended once only, and it can go straight
    // into the next create().
    EXPECT_EQ(RstConvolutionFilterN<1>::create(src, one, false), src);
    EXPECT_EQ(RstConvolutionFilterN<3>::create(src, one, true), src);
    src->end();
  }
  auto* src = new LineSource(gray(4, 2), {});
  EXPECT_EQ(RstConvolutionFilter::create(src, one, false), src);
  src->end();
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Convolution, LinesEndSkipAndResetKeepTheWindowInStep) {
  std::vector<Bytes> lines;
  for (uint8_t y = 0; y < 7; ++y) lines.push_back({uint8_t(10 * y), uint8_t(10 * y + 3), uint8_t(200 - y)});
  // All nine weights differ, so a window that is off by a row or a column changes the result. They
  // add up to 3906, below 4096, so no output clamps and hides a difference.
  RstKernel k = kernel(3, 3, 1, 1, {1, 2, 3, 400, 500, 600, 700, 800, 900});
  auto* src = new LineSource(gray(3, 7), lines);
  Held<> node(RstConvolutionFilter::create(src, k, false));
  ASSERT_NE(node, nullptr);
  std::vector<Bytes> all = pull(node.get());
  ASSERT_EQ(all.size(), 7u);
  Bytes line(3);
  // Reading after the last line gives 0 and must not repeat the bottom line, although the ring can
  // still supply copies of it.
  EXPECT_EQ(node->read(line.data()), 0);
  node->reset();
  EXPECT_EQ(first_line(node.get()), all[0]);
  for (int n : {1, 3, 6}) {
    node->reset();
    // After skip(n) the window must hold lines n - 1, n and n + 1, exactly as if n lines had been
    // read. For n = 6, the last line, the bottom row is already a border copy.
    EXPECT_EQ(node->skip(n), n);
    EXPECT_EQ(first_line(node.get()), all[size_t(n)]) << n;
  }
  node->reset();
  // A skip past the end returns the number of lines really skipped, 7 and not 100.
  EXPECT_EQ(node->skip(100), 7);
  EXPECT_EQ(node->read(line.data()), 0);
  // A short source line ends the output without a report.
  lines[4].pop_back();
  Held<> cut(RstConvolutionFilter::create(new LineSource(gray(3, 7), lines), k, false));
  EXPECT_EQ(pull(cut.get()).size(), 3u) << "the window needs line y + 1";
  EXPECT_TRUE(status.errors().empty());
}

TEST_F(Convolution, RefusedSourcesAndKernels) {
  RstKernel k = kernel(3, 1, 1, 0, {1024, 2048, 1024});
  RstKernel none;
  // An 8-bit gray header with a colormap: its samples are indexes, and a weighted sum of indexes
  // is not a colour.
  RstHeader mapped = gray(3, 1);
  mapped.colormap.reset(new RstColormap(8, 3, 4));
  // front picks the create() under test: RstConvolutionFilter, or RstConvolutionFilterN<1> called
  // directly. The two report under different names, and the second also refuses a source whose
  // sample count is not its own N.
  const struct {
    RstHeader header;
    bool front;
    const RstKernel* k;
    RstReport report;
  } cases[] = {
      {image_header(3, 1, 8, 2, RstColorType::s_gray()), true, &k, {-50, "RstConvolutionFilter::create()"}},
      {mapped, true, &k, {-3, "RstConvolutionFilter::create()"}},
      {image_header(3, 1, 16, 1, RstColorType::s_gray()), true, &k, {-3, "RstConvolutionFilter::create()"}},
      {gray(3, 1), true, &none, {-2, "RstConvolutionFilter::create()"}},
      {gray(3, 1), false, &none, {-2, "RstConvolutionFilterN::create()"}},
      {image_header(3, 1, 8, 3, RstColorType::s_rgb()), false, &k, {-3, "RstConvolutionFilterN::create()"}},
      {image_header(3, 1, 8, 1, RstColorType::s_gray(), RstDataForm::packbits),
       false,
       &k,
       {-3, "RstConvolutionFilterN::create()"}},
      {mapped, false, &k, {-3, "RstConvolutionFilterN::create()"}},
  };
  for (const auto& c : cases) {
    status.clear();
    // The source has a single line, so the read of 3 bytes after the refusal shows that create()
    // neither ended it nor used up its line.
    auto* src = new LineSource(c.header, {{1, 2, 3}});
    RstRead* made =
        c.front ? RstConvolutionFilter::create(src, *c.k, false) : RstConvolutionFilterN<1>::create(src, *c.k, false);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(status.errors(), std::vector<RstReport>{c.report});
    // The source is still the caller's.
    EXPECT_EQ(src->read(std::vector<uint8_t>(16).data()), 3);
    src->end();
  }
  status.clear();
  EXPECT_EQ(RstConvolutionFilter::create(nullptr, k, false), nullptr);
  EXPECT_EQ(RstConvolutionFilterN<3>::create(nullptr, k, false), nullptr);
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-2, "RstConvolutionFilter::create()"}, {-2, "RstConvolutionFilterN::create()"}}));
}

TEST_F(Convolution, KernelsWhoseSumsCouldLeave32BitsAreRefused) {
  // Nine weights of 1,000,000 on white pixels sum to 255 x 9,000,000 = 2,295,000,000, more than
  // the 2,147,483,647 an int32_t holds. Both create() functions must check this themselves.
  RstKernel big = kernel(3, 3, 1, 1, std::vector<int32_t>(9, 1000000));
  for (bool front : {true, false}) {
    auto* src = new LineSource(gray(3, 1), {{255, 255, 255}});
    EXPECT_EQ(front ? RstConvolutionFilter::create(src, big, false) : RstConvolutionFilterN<1>::create(src, big, false),
              nullptr);
    src->end();
  }
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-2, "RstConvolutionFilter::create()"}, {-2, "RstConvolutionFilterN::create()"}}));
  status.clear();
  // Sum of magnitudes 8,421,496: 255 x that + 2048 is 2^31 - 120, the
  // largest that fits; the extreme sums come out exact (UBSan watches).
  RstKernel edge = kernel(3, 1, 1, 0, {-4210748, 0, 4210748});
  for (bool absolute : {false, true}) {
    // At the rising step the sum is 255 x 4210748, far past 255 x 4096, so it clamps to 255. The
    // outer pixels see equal neighbours and give 0. Turned round, the step is as large but
    // negative, so it shows only with magnitude.
    std::vector<Bytes> out = convolve(gray(4, 1), {{0, 0, 255, 255}}, edge, absolute);
    EXPECT_EQ(out, (std::vector<Bytes>{{0, 255, 255, 0}}));
    out = convolve(gray(4, 1), {{255, 255, 0, 0}}, edge, absolute);
    EXPECT_EQ(out,
              (std::vector<Bytes>{{0, absolute ? uint8_t(255) : uint8_t(0), absolute ? uint8_t(255) : uint8_t(0), 0}}));
  }
  EXPECT_TRUE(status.errors().empty());
  // One more in a single weight makes the magnitudes 8,421,497, and 255 x that + 2048 is
  // 2,147,483,783, which is 136 past the largest int32_t.
  RstKernel over = kernel(3, 1, 1, 0, {-4210748, 0, 4210749});
  auto* src = new LineSource(gray(4, 1), {{0, 0, 255, 255}});
  EXPECT_EQ(RstConvolutionFilter::create(src, over, false), nullptr);
  src->end();
  EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-2, "RstConvolutionFilter::create()"}}));
}

TEST_F(Convolution, MemoryFailuresLeaveTheSourceToTheCaller) {
  PnmImage img = random_pnm(13, 5, 3, 7);
  // The anchor is in the bottom right corner, so the window reaches only left and up. The kernel
  // is complete before any allocation fails, so a report from RstKernel::set() comes from the copy
  // that create() makes for its node.
  RstKernel k = kernel(3, 2, 2, 1, {100, -2000, 3000, 4000, 500, -600});
  std::vector<Bytes> expected = reference(img, k, false);
  check_allocation_failures(
      [&] {
        // Each source line is 13 pixels x 3 samples = 39 bytes cut from the image.
        return new LineSource(image_header(13, 5, 8, 3, RstColorType::s_rgb()), [&] {
          std::vector<Bytes> l;
          for (int32_t y = 0; y < 5; ++y)
            l.emplace_back(img.pixels.begin() + y * 39, img.pixels.begin() + (y + 1) * 39);
          return l;
        }());
      },
      [&](RstRead* src) { return RstConvolutionFilter::create(src, k, false); }, expected,
      {"RstKernel::set()", "RstFilter::RstFilter()", "RstRingBuffer::RstRingBuffer()", "rst_create_end()"});
}

TEST_F(Convolution, FailedRingBufferObjectGivesNoNode) {
  RstKernel k = kernel(3, 1, 1, 0, {1024, 2048, 1024});
  // Find the allocation of the ring buffer object: the observer returns, so
  // the create must see the failure itself.
  bool seen = false;
  // Fails the first allocation, then the second and so on, until the first report is the one from
  // the RstFilter constructor. The bound ends the search if that report never comes, and seen then
  // fails the test.
  for (int64_t n = 1; n < 10 && !seen; ++n) {
    // Cleared in every round, or front() would still show the report of an earlier allocation.
    status.clear();
    auto* src = new LineSource(gray(3, 2), {{1, 2, 3}, {4, 5, 6}});
    RstRead* made = nullptr;
    pk::test::fail_allocation(n, [&] { made = RstConvolutionFilter::create(src, k, false); });
    if (!status.errors().empty() && status.errors().front() == RstReport{-1, "RstFilter::RstFilter()"}) {
      seen = true;
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(src->read(std::vector<uint8_t>(8).data()), 3);
    }
    // A node that was made owns the source, so only the node is ended. Without a node the source
    // is still the caller's and must be ended here.
    if (made) made->end();
    else src->end();
  }
  EXPECT_TRUE(seen);
}

TEST_F(Convolution, RandomImagesMatchTheReference) {
  // Among the shapes are a 5 x 5 kernel over a 2 x 1 image, where most of the window is border, a
  // kernel of even height over a single column, and a line of 2000 pixels.
  const struct {
    int32_t w, h;
    uint32_t kw, kh;
  } shapes[] = {{17, 9, 3, 1}, {5, 4, 3, 3}, {23, 6, 5, 3}, {2, 1, 5, 5}, {1, 7, 1, 4}, {2000, 2, 3, 1}};
  std::mt19937 rng(58);
  for (const auto& s : shapes)
    for (int32_t n : {1, 3, 4})
      for (bool absolute : {false, true}) {
        PnmImage img = random_pnm(s.w, s.h, n, rng());
        std::vector<int32_t> w(size_t(s.kw) * s.kh);
        // Weights run from -6000 to 6000. Even 25 of them add up to no more than 150,000 in
        // magnitude, well under the 8,421,496 at which create() starts to refuse.
        for (int32_t& v : w) v = int32_t(rng() % 12001) - 6000;
        // The remainders keep each anchor below its dimension, as set() demands. The anchor is
        // random, so the trace prints it.
        RstKernel k = kernel(s.kw, s.kh, rng() % s.kw, rng() % s.kh, w);
        SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << " kernel " << s.kw << "x" << s.kh << " anchor "
                                          << k.anchor_x << "," << k.anchor_y << " n " << n << " abs " << absolute);
        RstHeader h = image_header(s.w, s.h, 8, n, nullptr);
        std::vector<Bytes> lines;
        for (int32_t y = 0; y < s.h; ++y)
          lines.emplace_back(img.pixels.begin() + y * s.w * n, img.pixels.begin() + (y + 1) * s.w * n);
        EXPECT_EQ(convolve(h, lines, k, absolute), reference(img, k, absolute));
      }
}

// libvips' integer convolution of each image over it embedded with copied
// edges, cut back to the image's size here; its vector path rounds
// otherwise, so it is switched off. The two steps of each image run as a job
// of its own, the jobs side by side, once for the test runs
// (pk::test::MadeOnce: again when an image, a kernel or a command changes);
// an image whose job failed gives no pixels.
std::vector<PnmImage> vips_convolve(const std::vector<std::pair<PnmImage, RstKernel>>& cases) {
  std::ostringstream script, recipe;
  std::vector<std::string> results, mats;
  for (size_t i = 0; i < cases.size(); ++i) {
    const PnmImage& img = cases[i].first;
    const RstKernel& k = cases[i].second;
    const std::string id = "conv" + std::to_string(i);
    // The names are relative because the script runs inside the directory that MadeOnce supplies.
    const std::string in = id + "_in.pnm", e = id + "_e.v", mat = id + "_k.mat",
                      res = id + (img.samples == 3 ? "_out.ppm" : "_out.pgm");
    results.push_back(res);
    std::ostringstream m;
    // The first line of a vips matrix file is width, height, scale and offset. Scale 4096 matches
    // the filter's 12-bit shift.
    m << k.width << " " << k.height << " 4096 0\n";
    for (int32_t r = 0; r < k.height; ++r) {
      for (int32_t j = 0; j < k.width; ++j) m << k.weights()[r * k.width + j] << " ";
      m << "\n";
    }
    mats.push_back(m.str());
    // The pixels and weights themselves go into the recipe along with the script. The script names
    // only files and sizes, so changed pixels or weights alone would not show in it.
    recipe << img.width << " " << img.height << " " << img.samples << "\n"
           << std::string(img.pixels.begin(), img.pixels.end()) << mats.back();
    // The image is placed at (anchor_x, anchor_y) on a canvas larger by kernel - 1, with the edges
    // copied outwards. A 41 x 23 image under a 5 x 3 kernel becomes 45 x 25, enough for every
    // window to lie inside.
    script << "(vips embed " << in << " " << e << " " << k.anchor_x << " " << k.anchor_y << " "
           << img.width + k.width - 1 << " " << img.height + k.height - 1 << " --extend copy"
           << " && vips convi " << e << " " << res << " " << mat << " && rm " << e << ") &\n";
  }
  // A plain wait returns 0 whatever the jobs returned, so success is judged later by reading each
  // result file.
  script << "wait\n";
  std::string error;
  const std::string made = pk::test::MadeOnce(
      PK_MADE_ONCE_DIR, "convolution_vips", recipe.str() + script.str(),
      [&](const std::string& dir, std::string* why) {
        for (size_t i = 0; i < cases.size(); ++i) {
          const std::string id = dir + "/conv" + std::to_string(i);
          std::ofstream(id + "_k.mat") << mats[i];
          if (!write_pnm(id + "_in.pnm", cases[i].first)) {
            *why = "cannot write " + id + "_in.pnm";
            return false;
          }
        }
        // The temporary stream closes at the end of the statement, so the script is completely
        // written before sh opens it.
        std::ofstream(dir + "/conv_jobs.sh") << script.str();
        if (pk::test::System(("cd '" + dir + "' && VIPS_NOVECTOR=1 sh conv_jobs.sh").c_str()) != 0) {
          *why = "vips did not run";
          return false;
        }
        // A job that failed is not kept: the next run tries it again.
        for (const std::string& res : results)
          if (read_pnm(dir + "/" + res).pixels.empty()) {
            *why = "vips made no " + res;
            return false;
          }
        return true;
      },
      &error);
  // The failure is recorded without leaving the function. The images returned stay empty, and the
  // caller must check for that.
  if (made.empty()) ADD_FAILURE() << error;
  std::vector<PnmImage> out(cases.size());
  for (size_t i = 0; i < cases.size() && !made.empty(); ++i) {
    // The embedded image's convolution, (kernel - 1) larger each way: the
    // image's own pixels start at half the kernel.
    const PnmImage whole = read_pnm(made + "/" + results[i]);
    const PnmImage& img = cases[i].first;
    const RstKernel& k = cases[i].second;
    const size_t n = size_t(img.samples), stride = size_t(whole.width) * n;
    // A result of unexpected size is left empty, since the row offsets below hold only for this
    // exact size and could otherwise run past the pixels.
    if (whole.width != img.width + k.width - 1 || whole.height != img.height + k.height - 1 ||
        whole.samples != img.samples || whole.pixels.size() != stride * size_t(whole.height))
      continue;
    out[i] = PnmImage{img.width, img.height, img.samples, {}};
    for (int32_t y = 0; y < img.height; ++y) {
      // vips centres the kernel at half its size, whatever the anchor. With width 5 and anchor 4,
      // image column 0 lies at canvas column 4, its window covers columns 0 to 4, and vips puts
      // that result at column 2 = 5 / 2.
      auto row = whole.pixels.begin() + long(size_t(y + k.height / 2) * stride + size_t(k.width / 2) * n);
      out[i].pixels.insert(out[i].pixels.end(), row, row + long(size_t(img.width) * n));
    }
  }
  return out;
}

TEST_F(Convolution, MatchesLibvipsIntegerConvolution) {
  PK_NEED_PEER_TOOLS("vips");
  // The anchors include corners and an even-sized kernel, not just centres, so the placement on
  // the canvas is tested as well as the sums.
  const struct {
    uint32_t kw, kh, ax, ay;
  } kernels[] = {{3, 1, 1, 0}, {3, 1, 0, 0}, {3, 3, 1, 1}, {3, 3, 2, 0}, {5, 3, 4, 0}, {5, 5, 2, 2}, {4, 2, 3, 1}};
  // The seed must stay fixed: pixels and weights are part of the recipe, so a changing seed would
  // make vips run again every time.
  std::mt19937 rng(4096);
  // All cases are collected first so that one call runs every vips job. names[i] and theirs[i]
  // belong to cases[i].
  std::vector<std::pair<PnmImage, RstKernel>> cases;
  std::vector<std::string> names;
  for (const auto& s : kernels)
    for (int32_t n : {1, 3}) {
      std::vector<int32_t> w(size_t(s.kw) * s.kh);
      for (int32_t& v : w) v = int32_t(rng() % 4001) - 1200;
      RstKernel k = kernel(s.kw, s.kh, s.ax, s.ay, w);
      cases.emplace_back(random_pnm(41, 23, n, rng()), k);
      names.push_back((::testing::Message()
                       << "kernel " << s.kw << "x" << s.kh << " anchor " << s.ax << "," << s.ay << " samples " << n)
                          .GetString());
    }
  const std::vector<PnmImage> theirs = vips_convolve(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // An empty image means that vips gave no usable result, which must not pass as a comparison.
    ASSERT_FALSE(theirs[i].pixels.empty());
    // Compared without magnitude, because vips convi gives the signed sum, clamped to the 8-bit
    // range.
    Held<> node(RstConvolutionFilter::create(pnm_source(cases[i].first), cases[i].second, false));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(pull_all(node.get()) == theirs[i].pixels);
  }
}

}  // namespace
