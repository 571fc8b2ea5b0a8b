// The PNG and GIF fuzz entry, and the fixed-budget run of it in the test
// program: random bytes and mutations of small valid files of every kind.
#include "png_gif_fuzz_target.h"

#include <memory>
#include <random>
#include <vector>

#include "fuzz_reading.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/rst_fuzz_observer.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/rst_read_gif.h"
#include "raster/formats/rst_read_png.h"
#include "raster/formats/rst_read_raster.h"

using fuzz_reading::read_twice;

// The first input byte only gives the observer its flag in the lowest bit; the rest is stored as
// the file to read. That one storage goes through the PNG reader, the GIF reader and format
// detection in turn, and the three results are added up. The count lets a caller tell whether
// anything was read at all. Under PK_LIBFUZZER the engine supplies the inputs; otherwise a gtest
// case builds them from seeds.
int png_gif_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  RstFuzzObserver observer(data[0] & 1);
  MemoryOutputStorage out(256);
  out.write(data + 1, int32_t(size - 1));
  std::unique_ptr<InputStorage> in(out.to_input_storage());
  if (!in) return 0;
  int lines = 0;
  lines += read_twice([&]() -> RstRead* {
    // All the reads share this storage, so the factory goes back to the start each time it is
    // called.
    in->rewind();
    return RstReadPNG::create(in.get(), nullptr);
  });
  lines += read_twice([&]() -> RstRead* {
    in->rewind();
    // The header is parsed first, and a null one means no reader; it is freed when the lambda
    // returns.
    std::unique_ptr<RstReadGIFHeader> header(RstReadGIF::private_header(in.get()));
    return header ? RstReadGIF::create(in.get(), header.get()) : nullptr;
  });
  return lines + fuzz_reading::read_detected(in.get());
}

#ifdef PK_LIBFUZZER
// The count is dropped because libFuzzer expects 0 from an ordinary run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  png_gif_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include "gif_support.h"
#include "png_support.h"
#include "support/fuzz_mutate.h"

namespace {

// Each pass adds three PNGs and one GIF, so both passes give eight seeds.
std::vector<std::vector<uint8_t> > seeds() {
  std::vector<std::vector<uint8_t> > out;
  png_color colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  uint8_t alpha[2] = {0, 128};
  for (bool interlaced : {false, true}) {
    out.push_back(png_bytes(7, 5, 8, PNG_COLOR_TYPE_RGB_ALPHA, interlaced, byte_rows(7, 5, 4)));
    // Nine pixels of 2 bits are 18 bits, so a packed row takes 3 bytes.
    out.push_back(
        png_bytes(9, 4, 2, PNG_COLOR_TYPE_PALETTE, interlaced, byte_rows(3, 4, 1), [&](png_structp p, png_infop i) {
          png_set_PLTE(p, i, colors, 4);
          // Two alpha values for four colours: PNG treats the remaining palette entries as opaque.
          png_set_tRNS(p, i, alpha, 2, nullptr);
        }));
    out.push_back(
        png_bytes(11, 3, 16, PNG_COLOR_TYPE_GRAY, interlaced, byte_rows(22, 3, 1), [](png_structp p, png_infop i) {
          png_set_gAMA(p, i, 1.0);
          png_set_pHYs(p, i, 3780, 3780, 1);
        }));
    GifSpec s;
    s.width = 10;
    s.height = 9;
    s.colors = gif_colors(interlaced ? 2 : 16);
    s.interlaced = interlaced;
    s.extensions = true;
    s.global = !interlaced;
    s.frames = {index_rows(10, 9, uint32_t(s.colors.size())), index_rows(10, 9, 2)};
    out.push_back(gif_bytes(s));
  }
  return out;
}

}  // namespace

TEST(PngGifFuzzTest, FixedBudgetOfRandomAndMutatedFiles) {
  // The constant seed makes every run draw the same sequence, so a failure can be repeated.
  std::mt19937 rng(20261211);
  std::vector<std::vector<uint8_t> > base = seeds();
  int lines = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> input;
    if (round % 10 == 0) {
      input.resize(1 + rng() % 200);
      for (uint8_t& b : input) b = uint8_t(rng());
    } else {
      const std::vector<uint8_t>& seed = base[rng() % base.size()];
      // A random byte goes in front of the seed because the entry takes byte 0 as its flag, not as
      // file data.
      input = {uint8_t(rng())};
      input.insert(input.end(), seed.begin(), seed.end());
      int mutations = 1 + int(rng() % 6);
      for (int m = 0; m < mutations; ++m) {
        // Positions start at 1, which leaves the flag byte out of the draw.
        size_t at = 1 + rng() % (input.size() - 1);
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    lines += png_gif_fuzz_one(input.data(), input.size());
  }
  // Fails if no input in the whole run gave a line.
  EXPECT_GT(lines, 0);
}
#endif
