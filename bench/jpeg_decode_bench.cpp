// JPEG decoding: RstReadJPEG23 pulled to its end beside libjpeg's
// jpeg_read_scanlines on the same A4 600-dpi pages (4:2:0, 4:4:4, gray and
// progressive 4:2:0), both giving the file's colour space without fancy
// upsampling; libjpeg with its accurate and its fast integer transform. The
// RGB cases add the colour step every real use pays: our decoder followed by
// the conversion to sRGB, libjpeg giving JCS_RGB.
// libjpeg is loaded at run time. Run once as it is and once with
// JSIMD_FORCENONE=1 in the environment to compare against libjpeg without
// its SIMD code (the variable is read once per process).
#include <dlfcn.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>

#include <map>
#include <string>
#include <vector>

#include "bench_libjpeg.h"
#include "bench_pair.h"
#include "raster/codecs/jpeg/rst_read_jpeg23.h"
#include "raster/color/rst_transform_color_to.h"
#include "raster/core/storage/byte_array_storage.h"

namespace {

constexpr int kWidth = 4960, kHeight = 7016;

enum Kind { k420, k444, kGray, kProgressive };

// An A4 600-dpi page of soft gradients and text-like detail, coded once.
const std::vector<uint8_t>& page(Kind kind) {
  static std::map<Kind, std::vector<uint8_t>> cache;
  auto found = cache.find(kind);
  if (found != cache.end()) return found->second;
  const BenchJpeg& j = bench_jpeg();
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = j.std_error(&err);
  j.create_compress(&c, JPEG_LIB_VERSION, sizeof c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  j.mem_dest(&c, &out, &size);
  int comps = kind == kGray ? 1 : 3;
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = comps;
  c.in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  j.set_defaults(&c);
  j.set_quality(&c, 75, TRUE);
  if (kind == k444) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  if (kind == kProgressive) j.simple_progression(&c);
  j.start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(kWidth) * comps);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      for (int k = 0; k < comps; ++k) {
        bool ink = ((x / 3 + y / 5) % 41 < 2) && (y / 60) % 3 == 0;
        row[size_t(x) * comps + k] = ink ? 20 : uint8_t((x * (k + 1) / 23 + y / 31) & 0xFF);
      }
    JSAMPROW r = row.data();
    j.write_scanlines(&c, &r, 1);
  }
  j.finish_compress(&c);
  j.destroy_compress(&c);
  std::vector<uint8_t>& bytes = cache[kind];
  bytes.assign(out, out + size);
  std::free(out);
  return bytes;
}

void ours(const std::vector<uint8_t>& file, bool rgb) {
  ByteArrayInputStorage storage(file.data(), int32_t(file.size()));
  RstRead* node = RstReadJPEG23::create(&storage, nullptr, nullptr);
  if (rgb && node) node = RstTransformColorTo::create(node, RstColorType::s_rgb());
  pull_all(node);
}

void libjpeg(const std::vector<uint8_t>& file, J_DCT_METHOD method, bool rgb) {
  const BenchJpeg& j = bench_jpeg();
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = j.std_error(&err);
  j.create_decompress(&d, JPEG_LIB_VERSION, sizeof d);
  j.mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  j.read_header(&d, TRUE);
  d.out_color_space = rgb ? JCS_RGB : d.jpeg_color_space;
  d.do_fancy_upsampling = FALSE;
  d.dct_method = method;
  j.start_decompress(&d);
  std::vector<uint8_t> line(size_t(d.output_width) * d.output_components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = line.data();
    j.read_scanlines(&d, &r, 1);
    benchmark::DoNotOptimize(line.data());
  }
  j.finish_decompress(&d);
  j.destroy_decompress(&d);
}

void BM_JpegDecode(benchmark::State& state) {
  if (!bench_jpeg().ok) {
    state.SkipWithError("libjpeg.so.62 not loaded");
    return;
  }
  const std::vector<uint8_t>& file = page(Kind(state.range(0)));
  J_DCT_METHOD method = state.range(1) ? JDCT_IFAST : JDCT_ISLOW;
  bool rgb = state.range(2) != 0;
  run_pair(
      state, [&] { ours(file, rgb); }, [&] { libjpeg(file, method, rgb); });
}

}  // namespace

// Arguments: page kind (4:2:0, 4:4:4, gray, progressive), libjpeg transform
// (0 accurate, 1 fast), output (0 the file's colour space, 1 RGB; gray pages
// stay gray).
BENCHMARK(BM_JpegDecode)
    ->ArgsProduct({{k420, k444, kGray, kProgressive}, {0, 1}, {0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_JpegDecode)
    ->ArgsProduct({{k420, k444, kProgressive}, {0, 1}, {1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
