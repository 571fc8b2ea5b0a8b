// The icon image fuzz entry, and the fixed-budget run of it in the test
// programs: random bytes and mutations of well-formed icon images.
#include "choice_icon_fuzz_target.h"

#include <random>
#include <vector>

#include "platform/gdi/screen_bitmaps.h"
#include "platform/win/base/win_seams.h"
#include "platform/win/windows.h"
#include "settings/choices/setting_choice_list.h"
#include "settings/choices/icon_dib.h"
#include "support/fuzz_mutate.h"

namespace {

// Traps rather than using a gtest check, because the libFuzzer program runs this code without
// gtest; in the test program a failure therefore ends the whole run.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

void choice_icon_fuzz_one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  static const int kDepths[4] = {8, 16, 24, 32};
  // The first byte modulo 4 picks the depth: 1 gives 16 bits, while 4, 8 and 24 give 8. The depth
  // stays set after the call.
  pk::seams::SetDisplayDepth(kDepths[data[0] % 4]);
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T icons = pk::seams::LiveIcons();
  const SIZE_T palettes = pk::seams::LivePalettes();
  HICON icon = nullptr;
  HPALETTE palette = nullptr;
  std::vector<uint8_t> dib(data + 1, data + size);  // exactly the bytes, so ASan sees any read past them
  const int made = CreateIconFromDib(nullptr, dib.data(), static_cast<DWORD>(dib.size()), &icon, &palette);
  // Success requires only an icon, since a 24-bit image has no colour table to make a palette
  // from; failure requires both outputs to be null.
  Check(made ? icon != nullptr : icon == nullptr && palette == nullptr);
  if (icon) Check(DestroyIcon(icon));
  if (palette) Check(DeleteObject(palette));
  Check(pk::seams::GlobalLiveBlocks() == blocks && pk::seams::LiveIcons() == icons &&
        pk::seams::LivePalettes() == palettes);
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  choice_icon_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>

namespace {

TEST(ChoiceIconFuzz, FixedBudgetRunsClean) {
  std::vector<std::vector<uint8_t> > seeds;
  for (int bits : {1, 4, 8, 24}) {
    std::vector<uint8_t> seed{static_cast<uint8_t>(bits)};
    // A width of 5 at 24 bits fills 15 bytes of a 16-byte row, so this seed also covers row
    // padding.
    std::vector<uint8_t> dib = pk::test::PatternIconDib(bits == 24 ? 5 : 16, 16, bits);
    seed.insert(seed.end(), dib.begin(), dib.end());
    seeds.push_back(seed);
  }
  for (const auto& seed : seeds) choice_icon_fuzz_one(seed.data(), seed.size());
  std::mt19937 rng(9090);
  for (int iter = 0; iter < 400; ++iter) {
    std::vector<uint8_t> input = seeds[static_cast<size_t>(iter) % seeds.size()];
    // Every seventh input is pure noise of 1 to 120 bytes, never empty, because the entry returns
    // at once on size 0.
    if (iter % 7 == 0) {
      input.resize(1 + rng() % 120);
      for (auto& v : input) v = static_cast<uint8_t>(rng());
    } else {
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        // Mostly the header's fields, where the sizes live.
        size_t at = rng() % 2 ? 1 + rng() % 40 : rng() % input.size();
        // Offset 0 is the depth byte, so offsets 1 to 40 span the 40-byte header.
        if (at >= input.size()) at = input.size() - 1;
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    choice_icon_fuzz_one(input.data(), input.size());
  }
  // The last input leaves its own depth behind.
  pk::seams::SetDisplayDepth(32);
}

}  // namespace
#endif
