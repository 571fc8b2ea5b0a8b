// A PDF page opened, converted to a canvas and composed to its last line,
// beside poppler's page renderer at the same resolution in the same run: a
// 300-dpi A4 JPEG page made by img2pdf and a 600-dpi A4 G4 page made by
// tiff2pdf. Our side reads the image data where it lies in the file and
// decodes it once; poppler parses and renders the page. Both sides deliver
// the same thing: the whole page in memory, in the form our page has (8-bit
// RGB, 8-bit gray or packed bilevel rows), which poppler is asked to render
// into. The label of each benchmark says what it compares.
#include <benchmark/benchmark.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_pair.h"
#include "raster/color/rst_color_creators.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/rst_owner.h"
#include "raster/geometry/rst_geometry_creators.h"
#include "raster/geometry/scale/rst_scale_command.h"
#include "raster/mrc/canvas/rst_compose_mrc_canvas.h"
#include "raster/mrc/read/rst_read_pdf_to_mrc_canvas.h"

namespace {

std::string work_dir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("pk-pdfpage-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                  ("pk-pdfpage-bench-" + std::to_string(getpid())));
    });
    return d;
  }();
  return dir;
}

// The page file; empty when the tools are missing.
std::string make_file(bool g4) {
  std::string dir = work_dir();
  std::string pdf = dir + (g4 ? "/g4.pdf" : "/jpeg.pdf");
  if (std::filesystem::exists(pdf)) return pdf;
  std::string cmd =
      g4 ? "cd '" + dir +
               "' && /usr/bin/convert -size 4960x7016 xc:white -fill black -draw 'circle 2480,3508 2480,1000' "
               "-pointsize 120 -draw \"text 300,600 'Sample page'\" -monochrome pbm:page.pbm && pnmtotiff -g4 "
               "-xresolution 600 -yresolution 600 page.pbm > page.tif && tiff2pdf -o g4.pdf page.tif"
         : "cd '" + dir +
               "' && /usr/bin/convert -size 2480x3508 plasma:fractal -seed 7 -density 300 -units PixelsPerInch "
               "-quality 85 page.jpg && img2pdf -o jpeg.pdf page.jpg";
  return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0 ? pdf : "";
}

// Our page's lines pulled into one page buffer; its height, and its form as
// poppler's image format.
int64_t ours(const std::string& path, poppler::image::format_enum* form = nullptr) {
  FileInputStorage file;
  if (!file.open(path)) return -1;
  RstOwner<RstReadPDFToMRCCanvasImpl> node(RstReadPDFToMRCCanvasImpl::create(&file, 1));
  if (!node) return -1;
  RstScale::Linear linear;
  RstRead* page = RstComposeMRCCanvas::create(node->make(), 1.0, linear);
  if (!page) return -1;
  RstHeader h;
  page->header(h);
  if (form)
    *form = h.samples_per_pixel == 3 && h.bits_per_sample == 8   ? poppler::image::format_rgb24
            : h.samples_per_pixel == 1 && h.bits_per_sample == 8 ? poppler::image::format_gray8
            : h.samples_per_pixel == 1 && h.bits_per_sample == 1 ? poppler::image::format_mono
                                                                 : poppler::image::format_invalid;
  int64_t lines = h.height;
  size_t line_size = size_t(page->line_size());
  std::vector<uint8_t> whole(line_size * size_t(lines) + 8);
  for (int64_t y = 0; y < lines && page->read(whole.data() + size_t(y) * line_size) > 0; ++y) {
  }
  benchmark::DoNotOptimize(whole.data());
  page->end();
  return lines;
}

int64_t peer(const std::string& path, double dpi, poppler::image::format_enum form) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) return -1;
  std::unique_ptr<poppler::page> p(doc->create_page(0));
  poppler::page_renderer renderer;
  renderer.set_image_format(form);
  poppler::image im = renderer.render_page(p.get(), dpi, dpi);
  benchmark::DoNotOptimize(im.const_data());
  return im.height();
}

void page_beside_poppler(benchmark::State& state, bool g4, double dpi) {
  rst_register_color_creators();
  rst_register_geometry_creators();
  std::string path = make_file(g4);
  if (path.empty()) {
    state.SkipWithError("convert, img2pdf, pnmtotiff or tiff2pdf not installed");
    return;
  }
  poppler::image::format_enum form = poppler::image::format_invalid;
  int64_t a = ours(path, &form);
  if (form == poppler::image::format_invalid) {
    state.SkipWithError("our page has a form poppler does not render to");
    return;
  }
  int64_t b = peer(path, dpi, form);
  if (a <= 0 || a != b) {
    state.SkipWithError("the pages differ in height");
    return;
  }
  const char* names[] = {"invalid", "bilevel", "8-bit RGB", "ARGB", "8-bit gray", "BGR"};
  state.SetLabel(std::string("both: the file to a whole ") + names[form] + " page in memory");
  run_pair(
      state, [&] { benchmark::DoNotOptimize(ours(path)); }, [&] { benchmark::DoNotOptimize(peer(path, dpi, form)); });
}

void BM_JpegPage300(benchmark::State& state) { page_beside_poppler(state, false, 300); }
void BM_G4Page600(benchmark::State& state) { page_beside_poppler(state, true, 600); }

}  // namespace

BENCHMARK(BM_JpegPage300)->UseManualTime()->Unit(benchmark::kMillisecond);
// poppler scales a 600-dpi bilevel page slowly: a few iterations suffice.
BENCHMARK(BM_G4Page600)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
