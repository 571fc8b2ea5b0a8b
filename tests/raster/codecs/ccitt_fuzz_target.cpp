// The CCITT fuzz entry, and the fixed-budget run of it in the test program:
// random bytes and mutations of valid pages of each form.
#include "ccitt_fuzz_target.h"

#include <cstring>
#include <random>
#include <vector>

#include "ccitt_support.h"
#include "raster/codecs/rst_read_code.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/rst_fuzz_observer.h"
#include "support/fuzz_mutate.h"

namespace {

// Decodes arbitrary bytes as a CCITT page and traps when the decoder breaks its output rules. Six
// leading bytes choose the form, size, options, chunk and bit order, and the rest is the code.
// ccitt_fuzz_one passes it through a code reader to one decoder, and line_ok checks each line
// before it is counted. libFuzzer calls that entry directly; otherwise a test drives it with valid
// pages, random bytes and mutated pages.
bool line_ok(const uint8_t* line, int bytes, int32_t width) {
  // Runs need a white pixel between them, so width 5 has at most three, (0,0), (2,2) and (4,4): 24
  // bytes plus 8 for the closing pair.
  int32_t bound = ((width + 1) / 2) * 8 + 8;
  if (bytes < 8 || bytes % 8 != 0 || bytes > bound) return false;
  const auto* p = reinterpret_cast<const int32_t*>(line);
  int32_t n = bytes / 8 - 1;
  if (p[2 * n] != -1 || p[2 * n + 1] != -1) return false;
  // Starting at -2 lets the first run begin at 0. After a run ending at 4, a start at 5 fails,
  // since touching runs should have been one, and 6 passes.
  int32_t prev = -2;
  for (int32_t i = 0; i < n; ++i) {
    int32_t f = p[2 * i], l = p[2 * i + 1];
    if (f < 0 || l < f || l > width - 1 || f <= prev + 1) return false;
    prev = l;
  }
  return true;
}

}  // namespace

