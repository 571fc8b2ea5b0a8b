// The page bridge fuzz entry, and the fixed-budget run of it in the test
// program: random bytes and mutations of small pages cut short or damaged
// (JPEG, LZW and G4 TIFF, PNG, GIF).
#include "bridge_fuzz_target.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "preview/dravix_doc.h"
#include "preview/rst_interface.h"
#include "raster/core/base/rst_context.h"

namespace {

// One scratch file a process in the temporary folder, as the bridge reads
// pages from files.
const std::string& scratch() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("bridge_fuzz_" + std::to_string(::getpid()) + ".bin")).string();
  return path;
}

// Pages beyond 4 Mpixels are refused, not rendered: the entry looks for
// faults of the damaged-row road, not for slow decodes.
const RstContext& fuzz_context() {
  static const RstContext limits = [] {
    RstContext c;
    c.max_pixels = int64_t{4} << 20;
    return c;
  }();
  return limits;
}

}  // namespace

int bridge_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string& path = scratch();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    const size_t n = std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);
    if (n != size - 2) return 0;
  } else {
    return 0;
  }
  // Shown twice, each time on a fresh bridge: the same bitmap and the same
  // verdict, or a row came from memory no reader wrote (a damaged row shown
  // as whatever a decoder left there instead of paper).
  std::vector<uint8_t> first;
  bool first_incomplete = false;
  for (int pass = 0; pass < 2; ++pass) {
    CRstInterface bridge;
    bridge.SetReadingContext(fuzz_context());
    if (!bridge.OpenPage(path.c_str(), 1)) return 0;
    // The zoom: a fit into a box of 16 to 271 dots, or 5 to 68 % in pixels
    // or of the printed size; the turn: 0, 90, 180 or 270.
    const int mode = data[0] % 3;
    const int zoom = mode == 2 ? DravixFitPercent(bridge, 16 + data[1], 16 + data[1]) : 5 + data[1] % 64;
    const int angle = 90 * ((data[0] / 3) % 4);
    const bool ok = bridge.RenderPage(path.c_str(), zoom, mode, angle, 1);
    if (pass == 1 && ok != !first.empty()) __builtin_trap();
    if (!ok) return 0;
    const int w = bridge.GetDisplayWidth(), h = bridge.GetDisplayHeight(), stride = bridge.GetRowStride();
    const uint8_t* bits = bridge.GetBits();
    if (!bits || w <= 0 || h <= 0 || stride != ((w * 24 + 31) / 32) * 4) __builtin_trap();
    if (!bridge.IsIncomplete() && !bridge.GetIncompleteWhere().empty()) __builtin_trap();
    std::vector<uint8_t> shown(bits, bits + size_t(stride) * size_t(h));
    if (pass == 0) {
      first.swap(shown);
      first_incomplete = bridge.IsIncomplete();
    } else if (shown != first || bridge.IsIncomplete() != first_incomplete) {
      __builtin_trap();
    }
  }
  return 1;
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bridge_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "support/fuzz_mutate.h"

TEST(BridgeFuzzTest, FixedBudgetOfDamagedPages) {
  std::vector<std::vector<uint8_t> > seeds;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PK_TEST_DATA_DIR) + "/fuzz/bridge_fuzz")) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(seeds.size(), 5u);
  std::mt19937 rng(20261216);
  int shown = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> input = seeds[rng() % seeds.size()];
    input[0] = uint8_t(rng());
    input[1] = uint8_t(rng());
    // Every tenth input is the seed itself at another zoom and turn.
    if (round % 10 != 0) {
      const int mutations = 1 + int(rng() % 6);
      for (int m = 0; m < mutations && input.size() > 3; ++m)
        pk::fuzz::MutateByte(input, 2 + rng() % (input.size() - 2), rng, 2);
    }
    shown += bridge_fuzz_one(input.data(), input.size());
  }
  std::filesystem::remove(scratch());
  EXPECT_GT(shown, 100);
}
#endif
