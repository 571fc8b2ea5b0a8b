// DrvTextOut drawing 5,000 glyphs of DejaVu Sans at an em of 50 dots into a
// 5,000-dot band, beside cairo showing the same glyphs of the same FreeType
// face, unantialiased, on an A1 surface of the same size at the same
// baseline points. "x_peer" is ours over cairo's.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_pair.h"
#include "graphics_driver/core/colour_detection.h"
#include "graphics_driver/core/color_converter.h"
#include "graphics_driver/core/driver_entry.h"
#include "graphics_driver/core/image_store.h"
#include "graphics_driver/job_output/pipeline/job_output_stream.h"
#include "graphics_driver/job_output/pipeline/tiff_job_record.h"
#include "platform/gdi/engine_host.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/base/win_seams.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/model/device_model.h"

namespace {

// Sets up a PDEV by hand, without the driver's own enable calls, and lays out one grid of glyphs
// that both renderers receive. Device owns the PDEV, the job stream and the band memory they point
// into, so it has to outlive each DrvTextOut call. BM_TextOut draws once untimed to learn whether
// the driver accepts the string, then passes one callback per renderer to run_pair. Neither
// callback clears its target, so repeated passes draw over the same dots.
constexpr int32_t kBand = 5000;
constexpr int kGlyphs = 5000;
constexpr LONG kEm = 50;

// A PDEV of the default printer of a fresh machine root drawing into one
// blank band of kBand x kBand dots.
struct Device {
  std::unique_ptr<PdevState> pdev = std::make_unique<PdevState>();
  std::unique_ptr<JobOutputStream> stream = std::make_unique<JobOutputStream>();
  std::vector<BYTE> settings = std::vector<BYTE>(kPrinterSettingsBlockSize, 0);
  std::vector<BYTE> bits;
  HANDLE printer = nullptr;
  DeviceModel* model = nullptr;
  ColorCounter* counter = nullptr;
  SURFOBJ surface{};
  bool ready = false;

  // Builds the state in dependency order and returns at the first failure with ready still false.
  // The destructor runs even then, so whatever was opened before the failure is still released.
  Device() {
    pk::seams::UseTemporaryMachineRoot();
    if (!OpenPrinterW(PK_DEFAULT_PRINTER_NAME, &printer, nullptr) || !(model = OpenDeviceModel(printer))) return;
    PdevState* p = pdev.get();
    p->signature = p->trailerSignature = kPdevSignature;
    // The PDEV keeps a bare pointer into the vector, so settings must not be resized afterwards;
    // BuildDefaultSettings below fills the same block.
    p->printerSettings = settings.data();
    p->printer = printer;
    p->primaryModelFile = model->primary;
    p->secondaryModelFile = model->secondary;
    p->heap = HeapCreate(0, 0, 0);
    if (BuildDefaultSettings(model, &p->devmode, settings.data(), PK_DEFAULT_PRINTER_NAME) != 1) return;
    TiffJobRecord* r = &stream->tiffJob;
    r->bytesPerRow = (kBand + 7) / 8;
    // Rows are 625 bytes, (5000 + 7) / 8, and the buffer holds 5,001 of them, one more than the
    // band's height.
    bits.assign(size_t(r->bytesPerRow) * (kBand + 1), 0);
    r->bandBuffer = bits.data();
    r->bandBufferSize = uint32_t(bits.size());
    r->bandBottom = r->bandRows = kBand;
    r->bandRight = r->bandWidth = kBand;
    p->jobOutput = stream.get();
    p->imageStore = CreateImageStore(p, 0);
    // These two report success as 0, whereas BuildDefaultSettings reports it as 1.
    if (!p->imageStore || CreateColorConverter(&p->colorConverter, &p->devmode, nullptr, nullptr) != 0 ||
        CreateColorCounter(&counter) != 0) {
      return;
    }
    p->colorCounter = counter;
    // DrvTextOut receives only the surface, so dhpdev is its way back to this PDEV.
    surface.dhpdev = reinterpret_cast<DHPDEV>(p);
    ready = true;
  }
  // The body runs before the members are destroyed, so the PDEV, stream and band still exist while
  // the objects made from them are freed. The heap goes after the image store and colour objects,
  // the printer after its model.
  ~Device() {
    PdevState* p = pdev.get();
    if (p->imageStore) FreeImageStore(p->imageStore);
    FreeColorConverter(&p->colorConverter);
    FreeColorCounter(&counter);
    if (p->heap) HeapDestroy(p->heap);
    if (model) CloseDeviceModel(model);
    if (printer) ClosePrinter(printer);
  }
};

void BM_TextOut(benchmark::State& state) {
  Device device;
  pkgdi::FontRequest request;
  request.emDots = kEm;
  FONTOBJ* font = pkgdi::CreateTrueTypeFont(request);
  if (!device.ready || !font) {
    state.SkipWithError("no default printer or DejaVu Sans");
    if (font) pkgdi::DeleteFont(font);
    return;
  }
  // 50 lines of 100 letters, 48 dots apart, lines 95 dots apart.
  std::vector<pkgdi::StringGlyph> glyphs;
  std::u16string text;
  std::vector<cairo_glyph_t> cairoGlyphs;
  for (int i = 0; i < kGlyphs; ++i) {
    const char16_t ch = char16_t(u'a' + i % 26);
    const POINTL at{20 + (i % 100) * 48, 60 + (i / 100) * 95};
    const HGLYPH hg = pkgdi::FontGlyphIndex(font, ch);
    glyphs.push_back(pkgdi::StringGlyph{hg, at});
    text += ch;
    // Glyph indices belong to one font file, so cairo's face must come from the same DejaVu Sans
    // as the driver's font.
    cairoGlyphs.push_back(cairo_glyph_t{hg, double(at.x), double(at.y)});
  }
  STROBJ* string = pkgdi::CreateString(font, glyphs, text, SO_HORIZONTAL, 0, RECTL{0, 0, kBand, kBand}, 0);
  BRUSHOBJ* black = pkgdi::CreateSolidBrush(0x000000);
  POINTL origin{0, 0};

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  const std::string path = pkgdi::FontFolder() + "/DejaVuSans.ttf";
  FT_Init_FreeType(&library);
  FT_New_Face(library, path.c_str(), 0, &face);
  cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, kBand, kBand);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, options);
  cairo_set_font_face(cr, cairoFace);
  cairo_set_font_size(cr, kEm);

  const BOOL drawn =
      DrvTextOut(&device.surface, string, font, nullptr, nullptr, nullptr, black, nullptr, &origin, 0x0D0D);
  if (!drawn) state.SkipWithError("DrvTextOut failed");
  if (drawn)
    run_pair(
        state,
        [&] {
          benchmark::DoNotOptimize(
              DrvTextOut(&device.surface, string, font, nullptr, nullptr, nullptr, black, nullptr, &origin, 0x0D0D));
        },
        [&] {
          cairo_show_glyphs(cr, cairoGlyphs.data(), int(cairoGlyphs.size()));
          // Flushing inside the callback charges any drawing cairo has deferred to its own time.
          cairo_surface_flush(surface);
        });

  // The cairo objects refer to the FreeType face, which remains ours to release, so they go first,
  // then the face, then its library.
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(cairoFace);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  pkgdi::DeleteBrush(black);
  pkgdi::DeleteString(string);
  pkgdi::DeleteFont(font);
}

}  // namespace

// Each iteration holds both renderers' work, so the time is supplied by hand instead of taken from
// the library's clock around the loop.
BENCHMARK(BM_TextOut)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
