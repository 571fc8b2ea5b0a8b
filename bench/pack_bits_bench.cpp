// PackBits both ways: our RstPackBits and RstUnPackBits nodes beside
// libtiff's PackBits coding (TIFFWriteEncodedStrip and TIFFReadEncodedStrip
// on a TIFF in memory), on the same images in the same run: the eight ITU
// charts (1 bit) and a synthetic 8-bit page of runs and noise. Each of our
// benchmarks times both in turn and reports the best of each and their ratio
// ("x_libtiff", ours over libtiff's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_charts.h"
#include "bench_tiff_memory.h"
#include "raster/codecs/rst_pack_bits.h"
#include "raster/codecs/rst_read_code.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/read/rst_read_raw_from_byte_array.h"

namespace {

// One test page together with both coded forms of it. rows holds the raster with its rows back to
// back; packed and tiff are filled by the two pack functions and read by the two unpack functions,
// so an image must be packed before it is unpacked.
struct Image {
  int32_t width = 0, height = 0, bits = 1;
  std::vector<uint8_t> rows;
  // Rounds up to whole bytes: a 1-bit row of 1729 dots takes (1729 + 7) / 8 = 217 bytes, and the
  // 8-bit page's 2400 dots take 2400.
  int32_t row_bytes() const { return (width * bits + 7) / 8; }
  std::vector<uint8_t> packed;  // our code of all rows
  MemoryTiff tiff;              // libtiff's PackBits file
};

// Built on the first call and handed out by mutable reference, so the coded forms stored in an
// image stay there for later calls.
std::vector<Image>& images() {
  static std::vector<Image> list = [] {
    std::vector<Image> out;
    for (const BenchChart& chart : bench_charts()) {
      Image c;
      c.width = chart.width;
      c.height = chart.height;
      c.rows = chart.rows;
      out.push_back(std::move(c));
    }
    Image g;
    g.width = 2400;
    g.height = 1600;
    g.bits = 8;
    // The fixed seed gives the same page on every run, which keeps results comparable.
    std::mt19937 rng(7);
    g.rows.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    // The inner loop advances i. Runs are 1 to 40 bytes long, about a third of them noise, and the
    // last one is cut off where the page ends.
    for (size_t i = 0; i < g.rows.size();) {
      size_t run = 1 + rng() % 40;
      bool noise = rng() % 3 == 0;
      uint8_t v = static_cast<uint8_t>(rng());
      for (size_t k = 0; k < run && i < g.rows.size(); ++k, ++i) g.rows[i] = noise ? static_cast<uint8_t>(rng()) : v;
    }
    out.push_back(std::move(g));
    return out;
  }();
  return list;
}

RstHeader header_of(const Image& im, int32_t form) {
  RstHeader h;
  h.width = im.width;
  h.height = im.height;
  h.bits_per_sample = im.bits;
  h.samples_per_pixel = 1;
  h.data_form = form;
  return h;
}

// Pulls coded lines until read returns zero or less and gives the sum of their sizes. With keep
// false im.packed stays untouched, so a timed pass neither pays for the copy nor disturbs the
// input of our_unpack.
int64_t our_pack(Image& im, bool keep) {
  RstRead* raw = RstReadRawFromByteArray::create(im.rows.data(), header_of(im, 0), im.row_bytes(), false, false);
  RstRead* node = RstPackBits::create(raw);
  // Sized by the packing node, not by row_bytes, because PackBits can make a noisy row longer than
  // its raw form.
  std::vector<uint8_t> line(static_cast<size_t>(node->line_size()));
  int64_t bytes = 0;
  if (keep) im.packed.clear();
  for (int n; (n = node->read(line.data())) > 0;) {
    bytes += n;
    // Coded lines differ in length, so only the n bytes just delivered are appended, not the whole
    // buffer.
    if (keep) im.packed.insert(im.packed.end(), line.begin(), line.begin() + n);
  }
  node->end();
  return bytes;
}

int64_t our_unpack(const Image& im) {
  ByteArrayInputStorage storage(im.packed.data(), static_cast<int32_t>(im.packed.size()));
  RstRead* code = RstReadCode::create(&storage, header_of(im, 10), false);
  RstRead* node = RstUnPackBits::create(code);
  std::vector<uint8_t> line(static_cast<size_t>(node->line_size()));
  int64_t lines = 0;
  while (node->read(line.data()) > 0) ++lines;
  node->end();
  return lines;
}

void libtiff_pack(Image& im) {
  // Each pass writes a new file into the same memory, so the old bytes must go first.
  im.tiff.bytes.clear();
  TIFF* t = im.tiff.open("w");
  bench_tiff().set_field(t, TIFFTAG_IMAGEWIDTH, im.width);
  bench_tiff().set_field(t, TIFFTAG_IMAGELENGTH, im.height);
  bench_tiff().set_field(t, TIFFTAG_BITSPERSAMPLE, im.bits);
  bench_tiff().set_field(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  bench_tiff().set_field(t, TIFFTAG_PHOTOMETRIC, im.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  bench_tiff().set_field(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  // One strip holds the whole image, which is why both directions use strip 0 alone.
  bench_tiff().set_field(t, TIFFTAG_ROWSPERSTRIP, im.height);
  benchmark::DoNotOptimize(
      bench_tiff().write_encoded_strip(t, 0, im.rows.data(), static_cast<tmsize_t>(im.rows.size())));
  bench_tiff().close(t);
}

void libtiff_unpack(Image& im, std::vector<uint8_t>& buf) {
  TIFF* t = im.tiff.open("r");
  buf.resize(static_cast<size_t>(bench_tiff().strip_size(t)));
  benchmark::DoNotOptimize(bench_tiff().read_encoded_strip(t, 0, buf.data(), static_cast<tmsize_t>(buf.size())));
  bench_tiff().close(t);
}

double timed(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Times our pass and libtiff's in turn on every iteration; the best of each.
void run(benchmark::State& state, bool decode) {
  std::vector<Image>& list = images();
  // Nine is the eight charts plus the synthetic page; a shorter list means the charts were not
  // found.
  if (list.size() != 9 || !bench_tiff().ok) {
    state.SkipWithError("charts or libtiff not available");
    return;
  }
  std::vector<uint8_t> buf;
  // Both codes are made before any timing, since decoding needs them from the first iteration on.
  for (Image& im : list) {
    our_pack(im, true);
    libtiff_pack(im);
  }
  auto peer = [&] {
    for (Image& im : list) decode ? libtiff_unpack(im, buf) : libtiff_pack(im);
  };
  auto mine = [&] {
    for (Image& im : list) benchmark::DoNotOptimize(decode ? our_unpack(im) : our_pack(im, false));
  };
  // Starting values in seconds, far above any real pass, so the first iteration replaces them.
  double best = 1e9, best_libtiff = 1e9;
  // An iteration runs both sides over all images, so the library's own time column is their sum;
  // the counters below hold the separate figures.
  for (auto _ : state) {
    best = std::min(best, timed(mine));
    best_libtiff = std::min(best_libtiff, timed(peer));
  }
  state.counters["ours_ms"] = best * 1e3;
  state.counters["libtiff_ms"] = best_libtiff * 1e3;
  // Below 1 means ours is faster: 3 ms against 4 ms gives 0.75.
  state.counters["x_libtiff"] = best / best_libtiff;
}

void BM_PackBitsEncode(benchmark::State& s) { run(s, false); }
void BM_PackBitsDecode(benchmark::State& s) { run(s, true); }

BENCHMARK(BM_PackBitsEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBitsDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
