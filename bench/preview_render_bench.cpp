// Fit renders of the preview (open, then the two-stage reduction into the
// default 760 x 670 box, colour conversion and the bottom-up bitmap) beside
// `vips thumbnail` of the same file into the same box, in the same run: an A4
// page at 600 dpi in G4 (ITU chart 1 enlarged) and an A4 RGB page at 300 dpi
// in LZW. Both sides run as processes that read the file and write the
// thumbnail as an uncompressed netpbm file, so both times hold a start-up
// and a write; ours is this program run again with --fit-render. The counter
// "x_peer" is ours over vips'. Beside them, the "4x" zoom click on the G4
// page, timed in this process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_pair.h"
#include "preview/dravix_doc.h"
#include "preview/rst_interface.h"
#include "raster/color/rst_color_creators.h"
#include "raster/geometry/rst_geometry_creators.h"

namespace {

std::string scratch() {
  static const std::string dir = [] {
    std::string d = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/pk-preview-bench-" +
                    std::to_string(getpid());
    std::system(("mkdir -p '" + d + "'").c_str());
    return d;
  }();
  return dir;
}

// The A4 G4 page at 600 dpi; empty when the tools fail.
std::string g4_page() {
  static const std::string path = [] {
    std::string p = scratch() + "/a4-g4.tif";
    std::string cmd =
        "jbgtopbm /usr/share/jbigkit-testdata/ccitt1.jbg | pnmenlarge 3 | pamcut -width 4960 "
        "-height 7016 | pnmtotiff -g4 -xresolution 600 -yresolution 600 > '" +
        p + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? p : std::string();
  }();
  return path;
}

// The A4 RGB page at 300 dpi: gradients with thin dark lines.
std::string rgb_page() {
  static const std::string path = [] {
    std::string ppm = scratch() + "/a4.ppm", p = scratch() + "/a4-rgb.tif";
    {
      std::ofstream f(ppm, std::ios::binary);
      f << "P6\n2480 3508\n255\n";
      std::string row(2480 * 3, '\0');
      for (int y = 0; y < 3508; ++y) {
        for (int x = 0; x < 2480; ++x) {
          bool line = x % 97 == 0 || y % 131 == 0;
          row[size_t(x) * 3] = char(line ? 20 : x / 10);
          row[size_t(x) * 3 + 1] = char(line ? 20 : y / 14);
          row[size_t(x) * 3 + 2] = char(line ? 20 : 255 - x / 10);
        }
        f.write(row.data(), std::streamsize(row.size()));
      }
    }
    std::string cmd = "pnmtotiff -lzw -xresolution 300 -yresolution 300 '" + ppm + "' > '" + p + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? p : std::string();
  }();
  return path;
}

void fit_render(benchmark::State& state, const std::string& path) {
  if (path.empty()) {
    state.SkipWithError("fixture not made (jbigkit, netpbm)");
    return;
  }
  rst_register_color_creators();
  rst_register_geometry_creators();
  std::string out = scratch() + "/thumb.ppm", ours_out = scratch() + "/ours.pnm";
  std::string vips = "vips thumbnail '" + path + "' '" + out + "' 760 --height 670 >/dev/null 2>&1";
  std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  std::string render = "'" + self + "' --fit-render '" + path + "' '" + ours_out + "'";
  run_pair(
      state,
      [&] {
        if (std::system(render.c_str()) != 0) state.SkipWithError("our fit render failed");
      },
      [&] {
        if (std::system(vips.c_str()) != 0) state.SkipWithError("vips thumbnail failed (libvips-tools)");
      });
  state.SetLabel("both: a process, the file to a netpbm thumbnail");
}

// The child's work: the fit render of path written to out as netpbm, top
// row first (24 bits as RGB, 8 bits as gray, 1 bit as bilevel).
int fit_render_to_file(const char* path, const char* out) {
  rst_register_color_creators();
  rst_register_geometry_creators();
  CRstInterface bridge;
  if (!bridge.OpenPage(path, 1)) return 1;
  if (!bridge.RenderPage(path, DravixFitPercent(bridge, 760, 670), 2, 0, 1) || !bridge.GetBits()) return 1;
  BITMAPINFOHEADER* info = bridge.MakeBitmapInfo();
  if (!info) return 1;
  int bits = info->biBitCount;
  delete info;
  const int w = bridge.GetDisplayWidth(), h = bridge.GetDisplayHeight(), stride = bridge.GetRowStride();
  FILE* f = std::fopen(out, "wb");
  if (!f) return 1;
  std::fprintf(f, "%s\n%d %d\n%s", bits == 24 ? "P6" : bits == 8 ? "P5" : "P4", w, h, bits == 1 ? "" : "255\n");
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = h - 1; y >= 0; --y) {
    const uint8_t* in = bridge.GetBits() + size_t(y) * size_t(stride);
    size_t n = bits == 24 ? size_t(w) * 3 : bits == 8 ? size_t(w) : size_t(w + 7) / 8;
    if (bits == 24) {
      for (int x = 0; x < w; ++x) {
        row[3 * x] = in[3 * x + 2];
        row[3 * x + 1] = in[3 * x + 1];
        row[3 * x + 2] = in[3 * x];
      }
      in = row.data();
    }
    std::fwrite(in, 1, n, f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

void BM_FitRenderA4G4At600(benchmark::State& state) { fit_render(state, g4_page()); }
void BM_FitRenderA4RgbAt300(benchmark::State& state) { fit_render(state, rgb_page()); }

// The "4x" click (in pixels) on the A4 G4 page at 600 dpi, shown fitted
// before: the zoom's bound, then the render it leaves. Only the click is
// timed; a person waits for it, so it should stay well within a second.
// There is no peer for the click itself: the counters give its time and the
// process's peak memory.
void BM_Zoom4xClickA4G4At600(benchmark::State& state) {
  const std::string path = g4_page();
  if (path.empty()) {
    state.SkipWithError("fixture not made (jbigkit, netpbm)");
    return;
  }
  rst_register_color_creators();
  rst_register_geometry_creators();
  CRstInterface bridge;
  if (!bridge.OpenPage(path.c_str(), 1) ||
      !bridge.RenderPage(path.c_str(), DravixFitPercent(bridge, 760, 670), 2, 0, 1)) {
    state.SkipWithError("the page does not show");
    return;
  }
  double total = 0;
  int width = 0, height = 0;
  for (auto _ : state) {
    const double t = seconds([&] {
      int percent = 400, mode = 0;
      DravixBoundZoom(bridge, &percent, &mode);
      if (!bridge.RenderPage(path.c_str(), percent, mode, 0, 1)) state.SkipWithError("the zoom's render failed");
    });
    total += t;
    width = bridge.GetDisplayWidth();
    height = bridge.GetDisplayHeight();
    state.SetIterationTime(t);
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["ms_click"] = 1000.0 * total / double(state.iterations());
  state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
  state.SetLabel("shown " + std::to_string(width) + " x " + std::to_string(height));
}

BENCHMARK(BM_FitRenderA4G4At600)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitRenderA4RgbAt300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zoom4xClickA4G4At600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--fit-render") return fit_render_to_file(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