int ccitt_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  // Errors reported while decoding (the code reader's or an allocation
  // failure) must not end the process.
  RstFuzzObserver quiet;
  int32_t form = 1 + data[0] % 3;
  // Bytes 0x00 and 0x4C give 76, so width 77. The added 1 keeps the width above zero.
  int32_t width = 1 + (data[1] << 8 | data[2]) % 5000;
  int32_t height = 1 + data[3] % 64;
  // Bit 0x01 is the end code, 0x02 eol, 0x04 byte alignment, 0x10 a null option, 0x20 reversed
  // bits and 0x40 the reset check.
  uint8_t flags = data[4];
  int32_t chunk = 1 + data[5] % 97;
  bool reverse = flags & 0x20;
  // At least one byte, so that the storage has an address.
  std::vector<uint8_t> code(size > 6 ? size - 6 : 1, 0);
  if (size > 6) std::memcpy(code.data(), data + 6, size - 6);
  ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
  RstRead* src = RstReadCode::create(&storage, chunk, make_header(width, height, form), reverse);
  if (!src) return 0;
  RstMHOption mh(flags & 1, 0, (flags >> 1) & 1, 0, (flags >> 2) & 1);
  RstMROption mr(flags & 1, 0, 0, (flags >> 2) & 1, 2);
  // The option family test expects eol 1 from a newly built RstMROption, so eol 0 is reached by
  // setting the field.
  mr.eol = (flags >> 1) & 1;
  RstMMROption mmr(flags & 1, 0);
  bool defaults = flags & 0x10;
  RstRead* node = nullptr;
  if (form == 1) node = RstDecodeMH::create(src, defaults ? nullptr : &mh);
  if (form == 2) node = RstDecodeMR::create(src, defaults ? nullptr : &mr);
  if (form == 3) node = RstDecodeMMR::create(src, defaults ? nullptr : &mmr);
  if (!node) {
    // The source is ended here only when no decoder took it; otherwise ending the node is enough.
    src->end();
    return 0;
  }
  // There is no slack here, so AddressSanitizer can catch a write past line_size.
  std::vector<uint8_t> line(static_cast<size_t>(node->line_size()));
  int lines = 0;
  // Two reads beyond the height reveal a decoder that delivers too many lines, while the loop
  // stays bounded.
  for (int i = 0; i < height + 2; ++i) {
    int n = node->read(line.data());
    if (n == 0) break;
    if (!line_ok(line.data(), n, width)) __builtin_trap();
    ++lines;
  }
  // Damaged or truncated code must still yield exactly height lines.
  if (lines != height) __builtin_trap();
  if (flags & 0x40) {
    node->reset();
    // The height is at least 1, so a rewound decoder must have a line to give.
    if (node->read(line.data()) == 0) __builtin_trap();
  }
  node->end();
  return lines;
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ccitt_fuzz_one(data, size);
  return 0;
}
#else
namespace {

// The fixed budget: random inputs and byte-level mutations of valid pages.
TEST(CCITTFuzz, FixedBudgetRunsClean) {
  // The fixed seed makes a failing input come back on the next run.
  std::mt19937 rng(2024);
  std::vector<std::vector<uint8_t> > seeds;
  for (int32_t form = 1; form <= 3; ++form) {
    // Widths 77, 114 and 151 all leave a partly used last byte.
    const int32_t width = 40 + 37 * form;
    std::vector<Runs> lines;
    for (int y = 0; y < 12; ++y) {
      std::vector<uint8_t> row(static_cast<size_t>((width + 7) / 8));
      for (auto& b : row) {
        // Two draws ANDed: about a quarter of the bits set.
        const uint32_t a = rng();
        b = static_cast<uint8_t>(a & rng());
      }
      lines.push_back(naive_runs(row.data(), width));
    }
    BitWriter w;
    if (form == 3) {
      w.bytes = encode_mmr(lines, width, true);
    } else {
      Runs ref;
      for (size_t y = 0; y < lines.size(); ++y) {
        put_eol(w);
        // Tag 1 marks a one-dimensional line. Alternating them matches the K of 2 in the fuzz
        // entry's MR option.
        if (form == 2) w.put_bit(y % 2 == 0);
        if (form == 1 || y % 2 == 0) put_mh_line(w, lines[y], width);
        else put_2d_line(w, ref, lines[y], width);
        // One-dimensional lines become the reference too, because the next line may be coded
        // against them.
        ref = lines[y];
      }
    }
    // This inverts the header parsing: 11 gives height 12, 0x03 sets the end code and eol, and 50
    // gives chunks of 51 bytes.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(form - 1),
                                 static_cast<uint8_t>((width - 1) >> 8),
                                 static_cast<uint8_t>(width - 1),
                                 11,
                                 0x03,
                                 50};
    seed.insert(seed.end(), w.bytes.begin(), w.bytes.end());
    EXPECT_EQ(ccitt_fuzz_one(seed.data(), seed.size()), 12) << "form " << form;
    seeds.push_back(seed);
  }
  for (int iter = 0; iter < 6000; ++iter) {
    std::vector<uint8_t> input;
    if (iter % 3 == 0) {
      input.resize(6 + rng() % 300);
      // Extra zero bytes make the long zero runs that an EOL starts with more likely.
      for (auto& b : input) b = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
    } else {
      input = seeds[static_cast<size_t>(iter) % seeds.size()];
      input[4] = static_cast<uint8_t>(rng());
      input[5] = static_cast<uint8_t>(rng());
      if (rng() % 4 == 0) input[1] = static_cast<uint8_t>(rng());
      int edits = 1 + static_cast<int>(rng() % 6);
      for (int e = 0; e < edits; ++e) {
        // Positions start at 6, so edits are aimed at the code and not the header.
        size_t at = 6 + rng() % (input.size() - 6);
        pk::fuzz::MutateByte(input, at, rng, 6);
      }
    }
    ccitt_fuzz_one(input.data(), input.size());
  }
}

}  // namespace
#endif
