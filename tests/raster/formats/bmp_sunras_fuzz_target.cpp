// The BMP and Sun raster fuzz entry, and in the test program its fixed-budget
// run over random bytes and mutated fixtures.
#include "bmp_sunras_fuzz_target.h"

#include <memory>
#include <random>
#include <vector>

#include "fuzz_reading.h"
#include "raster/color/rst_color_creators.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/rst_fuzz_observer.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/rst_read_bmp.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/rst_read_sunras.h"
#include "raster/geometry/rst_geometry_creators.h"

using fuzz_reading::read_twice;

// Feeds one byte string to the BMP, DIB and Sun raster readers and to format detection, and counts
// the lines they yield. The first byte holds option bits and the rest becomes the file, held in a
// memory storage that the readers share in turn. Built for libFuzzer, this is the whole target;
// otherwise two tests call it with seeded random data, altered fixtures and files with overwritten
// header fields. Those tests need the count to be above zero, so that they can't pass on refusals
// alone.
int bmp_sunras_fuzz_one(const uint8_t* data, size_t size) {
  // The option byte is required; a single byte is accepted and gives an empty file.
  if (size < 1) return 0;
  rst_register_color_creators();
  rst_register_geometry_creators();
  RstFuzzObserver observer(data[0] & 1);
  int32_t top_down = (data[0] >> 1) & 1;
  // Blocks of 256 bytes, so that even small inputs can cross a block border.
  MemoryOutputStorage out(256);
  out.write(data + 1, int32_t(size - 1));
  std::unique_ptr<InputStorage> in(out.to_input_storage());
  if (!in) return 0;
  int lines = 0;
  lines += read_twice([&]() -> RstRead* {
    // Earlier reading leaves the shared storage somewhere inside the file, so each reader is
    // created from the start.
    in->rewind();
    return RstReadBMP::create(in.get(), nullptr, top_down);
  });
  lines += read_twice([&]() -> RstRead* {
    in->rewind();
    return RstReadDIB::create(in.get(), nullptr, top_down);
  });
  lines += read_twice([&]() -> RstRead* {
    in->rewind();
    return RstReadSunras::create(in.get(), nullptr);
  });
  return lines + fuzz_reading::read_detected(in.get());
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bmp_sunras_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include "bmp_sunras_support.h"
#include "support/fuzz_mutate.h"

namespace {

// One spec is altered from file to file, so a field keeps its value until it is set again and the
// order of the blocks matters.
std::vector<std::vector<uint8_t> > fixtures() {
  std::vector<std::vector<uint8_t> > files;
  BmpSpec b;
  b.width = 5;
  b.height = 3;
  b.palette.assign(256, 0x405060);
  // Five one-byte pixels are padded to a row of eight bytes; three rows make 24.
  b.data.assign(24, 3);
  files.push_back(bmp_bytes(b));
  b.compression = 1;
  // RLE8: `5, 1` is a run of five, `0, 0` ends the row, and `0, 5` starts five literal pixels
  // followed by a pad byte.
  b.data = {5, 1, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1};
  files.push_back(bmp_bytes(b));
  b.compression = 2;
  b.bits = 4;
  b.palette.assign(16, 0x102030);
  // RLE4: five literal pixels fill three bytes and are padded to four. The last row stops after
  // three of its five pixels.
  b.data = {5, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 3, 0x77, 0, 1};
  files.push_back(bmp_bytes(b));
  b.compression = 0;
  b.bits = 16;
  b.palette.clear();
  // Ten bytes of 16-bit pixels are padded to twelve, times three rows.
  b.data.assign(36, 0xA5);
  files.push_back(bmp_bytes(b));
  b.bits = 1;
  b.header_size = 12;
  b.palette = {0, 0xFFFFFF};
  b.data.assign(12, 0x5A);
  files.push_back(bmp_bytes(b));
  SunSpec s;
  s.length = 8;
  s.data.assign(8, 9);
  s.map_type = 1;
  s.map_length = 6;
  s.map = {1, 2, 3, 4, 5, 6};
  files.push_back(sun_bytes(s));
  s.type = 2;
  s.map_type = s.map_length = 0;
  s.map.clear();
  // Escape, 5 and 1 stand for six ones, and escape with 0 for a literal 0x80, so seven coded bytes
  // decode to nine.
  s.data = {0x80, 5, 1, 2, 0x80, 0, 7};
  s.length = 7;
  files.push_back(sun_bytes(s));
  return files;
}

}  // namespace

TEST(BmpSunrasFuzzTest, FixedBudgetOfRandomAndMutatedFiles) {
  std::vector<std::vector<uint8_t> > base = fixtures();
  // A fixed seed gives the same inputs on every run.
  std::mt19937 rng(20261252);
  int lines = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> input;
    if (round % 10 == 0) {
      input.resize(1 + rng() % 200);
      for (uint8_t& b : input) b = uint8_t(rng());
    } else {
      const auto& seed = base[rng() % base.size()];
      // The option byte goes in front, so file offset n is at index n + 1 from here on.
      input = {uint8_t(rng())};
      input.insert(input.end(), seed.begin(), seed.end());
      int mutations = 1 + int(rng() % 6);
      for (int m = 0; m < mutations; ++m) {
        // Most changes fall into the headers.
        size_t at = 1 + rng() % (input.size() - 1);
        // Three times in four the position is drawn again from the first 60 bytes of the file.
        if (rng() % 4) at = 1 + rng() % std::min<size_t>(input.size() - 1, 60);
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    lines += bmp_sunras_fuzz_one(input.data(), input.size());
  }
  EXPECT_GT(lines, 0);
}

// Whole header fields set to edge values or random words, image sizes kept
// moderate so that every page is read to its end: a clear status, or rows
// with warnings, never a crash.
TEST(BmpSunrasFuzzTest, RandomHeaderFields) {
  std::vector<std::vector<uint8_t> > base = fixtures();
  const uint32_t edges[] = {0,  1,  2,   3,   4,   8,          12,         16,         24,        32,
                            40, 64, 108, 124, 255, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFB};
  std::mt19937 rng(20261253);
  int lines = 0;
  for (int round = 0; round < 1500; ++round) {
    const auto& seed = base[rng() % base.size()];
    // Sun files start with the byte 0x59, BMP files with 'B'.
    bool sun = seed[0] == 0x59;
    std::vector<uint8_t> input = {uint8_t(rng())};
    input.insert(input.end(), seed.begin(), seed.end());
    // Field offsets (in the file) of the Sun header, or of the BMP file and
    // info headers; BMP's 16-bit planes and bits are written as words too.
    std::vector<size_t> fields;
    if (sun) {
      // Starts at 4 to leave the magic number alone, without which the reader would refuse the
      // file at once.
      for (size_t at = 4; at < 32; at += 4) fields.push_back(at);
    } else {
      fields = {2, 10, 14, 18, 22, 26, 28, 30, 34, 38, 42, 46, 50};
    }
    int changes = 1 + int(rng() % 3);
    for (int c = 0; c < changes; ++c) {
      size_t at = 1 + fields[rng() % fields.size()];
      uint32_t v = rng() % 2 ? edges[rng() % (sizeof edges / sizeof edges[0])] : uint32_t(rng());
      // Widths and heights: moderate, either sign for BMP.
      bool size_field = sun ? (at == 5 || at == 9) : (at == 19 || at == 23);
      // Three times in four the size becomes 0 to 599 for Sun, or -300 to 299 for BMP; otherwise
      // the value drawn above stays.
      if (size_field && rng() % 4) v = uint32_t(int32_t(rng() % 600) - (sun ? 0 : 300));
      // A short file may end within the word, so the bound is tested for each byte. Sun fields are
      // stored high byte first, BMP fields low byte first.
      for (int i = 0; i < 4 && at + size_t(i) < input.size(); ++i)
        input[at + size_t(i)] = uint8_t(sun ? v >> (8 * (3 - i)) : v >> (8 * i));
    }
    lines += bmp_sunras_fuzz_one(input.data(), input.size());
  }
  EXPECT_GT(lines, 0);
}

#endif
