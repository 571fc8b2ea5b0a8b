// JPEG encoding: RstWriteJPEG writing a raw YCbCr source into memory beside
// libjpeg's jpeg_write_scanlines on the same A4 600-dpi page (YCbCr in, same
// quality 75 and sampling), libjpeg with its accurate and its fast integer
// forward DCT. libjpeg is loaded at run time. Run once as it is and once
// with JSIMD_FORCENONE=1 in the environment to compare against libjpeg
// without its SIMD code (the variable is read once per process). The RGB
// cases add the colour step: an RGB page through our conversion to YCbCr
// before the writer, libjpeg given JCS_RGB.
#include <dlfcn.h>

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>

#include <jpeglib.h>

#include <vector>

#include "bench_libjpeg.h"
#include "bench_pair.h"
#include "raster/codecs/jpeg/rst_write_jpeg.h"
#include "raster/color/rst_transform_color_to.h"
#include "raster/core/storage/memory_storage.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_header.h"
#include "raster/core/write/rst_write.h"

namespace {

constexpr int kWidth = 4960, kHeight = 7016;

// Line y of the page: soft gradients and text-like detail, YCbCr triples
// (or the same numbers read as RGB).
void page_line(int y, uint8_t* line) {
  for (int x = 0; x < kWidth; ++x) {
    bool ink = ((x / 3 + y / 5) % 41 < 2) && (y / 60) % 3 == 0;
    line[3 * x] = ink ? 20 : uint8_t((x / 23 + y / 31) & 0xFF);
    line[3 * x + 1] = uint8_t(128 + ((x / 97) & 31) - 16);
    line[3 * x + 2] = uint8_t(128 - ((y / 113) & 31) + 16);
  }
}

// The page as a raw YCbCr or RGB source node.
class PageSource : public RstRead {
 public:
  explicit PageSource(bool rgb) : rgb_(rgb) {}
  void header(RstHeader& h) override {
    h = RstHeader();
    h.width = kWidth;
    h.height = kHeight;
    h.bits_per_sample = 8;
    h.samples_per_pixel = 3;
    h.color_type = rgb_ ? RstColorType::s_rgb() : RstColorType::s_ycbcr();
  }
  int read(uint8_t* line) override {
    if (next_ >= kHeight) return 0;
    page_line(next_++, line);
    return 3 * kWidth;
  }
  void reset() override { next_ = 0; }

 private:
  bool rgb_;
  int next_ = 0;
};

struct Sampling {
  uint32_t code;
  int h, v;  // luminance factors
};
const Sampling kSamplings[] = {{RstJPEGSampling::s444, 1, 1},
                               {RstJPEGSampling::s422, 2, 1},
                               {RstJPEGSampling::s420, 2, 2},
                               {RstJPEGSampling::s411, 4, 1}};

void ours(const Sampling& s, bool rgb) {
  MemoryOutputStorage out(1 << 20);
  RstWriteJPEGOption option(600, 600, 75, s.code);
  RstRead* source = new PageSource(rgb);
  if (rgb) source = RstTransformColorTo::create(source, RstColorType::s_ycbcr());
  if (!source) return;
  RstWrite* writer = RstWriteJPEG::create(source, &out, &option, false);
  if (!writer) return;
  while (writer->write() > 0) {
  }
  writer->end();
  benchmark::DoNotOptimize(out.size());
}

void libjpeg(const Sampling& s, J_DCT_METHOD method, bool rgb) {
  const BenchJpeg& j = bench_jpeg();
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = j.std_error(&err);
  j.create_compress(&c, JPEG_LIB_VERSION, sizeof c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  j.mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = rgb ? JCS_RGB : JCS_YCbCr;
  j.set_defaults(&c);
  j.set_quality(&c, 75, TRUE);
  c.comp_info[0].h_samp_factor = s.h;
  c.comp_info[0].v_samp_factor = s.v;
  c.dct_method = method;
  j.start_compress(&c, TRUE);
  std::vector<uint8_t> line(size_t(kWidth) * 3);
  for (int y = 0; y < kHeight; ++y) {
    page_line(y, line.data());
    JSAMPROW r = line.data();
    j.write_scanlines(&c, &r, 1);
  }
  j.finish_compress(&c);
  j.destroy_compress(&c);
  benchmark::DoNotOptimize(size);
  std::free(out);
}

void BM_JpegEncode(benchmark::State& state) {
  if (!bench_jpeg().ok) {
    state.SkipWithError("libjpeg.so.62 not loaded");
    return;
  }
  const Sampling& s = kSamplings[state.range(0)];
  J_DCT_METHOD method = state.range(1) ? JDCT_IFAST : JDCT_ISLOW;
  bool rgb = state.range(2) != 0;
  run_pair(
      state, [&] { ours(s, rgb); }, [&] { libjpeg(s, method, rgb); });
}

}  // namespace

// Arguments: sampling (4:4:4, 4:2:2, 4:2:0, 4:1:1), libjpeg transform (0
// accurate, 1 fast), input (0 YCbCr, 1 RGB).
BENCHMARK(BM_JpegEncode)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
