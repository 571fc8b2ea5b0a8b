// How long a Cancel of the preview's profile M export takes to be answered:
// an A4 600-dpi colour page (a photograph-like plasma with 40 text lines,
// LZW) is exported with the dialog's defaults through the document's own
// road (writer thread, progress asked every 10 ms), and stopped at 20
// moments spread over a full export (seeded, so runs compare). Counters:
// worst_ms and mean_ms from the moment the progress first says stop to the
// moment ExportMrc returns; full_ms, one export run to its end. Each stop
// must leave no file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/win/files/win_path.h"
#include "preview/dravix_doc.h"
#include "raster/color/rst_color_creators.h"
#include "raster/geometry/rst_geometry_creators.h"
#include "raster/mrc/rst_mrc_creators.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string scratch() {
  static const std::string dir = [] {
    std::string d = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/pk-export-bench-" +
                    std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The page; empty when ImageMagick fails.
std::string colour_page() {
  static const std::string path = [] {
    std::string p = scratch() + "/a4-600.tif";
    std::string text;
    for (int i = 0; i < 40; ++i)
      text += " -annotate +300+" + std::to_string(600 + i * 150) + " 'Cancel answers within a second " +
              std::to_string(i) + "'";
    std::string cmd =
        "/usr/bin/convert -size 620x877 plasma:fractal -blur 0x3 -resize 4960x7016! -fill black "
        "-pointsize 88" +
        text + " -alpha off -type TrueColor -depth 8 -compress LZW -density 600 -units PixelsPerInch '" + p +
        "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? p : std::string();
  }();
  return path;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One export stopped `after` its start (never when after is max); the time
// from the first stop to the return, in ms, or -1 when a file was left.
double export_once(CDravixDoc& doc, Clock::duration after, double& total_ms) {
  const std::string out = scratch() + "/out.tif";
  std::filesystem::remove(out);
  const Clock::time_point start = Clock::now();
  Clock::time_point stopped{};
  const bool ok = doc.ExportMrc(out.c_str(), 2, 3, 1, 1, 1, 1, 2, 2, 50, 50, [&](int, int, int) {
    if (stopped != Clock::time_point{}) return false;
    if (Clock::now() - start < after) return true;
    stopped = Clock::now();
    return false;
  });
  const Clock::time_point end = Clock::now();
  total_ms = ms(end - start);
  if (ok || stopped == Clock::time_point{}) return 0;
  if (std::filesystem::exists(out)) return -1;
  return ms(end - stopped);
}

void BM_ExportCancel(benchmark::State& state) {
  const std::string page = colour_page();
  if (page.empty()) {
    state.SkipWithError("fixture not made (ImageMagick)");
    return;
  }
  rst_register_color_creators();
  rst_register_geometry_creators();
  rst_register_mrc_creators();
  PkSetHostPathMode(TRUE);  // the host's own paths, as the program is given them
  CDravixDoc doc;
  if (!doc.OpenDocumentFile(page.c_str())) {
    state.SkipWithError("page not opened");
    return;
  }
  for (auto _ : state) {
    double full = 0;
    export_once(doc, Clock::duration::max(), full);
    std::mt19937 random(172);
    std::uniform_real_distribution<double> moment(0.0, full);
    double worst = 0, sum = 0, unused = 0;
    for (int i = 0; i < 20; ++i) {
      const double latency = export_once(
          doc, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(moment(random))),
          unused);
      if (latency < 0) {
        state.SkipWithError("a stopped export left its file");
        return;
      }
      worst = std::max(worst, latency);
      sum += latency;
    }
    state.counters["full_ms"] = full;
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = sum / 20;
  }
}
BENCHMARK(BM_ExportCancel)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
