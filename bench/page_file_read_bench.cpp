// Whole pages read through format detection from a FILE (FileInputStorage)
// beside the same bytes in memory (ByteArrayInputStorage), in the same run:
// an A4 300-dpi G4 page, an A4 300-dpi LZW RGB page, an A4 600-dpi
// JBIG-in-TIFF page (Compression 9, one strip) and an A4 300-dpi JPEG page,
// made with netpbm, ImageMagick, jbigkit and libjpeg's tools. Each benchmark
// reports the file road's time over the memory road's ("x_memory"), the read,
// seek and open calls one page read from the file makes ("calls_per_page",
// counted by the C run-time layer), and their budget, file size / 4096 +
// strips + 50 ("call_budget"). The whole-process comparison with the peer
// tools is bench/page_file_peers.sh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_pair.h"
#include "outside/machine_file_calls.h"
#include "platform/win/files/crt_io.h"
#include "raster/color/rst_color_creators.h"
#include "raster/core/storage/byte_array_storage.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/geometry/rst_geometry_creators.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PageFile {
  std::string path;
  Bytes bytes;
  int64_t strips = 1;
};

std::string scratch() {
  static std::string dir = [] {
    std::string d = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                    "/page-file-read-" + std::to_string(getpid());
    std::system(("mkdir -p " + d).c_str());
    return d;
  }();
  return dir;
}

Bytes read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// A T.85 image entity as a little-endian one-strip TIFF page, Compression 9.
Bytes jbig_tiff(const Bytes& bie) {
  uint32_t w = uint32_t(bie[4]) << 24 | uint32_t(bie[5]) << 16 | uint32_t(bie[6]) << 8 | bie[7];
  uint32_t h = uint32_t(bie[8]) << 24 | uint32_t(bie[9]) << 16 | uint32_t(bie[10]) << 8 | bie[11];
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const uint32_t count = 12, rationals = 8 + 2 + 12 * count + 4, data = rationals + 16;
  const Entry entries[count] = {{256, 4, w},
                                {257, 4, h},
                                {258, 3, 1},
                                {259, 3, 9},
                                {262, 3, 0},
                                {273, 4, data},
                                {277, 3, 1},
                                {278, 4, h},
                                {279, 4, uint32_t(bie.size())},
                                {282, 5, rationals},
                                {283, 5, rationals + 8},
                                {296, 3, 2}};
  Bytes out = {'I', 'I', 42, 0};
  put32(out, 8);
  put16(out, count);
  for (const Entry& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, 1);
    if (e.type == 3) {
      put16(out, e.value);
      put16(out, 0);
    } else {
      put32(out, e.value);
    }
  }
  put32(out, 0);
  for (uint32_t v : {600u, 1u, 600u, 1u}) put32(out, v);
  out.insert(out.end(), bie.begin(), bie.end());
  return out;
}

enum Kind { g4, lzw_rgb, jbig_in_tiff, jpeg, kinds };

// The page of a kind, made on first use; an empty path when a tool is missing.
const PageFile& page(Kind kind) {
  static std::vector<PageFile> made = [] {
    std::vector<PageFile> all(kinds);
    const std::string d = scratch();
    auto sh = [&](const std::string& cmd) { return std::system(("cd " + d + " && " + cmd).c_str()) == 0; };
    bool text =
        sh("pbmtext -builtin fixed 'Page text with several words on a line, 1234567890 and a few more "
           "WORDS' | pnmpad -white -bottom 30 -right 200 > l300.pbm && pnmtile 2480 3508 l300.pbm > "
           "a4_300.pbm 2>/dev/null");
    if (text && sh("pnmtotiff -g4 -rowsperstrip 128 -xresolution 300 -yresolution 300 a4_300.pbm > g4.tif 2>/dev/null"))
      all[g4] = {d + "/g4.tif", {}, (3508 + 127) / 128};
    if (sh("convert -size 2480x3508 -seed 3 plasma:fractal -posterize 12 -depth 8 rgb.ppm") &&
        sh("pnmtotiff -lzw -rowsperstrip 8 -xresolution 300 -yresolution 300 rgb.ppm > lzw.tif 2>/dev/null"))
      all[lzw_rgb] = {d + "/lzw.tif", {}, (3508 + 7) / 8};
    if (sh("cjpeg -quality 85 rgb.ppm > page.jpg")) all[jpeg] = {d + "/page.jpg", {}, 1};
    if (sh("pbmtext -builtin fixed 'The quick brown fox jumps over the lazy dog 0123456789 "
           "ABCDEFGHIJKLMNOPQRSTUVWXYZ' | pnmpad -white -bottom 60 -right 300 > l600.pbm && pnmtile 4960 7016 "
           "l600.pbm > a4_600.pbm && pbmtojbg85 a4_600.pbm a4_600.jbg")) {
      Bytes tiff = jbig_tiff(read_all(d + "/a4_600.jbg"));
      std::ofstream(d + "/jbig.tif", std::ios::binary)
          .write(reinterpret_cast<const char*>(tiff.data()), long(tiff.size()));
      all[jbig_in_tiff] = {d + "/jbig.tif", {}, 1};
    }
    for (PageFile& p : all)
      if (!p.path.empty()) p.bytes = read_all(p.path);
    std::atexit([] { std::system(("rm -rf " + scratch()).c_str()); });
    return all;
  }();
  return made[kind];
}

// One page pulled to its end from a storage.
void pull_page(InputStorage* storage) { pull_all(RstReadRaster::create(storage, 1)); }

void run(benchmark::State& state, Kind kind) {
  rst_register_color_creators();
  rst_register_geometry_creators();
  // The file is read through the C run-time, whose calls are counted.
  UseMachineFileCalls();
  const PageFile& p = page(kind);
  if (p.path.empty() || p.bytes.empty()) {
    state.SkipWithError("page not made (netpbm, ImageMagick, jbigkit, cjpeg)");
    return;
  }
  auto from_file = [&] {
    FileInputStorage file;
    if (file.open(p.path)) pull_page(&file);
  };
  auto from_memory = [&] {
    ByteArrayInputStorage memory(p.bytes.data(), int32_t(p.bytes.size()));
    pull_page(&memory);
  };
  // The calls of one page read from the file.
  pk::seams::CrtCallCounts before = pk::seams::CountedCrtCalls();
  from_file();
  pk::seams::CrtCallCounts after = pk::seams::CountedCrtCalls();
  double total_file = 0, total_memory = 0;
  for (auto _ : state) {
    double t = seconds(from_file);
    total_file += t;
    total_memory += seconds(from_memory);
    state.SetIterationTime(t);
  }
  state.counters["x_memory"] = total_file / total_memory;
  state.counters["calls_per_page"] =
      double((after.reads - before.reads) + (after.seeks - before.seeks) + (after.opens - before.opens));
  const int64_t call_budget = int64_t(p.bytes.size()) / 4096 + p.strips + 50;
  state.counters["call_budget"] = double(call_budget);
  state.counters["file_bytes"] = double(p.bytes.size());
}

void BM_G4Page(benchmark::State& s) { run(s, g4); }
void BM_LzwRgbPage(benchmark::State& s) { run(s, lzw_rgb); }
void BM_JbigInTiffPage(benchmark::State& s) { run(s, jbig_in_tiff); }
void BM_JpegPage(benchmark::State& s) { run(s, jpeg); }

}  // namespace

BENCHMARK(BM_G4Page)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LzwRgbPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JbigInTiffPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JpegPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
