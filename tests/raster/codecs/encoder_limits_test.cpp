// The encoders under the context in force: a page wider than its limit is
// refused at creation, naming the limit, before any block is asked for; the
// same page codes under the defaults; two threads under two contexts each
// get their own context's answer.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "jbig_stage_support.h"
#include "node_support.h"
#include "raster/codecs/rst_coding_option.h"
#include "raster/codecs/ccitt/rst_encode_ccitt.h"
#include "raster/codecs/rst_encode_rle.h"
#include "raster/codecs/rst_pack_bits.h"
#include "raster/codecs/jbig/rst_push_write_jbig.h"
#include "raster/codecs/jpeg/rst_write_jpeg.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_generate_constant_color_raster.h"
#include "raster/core/rst_owner.h"

namespace {

constexpr int32_t kWide = 4000;
constexpr int32_t kRows = 16;

RstHeader page(int32_t bits, int32_t samples, RstColorType* type) {
  RstHeader h;
  h.width = kWide;
  h.height = kRows;
  h.bits_per_sample = bits;
  h.samples_per_pixel = samples;
  h.color_type = type;
  h.data_form = RstDataForm::raw;
  return h;
}

RstRead* bilevel() {
  static const uint8_t kInk = 1;
  return RstGenerateConstantColorRaster::create(page(1, 1, RstColorType::s_gray_reverse()), &kInk);
}

// An encoder made: a pull node drained to its end, or a push writer fed
// every row; false when it could not be made or did not finish.
struct Encoder {
  const char* name;
  bool (*run)();
};

// A refused create leaves the source the caller's: it is ended here.
template <class Create>
bool drain(Create create) {
  RstRead* source = bilevel();
  RstRead* node = create(source);
  if (!node) {
    if (source) source->end();
    return false;
  }
  RstOwner<RstRead> held(node);
  std::vector<uint8_t> line(size_t(node->line_size() > 0 ? node->line_size() : 1));
  int lines = 0;
  while (node->read(line.data()) > 0) ++lines;
  return lines > 0;
}

template <class Writer>
bool push(Writer* w, int32_t row_bytes) {
  if (!w) return false;
  std::vector<uint8_t> row(size_t(row_bytes), 0x5A);
  bool ok = true;
  for (int32_t y = 0; y < kRows && ok; ++y) ok = w->write(row.data());
  w->end();
  return ok;
}

const Encoder kEncoders[] = {
    {"MH", [] { return drain([](RstRead* s) { return RstEncodeMH::create(s, nullptr); }); }},
    {"MR", [] { return drain([](RstRead* s) { return RstEncodeMR::create(s, nullptr); }); }},
    {"MMR", [] { return drain([](RstRead* s) { return RstEncodeMMR::create(s, nullptr); }); }},
    {"run lines", [] { return drain([](RstRead* s) { return RstEncodeRLE::create(s); }); }},
    {"PackBits", [] { return drain([](RstRead* s) { return RstPackBits::create(s); }); }},
    {"JBIG T.85",
     [] {
       MemoryOutputStorage out;
       return push(RstPushWriteT85::create(&out, page(1, 1, RstColorType::s_gray_reverse()), nullptr, false),
                   kWide / 8);
     }},
    {"JBIG T.43",
     [] {
       MemoryOutputStorage out;
       return push(RstPushWriteT43::create(&out, page(1, 3, RstColorType::default_rgb()), nullptr, false),
                   (kWide * 3 + 7) / 8);
     }},
    {"JPEG",
     [] {
       MemoryOutputStorage out;
       return push(RstPushWriteJPEG::create(&out, page(8, 1, RstColorType::s_gray()), nullptr, false), kWide);
     }},
};

bool limit_named(const ReportLog& log) {
  for (const Report& r : log.reports)
    if (r.code <= 0 && r.where.find("width 4000 is past the limit width=1000") != std::string::npos) return true;
  return false;
}

TEST(EncoderLimits, APageWiderThanTheContextAllowsIsRefusedByName) {
  for (const Encoder& e : kEncoders) {
    SCOPED_TRACE(e.name);
    RstAllocHooks hooks;
    RstContext narrow;
    narrow.max_width = 1000;
    narrow.alloc_hooks = &hooks;
    {
      ReportLog log;
      RstUseContext use(narrow);
      RstAllocFault::clear();
      EXPECT_FALSE(e.run());
      EXPECT_TRUE(limit_named(log));
      // Nothing sized from the width past the source's own line of 500 bytes.
      EXPECT_LE(hooks.largest_size.load(), size_t{500});
    }
    ReportLog log;
    EXPECT_TRUE(e.run());
    EXPECT_FALSE(limit_named(log));
  }
}

// Each thread's work counts against its own context and answers by it.
TEST(EncoderLimits, TwoThreadsUnderTwoContextsEachGetTheirOwnAnswer) {
  ReportLog log;
  for (const Encoder& e : kEncoders) {
    SCOPED_TRACE(e.name);
    RstAllocHooks narrow_hooks, wide_hooks;
    RstContext narrow, wide;
    narrow.max_width = 1000;
    narrow.alloc_hooks = &narrow_hooks;
    wide.alloc_hooks = &wide_hooks;
    bool narrow_ok = true, wide_ok = false;
    auto under = [&e](const RstContext& c, bool& ok) {
      RstUseContext use(c);
      RstAllocFault::clear();
      ok = e.run();
    };
    std::thread a(under, std::cref(narrow), std::ref(narrow_ok));
    std::thread b(under, std::cref(wide), std::ref(wide_ok));
    a.join();
    b.join();
    EXPECT_FALSE(narrow_ok);
    EXPECT_TRUE(wide_ok);
    EXPECT_LE(narrow_hooks.largest_size.load(), size_t{500});
    EXPECT_GT(wide_hooks.calls.load(), 0);
  }
}

}  // namespace
