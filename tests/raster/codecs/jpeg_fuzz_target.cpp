// The JPEG reader fuzz entry, and the fixed-budget run of it in the test
// program: random bytes and mutations of valid baseline, sub-sampled,
// progressive and restart-coded streams, and four-component (CMYK, YCCK)
// ones read as CMYK.
#include "jpeg_fuzz_target.h"

#include <random>
#include <vector>

#include "../core/rst_fuzz_observer.h"
#include "jpeg_stream_builder.h"
#include "raster/codecs/jpeg/rst_read_jpeg23.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_node_handle.h"
#include "support/fuzz_mutate.h"

namespace {

// An option holding the standard luminance tables, made once.
const RstJPEGOption* tables_option() {
  // The storage and header die when the lambda returns, while the option is kept for the whole
  // process and shared by later runs.
  static const RstJPEGOption* option = [] {
    JpegBytes j;
    j.soi().tables().eoi();
    ByteArrayInputStorage storage(j.b);
    RstReadJPEGHeader header(&storage, true);
    return header.create_option(nullptr);
  }();
  return option;
}

struct Reported : RstObserver, RstMessager {
  explicit Reported(bool throws) : inner(throws) {
    RstStatusContext* c = RstStatusContext::instance();
    c->set_observer(this);
    c->set_messager(this);
  }
  void notify(void* s, const int32_t* code, const char* w) override {
    // Count before forwarding: the inner observer is built with the throws flag and may leave by
    // exception, which would skip a later increment.
    ++count;
    inner.notify(s, code, w);
  }
  void message(void*, const int32_t*, const char*) override { ++count; }
  RstFuzzObserver inner;
  int count = 0;
};

}  // namespace

int jpeg_fuzz_one(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte is control, not stream data. Bit 0 picks throwing mode and the next two bits
  // pick the option: 6 is binary 110, so no throwing and option 3, cmyk.
  bool throws = data[0] & 1;
  Reported reported(throws);
  RstJPEGOption rgb(nullptr, RstColorType::s_rgb());
  RstJPEGOption cmyk(nullptr, RstColorType::s_cmyk());
  cmyk.four_components = true;
  const RstJPEGOption* options[] = {nullptr, tables_option(), &rgb, &cmyk};
  const RstJPEGOption* option = options[(data[0] >> 1) & 3];
  MemoryOutputStorage out(512);
  out.write(data + 1, int32_t(size - 1));
  InputStorage* in = out.to_input_storage();
  if (!in) return 0;
  int lines = 0;
  try {
    RstNodeHandle<RstRead> node(RstReadJPEG23::create(in, nullptr, option));
    if (!node) {
      // A refused stream is fine, but a refusal that reported nothing is not.
      if (reported.count == 0) __builtin_trap();
    } else {
      RstHeader h(node.get());
      int32_t line_size = node->line_size();
      if (h.height < 1 || line_size < 1) __builtin_trap();
      std::vector<uint8_t> line(static_cast<size_t>(line_size));
      // At most 8 MiB of lines, as the format entries read: a frame header
      // can claim gigabytes of lines that a cut stream fills with grey.
      constexpr int64_t kMostBytes = int64_t{1} << 23;
      int64_t bytes = 0;
      // The limit is tested before each read, so the last line may pass it: with 3 MiB lines,
      // three are read, 9 MiB in total.
      for (int32_t y = 0; y < h.height && bytes < kMostBytes; ++y, bytes += line_size) {
        // Damaged data must still give a full line or throw; a short count traps.
        if (node->read(line.data()) != line_size) __builtin_trap();
        ++lines;
      }
      // The end of the picture is tested only if every line was read, since after an early stop at
      // the byte limit another line would be legitimate.
      if (lines == h.height && node->read(line.data()) != 0) __builtin_trap();
    }
  } catch (const RstStatus&) {
    // An RstStatus may escape only when the input asked for throwing mode.
    if (!throws) __builtin_trap();
  }
  // The node lives inside the try block, so it is gone before its input is deleted, after an
  // exception too.
  delete in;
  return lines;
}

#ifdef PK_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jpeg_fuzz_one(data, size);
  return 0;
}
#else
#include <gtest/gtest.h>
#include <jpeglib.h>

namespace {

// A stream of a varied picture through libjpeg with the given settings.
Bytes seed_stream(int width, int height, int components, int h0, int v0, bool progressive, int restart) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  // Given a null buffer, libjpeg allocates one itself. The pointer and size are final only after
  // jpeg_finish_compress, and the caller releases the buffer with free.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Four components alternate between plain CMYK and YCCK by progression.
  if (components == 4 && progressive) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  // The factors have to be set after jpeg_set_defaults and jpeg_set_colorspace, as both overwrite
  // them.
  cinfo.comp_info[0].h_samp_factor = h0;
  cinfo.comp_info[0].v_samp_factor = v0;
  cinfo.restart_interval = static_cast<unsigned>(restart);
  // The scan script is built from the component count and colour space, so those must be settled
  // first.
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(width) * components);
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t((i * 29 + size_t(y) * 13 + (i * y) % 7) & 0xFF);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes bytes(out, out + size);
  free(out);
  return bytes;
}

TEST(JpegFuzz, FixedBudgetRunsClean) {
  // A fixed seed gives the same inputs on every run, so a trap can be reproduced.
  std::mt19937 rng(34);
  std::vector<Bytes> seeds;
  const struct {
    int w, h, comps, h0, v0;
    bool progressive;
    int restart;
  } kinds[] = {{16, 16, 1, 1, 1, false, 0}, {24, 17, 3, 2, 2, false, 0}, {20, 12, 3, 2, 1, false, 2},
               {17, 9, 3, 1, 1, true, 0},   {32, 16, 3, 2, 2, true, 1},  {9, 30, 1, 1, 1, true, 0},
               {16, 8, 4, 1, 1, false, 0},  {12, 10, 4, 1, 1, true, 0}};
  for (const auto& k : kinds) {
    // Option 3 (CMYK) for the four-component streams.
    Bytes seed{uint8_t(k.comps == 4 ? 6 : 0)};
    Bytes stream = seed_stream(k.w, k.h, k.comps, k.h0, k.v0, k.progressive, k.restart);
    seed.insert(seed.end(), stream.begin(), stream.end());
    // Each unmutated seed must decode to its full height. Otherwise the mutations below would
    // start from streams that are already refused or cut short.
    EXPECT_EQ(jpeg_fuzz_one(seed.data(), seed.size()), k.h);
    seeds.push_back(seed);
  }
  for (int iter = 0; iter < 15000; ++iter) {
    Bytes input;
    // One input in ten, 1,500 in all, is pure noise of 1 to 300 bytes. The other 13,500 are edited
    // seeds, which get further past the header checks.
    if (iter % 10 == 0) {
      input.resize(1 + rng() % 300);
      for (auto& b : input) b = uint8_t(rng());
    } else {
      input = seeds[size_t(iter) % seeds.size()];
      // A new control byte pairs the seed with any option and either throwing mode, for example a
      // gray stream with the cmyk option.
      input[0] = uint8_t(rng());
      int edits = 1 + int(rng() % 6);
      for (int e = 0; e < edits; ++e) {
        // Positions run from 1 to size - 1, so edits start in the stream and not at the control
        // byte. The input needs at least two bytes, or the modulus would be zero.
        size_t at = 1 + rng() % (input.size() - 1);
        pk::fuzz::MutateByte(input, at, rng);
      }
    }
    // The line count is ignored, as a damaged stream may give any number; a failure shows as a
    // trap.
    jpeg_fuzz_one(input.data(), input.size());
  }
}

}  // namespace
#endif
