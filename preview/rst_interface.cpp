// The page rendering bridge (see rst_interface.h).
#include "preview/rst_interface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "outside/machine_file_calls.h"
#include "platform/win/text/win_codepage.h"
#include "platform/win/files/win_path.h"
#include "preview/preview_failure.h"
#include "raster/codecs/rst_coding_option.h"
#include "raster/codecs/jbig/rst_jbig_option.h"
#include "raster/codecs/jpeg/rst_jpeg_option.h"
#include "raster/color/rst_apply_colormap.h"
#include "raster/color/rst_convert_bits.h"
#include "raster/color/channel/rst_reverse_channel.h"
#include "raster/color/transform/rst_transform_color_lut.h"
#include "raster/color/rst_transform_color_to.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/storage/file_output_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_process.h"
#include "raster/core/rst_create.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/formats/tiff/rst_read_tiff.h"
#include "raster/formats/tiff/write/rst_write_tiff_mrc.h"
#include "raster/formats/tiff/write/rst_write_tiff_multi_page_manager.h"
#include "raster/geometry/scale/rst_scale.h"
#include "raster/formats/tiff/write/rst_write_tiff_option.h"
#include "raster/geometry/turn/rst_mirror_x.h"
#include "raster/geometry/turn/rst_mirror_y.h"
#include "raster/geometry/turn/rst_rotate90.h"
#include "raster/geometry/scale/rst_scale_command.h"
#include "raster/geometry/convert/rst_decode_rle.h"
#include "raster/geometry/scale/rst_scale_to_grey.h"

namespace {

// Runs one entry of the bridge under its context: a report or any other
// exception becomes false, with what the library reported kept in failure.
template <class F>
bool contained(const RstContext& context, CRstInterface::Failure& failure, F body) {
  RstUseContext use(context);
  failure = CRstInterface::Failure();
  PreviewFailureWatch watch;
  bool ok = false;
  try {
    ok = body();
  } catch (...) {
    ok = false;
  }
  if (!ok && watch.reported()) {
    failure.reported = true;
    failure.code = watch.last_code();
    try {
      failure.where = watch.last_where();
    } catch (...) {
    }
  }
  return ok;
}

// The orientation term of the rotation: the turn that shows the stored page
// upright.
int orientation_turn(int orientation) {
  switch (orientation) {
    case 3: return 180;
    case 5:
    case 8: return -90;
    case 6:
    case 7: return 90;
    default: return 0;
  }
}

// A stage that passes its source's lines on and asks, before each, whether
// the work goes on (told how many lines were asked for so far); once told
// no, it throws ExportStopped, which ends whatever pulls the lines.
struct ExportStopped {};
class ExportWatch : public RstReadDecorator {
 public:
  using GoesOn = std::function<bool(uint64_t lines)>;
  static RstRead* create(RstRead* source, GoesOn goes_on) {
    if (!source) return nullptr;
    RstCreateGuard guard(source);
    return rst_create_end_node_or_drop(rst_new<ExportWatch>(source, std::move(goes_on)), guard);
  }
  ExportWatch(RstRead* source, GoesOn goes_on) : RstReadDecorator(source), goes_on_(std::move(goes_on)) {}
  int read(uint8_t* line) override {
    if (!goes_on_(++lines_)) throw ExportStopped();
    return RstReadDecorator::read(line);
  }
  int skip(int n) override {
    if (!goes_on_(lines_ += uint64_t(n > 0 ? n : 0))) throw ExportStopped();
    return RstReadDecorator::skip(n);
  }

 private:
  GoesOn goes_on_;
  uint64_t lines_ = 0;
};

// Puts the next stage on top of the pipeline an owner holds; false when the
// stage was not built (the owner keeps the pipeline and ends it).
bool stage(RstOwner<RstRead>& top, RstRead* next) {
  if (!next) return false;
  if (next != top.get()) {
    top.release();
    top.attach(next);
  }
  return true;
}

// 4-bit TIFF pages widened to 8 bits. Without a colormap the values 0 to 15
// are levels and are spread over 0 to 255; with one they stay indexes.
bool widen_four_bits(RstOwner<RstRead>& top, const RstImageInfo& info) {
  if (info.bits_per_sample != 4 || !info.format.is_tiff()) return true;
  if (!stage(top, RstConvertBits4To8NoRangeConversion::create(top.get()))) return false;
  RstHeader wide(top.get());
  if (wide.colormap || wide.samples_per_pixel != 1) return true;
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(v < 16 ? v * 17 : 255);
  return stage(top, RstTransformColorLUT::create(top.get(), table, nullptr));
}

// The host file a path names, as the storages open it: a drive letter (or,
// outside host-path mode, a backslash) makes it a path in the machine root.
bool host_file(const char* path, std::string* host) {
  std::string p(path);
  bool drive = p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
  if (!drive && (p.find('\\') == std::string::npos || PkHostPathMode())) {
    *host = p;
    return true;
  }
  const std::u16string wide = PkWidePath(p.c_str());
  return !wide.empty() && PkResolveWindowsPath(wide.c_str(), nullptr, host) == 0;
}

// Whether writing the output would overwrite the input: the same file (also
// through a link) or the same canonical path.
bool same_file(const char* input, const char* output) {
  std::string in, out;
  if (!host_file(input, &in) || !host_file(output, &out)) return false;
  struct stat a {
  }, b{};
  if (::stat(in.c_str(), &a) == 0 && ::stat(out.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    return true;
  std::error_code e1, e2;
  auto ci = std::filesystem::weakly_canonical(in, e1), co = std::filesystem::weakly_canonical(out, e2);
  return !e1 && !e2 && ci == co;
}

// The JPEG sampling code of a subsampling choice.
uint32_t sampling_code(int choice) {
  switch (choice) {
    case 0: return 0x11101110;
    case 1: return 0x12201110;
    case 3: return 0x14401110;
    default: return 0x12201220;
  }
}

// The size a page of w x h pixels is shown at: zoom percent of its pixels
// (mode 0), of its size in points (mode 1), or of its pixels with the
// coarser resolution stretched to the finer (mode 2). Another mode keeps
// the size given. Never below one pixel.
void target_size(uint64_t w, uint64_t h, uint64_t xr, uint64_t yr, int zoom, int mode, uint64_t* tw, uint64_t* th) {
  const uint64_t z = uint64_t(zoom);
  switch (mode) {
    case 0:
      *tw = (w * z + 50) / 100;
      *th = (h * z + 50) / 100;
      break;
    case 1:
      *tw = (w * z * 72 + xr * 50) / (xr * 100);
      *th = (h * z * 72 + yr * 50) / (yr * 100);
      break;
    case 2:
      *tw = yr > xr ? (w * yr * z + xr * 50) / (xr * 100) : (w * z + 50) / 100;
      *th = xr > yr ? (h * xr * z + yr * 50) / (yr * 100) : (h * z + 50) / 100;
      break;
    default: break;
  }
  if (*tw == 0) *tw = 1;
  if (*th == 0) *th = 1;
}

// A stage over 24-bit rows of the page as read: from the row during whose
// reading a reader warned that rows were missing or undecodable, every row
// is paper, not what a decoder left there (black, or green from an empty
// JPEG block, or bytes nobody wrote), until the reader tells that the rows
// after the damaged strip are read again.
class PaperAfterDamage : public RstReadDecorator {
 public:
  static RstRead* create(RstRead* source, const PreviewFailureWatch& rows) {
    if (!source) return nullptr;
    RstCreateGuard guard(source);
    return rst_create_end_node_or_drop(rst_new<PaperAfterDamage>(source, rows), guard);
  }
  PaperAfterDamage(RstRead* source, const PreviewFailureWatch& rows)
      : RstReadDecorator(source), rows_(rows), warned_(rows.incomplete()) {}
  int read(uint8_t* line) override {
    const int resumed = rows_.rows_read_again();
    int got = RstReadDecorator::read(line);
    // A row made while rows were lost, or after a loss with no word that
    // the rows are read again, is paper.
    const bool lost = rows_.incomplete() != warned_ || (damaged_ && rows_.rows_read_again() == resumed);
    // A source that stops at its damage still owes the rows its header
    // promised; a turn reads them all, so they come as paper.
    if (lost && got <= 0 && given_ < height()) got = line_size();
    if (lost && got > 0) std::memset(line, 0xFF, size_t(got));
    if (got > 0) ++given_;
    heard();
    return got;
  }
  int skip(int n) override {
    const int passed = RstReadDecorator::skip(n);
    if (passed > 0) given_ += passed;
    heard();
    return passed;
  }
  void reset() override {
    RstReadDecorator::reset();
    damaged_ = false;
    given_ = 0;
    warned_ = rows_.incomplete();
  }

 private:
  int32_t height() {
    RstHeader h;
    header(h);
    return h.height;
  }
  // The rows that follow start as the latest word on rows says.
  void heard() {
    warned_ = rows_.incomplete();
    damaged_ = rows_.losing_rows();
  }

  const PreviewFailureWatch& rows_;
  int warned_;
  bool damaged_ = false;
  int32_t given_ = 0;
};

// The stages from the page as read (w x h) to 24-bit BGR at tw x th, turned
// by `turn` degrees and mirrored as the file's orientation says, with the
// rows after damage (as `rows` hears of it) shown as paper.
bool scale_and_turn(RstOwner<RstRead>& top, uint64_t w, uint64_t h, uint64_t tw, uint64_t th, int orientation, int turn,
                    const PreviewFailureWatch& rows) {
  // Scaling on the page as read. Reduced pages keep their tones: 8-bit grey
  // and colour pages (palette pages with their colours looked up first) are
  // reduced by area averaging, bilevel pages to grey by the share of inked
  // dots, so that a halftone shows grey and a one-dot line stays a visible
  // grey (keeping the darkest dot would show a printed photograph as a black
  // box). Other reduced pages are halved first and both stages keep the
  // darkest pixels. Enlargements repeat pixels.
  const uint64_t half_w = w / 2 ? w / 2 : 1, half_h = h / 2 ? h / 2 : 1;
  const bool reduced = tw < w || th < h;
  RstHeader read(top.get());
  if (reduced && read.colormap && read.data_form == RstDataForm::raw && read.samples_per_pixel == 1 &&
      (read.bits_per_sample == 1 || read.bits_per_sample == 8)) {
    if (!stage(top, RstApplyColormap::create(top.get()))) return false;
    read = RstHeader(top.get());
  }
  if (reduced && read.data_form == RstDataForm::rle && !read.colormap) {
    if (!stage(top, RstDecodeRLE::create(top.get()))) return false;
    read = RstHeader(top.get());
  }
  const bool tones = read.data_form == RstDataForm::raw && read.bits_per_sample == 8 && !read.colormap &&
                     (read.samples_per_pixel == 1 || read.samples_per_pixel == 3 || read.samples_per_pixel == 4);
  const bool bilevel =
      read.data_form == RstDataForm::raw && read.bits_per_sample == 1 && read.samples_per_pixel == 1 && !read.colormap;
  if (reduced && tones) {
    if (!stage(top, RstScalePP::create(top.get(), int32_t(tw), int32_t(th)))) return false;
  } else if (reduced && bilevel) {
    // An axis that grows (a fax page's rows stretched) grows after the grey
    // reduction of the other.
    const uint64_t gw = tw < w ? tw : w, gh = th < h ? th : h;
    if (!stage(top, RstScaleToGrey::create(top.get(), int32_t(gw), int32_t(gh)))) return false;
    if (gw != tw || gh != th) {
      RstScale::NearestNeighbor nearest;
      if (!stage(top, RstScale::create(top.get(), int32_t(tw), int32_t(th), nearest))) return false;
    }
  } else if (tw < half_w || th < half_h) {
    RstScale::MinLightness first, second;
    if (!stage(top, RstScale::create(top.get(), int32_t(half_w), int32_t(half_h), first))) return false;
    if (!stage(top, RstScale::create(top.get(), int32_t(tw), int32_t(th), second))) return false;
  } else {
    RstScale::NearestNeighbor nearest;
    if (!stage(top, RstScale::create(top.get(), int32_t(tw), int32_t(th), nearest))) return false;
  }

  if (!stage(top, RstConvertBits1To8::create(top.get(), 0, 255))) return false;
  if (!stage(top, RstApplyColormap::create(top.get()))) return false;
  if (!stage(top, RstTransformColorTo::create(top.get(), RstColorType::s_rgb()))) return false;
  if (!stage(top, RstReverseChannel::create(top.get(), nullptr))) return false;

  // Unread rows become paper on the page as read, before it is mirrored or
  // turned, so that a turned page shows them as paper too.
  if (!stage(top, PaperAfterDamage::create(top.get(), rows))) return false;
  switch (orientation) {
    case 2:
    case 5:
    case 7:
      if (!stage(top, RstMirrorX::create(top.get()))) return false;
      break;
    case 4:
      if (!stage(top, RstMirrorY::create(top.get()))) return false;
      break;
    default: break;
  }
  if (turn != 0 && !stage(top, RstRotate90::create(top.get(), turn, true))) return false;
  return true;
}

}  // namespace

CRstInterface::MrcCoding::MrcCoding() = default;
CRstInterface::MrcCoding::~MrcCoding() = default;
CRstInterface::MrcCoding::MrcCoding(MrcCoding&&) noexcept = default;
CRstInterface::MrcCoding& CRstInterface::MrcCoding::operator=(MrcCoding&&) noexcept = default;

// The storages open the document as the rest of the program names files.
CRstInterface::CRstInterface() : context_(ProgramContext()) { UseMachineFileCalls(); }

RstContext& CRstInterface::ProgramContext() {
  static RstContext program;
  return program;
}

CRstInterface::~CRstInterface() { release(); }

void CRstInterface::release() {
  CloseFile();
  delete image_info_;
  image_info_ = nullptr;
  rst_free(pixels_);
  pixels_ = nullptr;
}

void CRstInterface::Swap(CRstInterface& other) {
  std::swap(context_, other.context_);
  std::swap(page_count_, other.page_count_);
  std::swap(image_info_, other.image_info_);
  std::swap(page_height_, other.page_height_);
  std::swap(page_width_, other.page_width_);
  std::swap(row_stride_, other.row_stride_);
  std::swap(bitmap_width_, other.bitmap_width_);
  std::swap(bitmap_height_, other.bitmap_height_);
  std::swap(x_resolution_, other.x_resolution_);
  std::swap(y_resolution_, other.y_resolution_);
  std::swap(pixels_, other.pixels_);
  std::swap(orientation_, other.orientation_);
  software_.swap(other.software_);
  std::swap(export_page_number_, other.export_page_number_);
  std::swap(export_failed_page_, other.export_failed_page_);
  std::swap(export_hit_input_, other.export_hit_input_);
  export_refusal_.swap(other.export_refusal_);
  export_progress_.swap(other.export_progress_);
  std::swap(export_cancelled_, other.export_cancelled_);
  std::swap(failure_, other.failure_);
  std::swap(incomplete_, other.incomplete_);
  incomplete_where_.swap(other.incomplete_where_);
  std::swap(last_target_width_, other.last_target_width_);
  std::swap(last_target_height_, other.last_target_height_);
  std::swap(opened_, other.opened_);
  opened_path_.swap(other.opened_path_);
  std::swap(opened_page_, other.opened_page_);
}

void CRstInterface::CloseFile() {
  if (image_info_ && opened_ && image_info_->storage == opened_.get()) image_info_->storage = nullptr;
  opened_.reset();
  opened_path_.clear();
  opened_page_ = 0;
}

std::unique_ptr<FileInputStorage> CRstInterface::take_opened(const char* path, uint32_t page) {
  if (!opened_ || !path || opened_path_ != path || opened_page_ != page) return nullptr;
  opened_path_.clear();
  opened_page_ = 0;
  return std::move(opened_);
}

bool CRstInterface::OpenPage(const char* path, uint32_t page) {
  return contained(context_, failure_, [&] { return open_page(path, page); });
}

bool CRstInterface::RenderPage(const char* path, int zoom, int mode, int angle, uint32_t page) {
  return contained(context_, failure_, [&] { return render_page(path, zoom, mode, angle, page); });
}

bool CRstInterface::open_page(const char* path, uint32_t page) {
  auto storage = std::make_unique<FileInputStorage>();
  if (!path || !storage->open(path)) return false;
  RstOwner<RstImageInfo> info(RstImageInfo::create(storage.get(), page));
  if (!info) return false;
  // A page without pixels cannot be shown or fitted.
  if (info->width <= 0 || info->height <= 0) return false;
  uint32_t count = info->page_count();
  // Orientation and Software belong to this file: a later file of another
  // format must not inherit them.
  int orientation = 1;
  std::string software;
  if (info->format.is_tiff()) {
    RstOwner<RstReadTIFFHeader> tiff(RstReadTIFF::private_header(storage.get(), 3));
    if (tiff) {
      if (tiff->orientation >= 1 && tiff->orientation <= 8) orientation = int(tiff->orientation);
      software = tiff->software;
    }
  }
  CloseFile();
  delete image_info_;
  image_info_ = info.release();
  // The render that shows the page reads the same open file.
  opened_ = std::move(storage);
  opened_path_ = path;
  opened_page_ = page;
  x_resolution_ = image_info_->x_resolution > 0 ? uint32_t(image_info_->x_resolution) : 72;
  y_resolution_ = image_info_->y_resolution > 0 ? uint32_t(image_info_->y_resolution) : 72;
  page_width_ = uint32_t(image_info_->width);
  page_height_ = uint32_t(image_info_->height);
  page_count_ = int(count);
  orientation_ = orientation;
  software_.swap(software);
  return true;
}

bool CRstInterface::render_page(const char* path, int zoom, int mode, int angle, uint32_t page) {
  if (!image_info_ || page_width_ == 0 || page_height_ == 0 || zoom <= 0) return false;
  // The file the description was read from, else opened again; the
  // description stops naming it when this render ends.
  std::unique_ptr<FileInputStorage> storage = take_opened(path, page);
  const bool described = storage != nullptr;
  struct Forget {
    RstImageInfo* info;
    InputStorage* storage;
    ~Forget() {
      if (info && info->storage == storage) info->storage = nullptr;
    }
  } forget{image_info_, storage.get()};
  if (!storage) {
    storage = std::make_unique<FileInputStorage>();
    if (!path || !storage->open(path)) return false;
  }

  // Target size, in 64 bits: large pages at large zooms must not wrap.
  const uint64_t w = page_width_, h = page_height_;
  uint64_t tw = last_target_width_, th = last_target_height_;
  target_size(w, h, x_resolution_, y_resolution_, zoom, mode, &tw, &th);
  const int turn = rst_normalize_angle(angle + orientation_turn(orientation_));
  const bool quarter = turn == 90 || turn == 270;
  const uint64_t out_w = quarter ? th : tw, out_h = quarter ? tw : th;
  const uint64_t stride = ((out_w * 24 + 31) / 32) * 4;
  // A bitmap beyond 2^31 - 1 bytes is refused like a failed allocation,
  // before anything is built.
  const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
  if (out_w > limit || out_h > limit || stride > limit / out_h) return false;

  // Warnings that rows are missing or undecodable, from the page's first
  // bytes on.
  PreviewFailureWatch rows;
  storage->seek(0);
  RstOwner<RstRead> top(described ? RstReadRaster::create_described(image_info_, page)
                                  : RstReadRaster::create(storage.get(), page));
  if (!top) return false;
  if (!widen_four_bits(top, *image_info_)) return false;

  if (!scale_and_turn(top, w, h, tw, th, orientation_, turn, rows)) return false;

  RstHeader last(top.get());
  const int line = top->line_size();
  if (last.bits_per_sample != 8 || last.samples_per_pixel != 3 || last.data_form != RstDataForm::raw ||
      uint64_t(last.width) != out_w || uint64_t(last.height) != out_h || uint64_t(line) != 3 * out_w)
    return false;

  uint8_t* bits = static_cast<uint8_t*>(rst_malloc(size_t(stride * out_h)));
  if (!bits) return false;
  // The first line (the top of the image) is the last row of the bitmap.
  for (uint64_t y = 0; y < out_h; ++y) {
    uint8_t* row = bits + (out_h - 1 - y) * stride;
    int got = 0;
    try {
      got = top->read(row);
    } catch (...) {
      rst_free(bits);
      throw;
    }
    if (got != line) {
      // A page that ended early after warning that rows are missing keeps
      // the rows read; the rest show as paper.
      if (rows.incomplete() == 0) {
        rst_free(bits);
        return false;
      }
      for (uint64_t rest = y; rest < out_h; ++rest) {
        uint8_t* paper = bits + (out_h - 1 - rest) * stride;
        std::memset(paper, 0xFF, size_t(line));
        std::memset(paper + line, 0, size_t(stride) - size_t(line));
      }
      break;
    }
    // The row's padding is cleared: a bitmap holds no bytes nobody wrote.
    std::memset(row + line, 0, size_t(stride) - size_t(line));
  }
  rst_free(pixels_);
  pixels_ = bits;
  bitmap_width_ = int(out_w);
  bitmap_height_ = int(out_h);
  row_stride_ = int(stride);
  last_target_width_ = tw;
  last_target_height_ = th;
  incomplete_ = rows.incomplete() > 0;
  incomplete_where_ = rows.first_incomplete_where();
  return true;
}

BITMAPINFOHEADER* CRstInterface::MakeBitmapInfo() const {
  BITMAPINFOHEADER* info = new (std::nothrow) BITMAPINFOHEADER;
  if (!info) return nullptr;
  std::memset(info, 0, sizeof *info);
  info->biSize = sizeof(BITMAPINFOHEADER);
  info->biWidth = bitmap_width_;
  info->biHeight = bitmap_height_;
  info->biPlanes = 1;
  info->biBitCount = 24;
  info->biCompression = 0;
  info->biSizeImage = 0;
  info->biXPelsPerMeter = 3780;
  info->biYPelsPerMeter = 3780;
  return info;
}

CRstInterface::MrcCoding CRstInterface::MapMrcOptions(int documentType, int maskCompression, int fgCompression,
                                                      int bgCompression, int fgReduction, int bgReduction,
                                                      int fgSubsampling, int bgSubsampling, int fgQuality,
                                                      int bgQuality, uint32_t y_resolution) {
  MrcCoding c;
  c.mode = documentType == 0 ? 1 : documentType == 1 ? 2 : 0;
  c.k = y_resolution > 100 ? 4 : 2;
  switch (maskCompression) {
    case 1: c.mask.reset(new RstMHOption(1, 0, 1, 0, 0)); break;
    case 2: c.mask.reset(new RstMROption(1, 0, 0, 0, c.k)); break;
    case 3: c.mask.reset(new RstMMROption(1, 0)); break;
    case 4: c.mask.reset(new RstEncodeJBIGT85Option(128, 0, 0)); break;
    default: break;
  }
  // "JBIG(T.43)" codes the layer's Lab samples as T.43 bit planes.
  if (fgCompression == 1) c.foreground.reset(new RstEncodeJPEGOption(fgQuality, sampling_code(fgSubsampling)));
  if (bgCompression == 1) c.background.reset(new RstEncodeJPEGOption(bgQuality, sampling_code(bgSubsampling)));
  if (fgCompression == 2) c.foreground.reset(new RstEncodeJBIGT43Option(128, 0, 200, 0));
  if (bgCompression == 2) c.background.reset(new RstEncodeJBIGT43Option(128, 0, 200, 0));
  c.foreground_reduction = uint32_t(fgReduction + 1);
  c.background_reduction = uint32_t(bgReduction + 1);
  return c;
}

// Every layer compression the dialog offers is written: only reductions
// are refused.
std::string CRstInterface::MrcChoiceRefusal(int documentType, int /*fgCompression*/, int /*bgCompression*/,
                                            int fgReduction, int bgReduction) {
  // Which layers the document type writes: text in colour has no
  // background, text and photo (fast) no foreground.
  const bool foreground = documentType != 1, background = documentType != 0;
  std::string reason;
  auto check = [&](bool written, const char* layer, int reduction) {
    if (!written || !reason.empty()) return;
    if (reduction == 2)
      reason =
          std::string("A camada ") + layer + " não pode ser reduzida a 1/3: o perfil M reduz as camadas a 1/2 ou 1/4.";
  };
  check(foreground, "FG", fgReduction);
  check(background, "BG", bgReduction);
  return reason;
}

bool CRstInterface::ExportMrc(const char* inputPath, const char* outputPath, int documentType, int maskCompression,
                              int fgCompression, int bgCompression, int fgReduction, int bgReduction, int fgSubsampling,
                              int bgSubsampling, int fgQuality, int bgQuality, int pageCount) {
  export_failed_page_ = 0;
  export_hit_input_ = false;
  export_cancelled_ = false;
  export_refusal_ = MrcChoiceRefusal(documentType, fgCompression, bgCompression, fgReduction, bgReduction);
  // A layer the document type leaves out takes no part in the file: its
  // choices must not stop the export.
  if (documentType == 0) bgCompression = 0, bgReduction = 0;
  if (documentType == 1) fgCompression = 0, fgReduction = 0;
  return contained(context_, failure_, [&] {
    if (!export_refusal_.empty()) return false;
    if (!inputPath || !outputPath || !*outputPath) return false;
    if (same_file(inputPath, outputPath)) {
      export_hit_input_ = true;
      return false;
    }
    MrcCoding coding = MapMrcOptions(documentType, maskCompression, fgCompression, bgCompression, fgReduction,
                                     bgReduction, fgSubsampling, bgSubsampling, fgQuality, bgQuality, y_resolution_);
    return export_mrc(inputPath, outputPath, coding, pageCount);
  });
}

bool CRstInterface::export_mrc(const char* input, const char* output, const MrcCoding& coding, int pageCount) {
  // The pages go to a file beside the output that takes its name only once
  // every page is written: a failed export leaves no part of a file, and an
  // earlier file of that name stays as it was.
  const std::string named(output);
  const size_t slash = named.find_last_of("/\\");
  const std::string temp = (slash == std::string::npos ? std::string() : named.substr(0, slash + 1)) + "~lindvar-" +
                           std::to_string(::getpid()) + ".tmp";
  std::string host_temp, host_output;
  if (!host_file(temp.c_str(), &host_temp) || !host_file(output, &host_output)) return false;
  // Only a file is replaced, and it keeps its permissions: a folder, a
  // device (/dev/null) or a pipe of that name stays as it is, and the export
  // fails.
  struct stat st {};
  const bool exists = ::stat(host_output.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return false;
  struct Discard {
    const std::string& path;
    bool keep = false;
    ~Discard() {
      if (keep) return;
      std::error_code e;
      std::filesystem::remove(path, e);
    }
  } discard{host_temp};
  // The file is made new: whatever had its name (a link left in a shared
  // folder, say) is removed, never written through.
  ::unlink(host_temp.c_str());
  const int made = ::open(host_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (made < 0) return false;
  ::close(made);
  if (!write_mrc_pages(input, temp.c_str(), coding, pageCount)) return false;
  export_failed_page_ = 0;
  // Through a link the file it names is replaced, as writing it would.
  std::error_code e;
  const auto target = std::filesystem::weakly_canonical(host_output, e);
  if (exists) ::chmod(host_temp.c_str(), st.st_mode & 07777);
  if (std::rename(host_temp.c_str(), e ? host_output.c_str() : target.c_str()) != 0) return false;
  discard.keep = true;
  return true;
}

bool CRstInterface::export_goes_on(int page, int pageCount, int permille) {
  if (export_cancelled_) return false;
  if (!export_progress_ || export_progress_(page, pageCount, permille)) return true;
  export_cancelled_ = true;
  return false;
}

bool CRstInterface::write_mrc_pages(const char* input, const char* output, const MrcCoding& coding, int pageCount) {
  FileOutputStorage out;
  RstWriteTIFFMultiPageManager* manager = nullptr;
  // Where the chain stood after the last complete page.
  uint32_t done_slot = 0, done_pages = 0;
  // Every exit, a report thrown included, ends the chain at the last
  // complete page and closes the output.
  struct Finish {
    FileOutputStorage& out;
    RstWriteTIFFMultiPageManager*& manager;
    uint32_t& slot;
    uint32_t& pages;
    ~Finish() {
      if (manager) {
        if (manager->pages_written != pages || manager->link_value != 0) {
          manager->pages_written = pages;
          manager->link_slot = slot;
          // Nonzero, so that the chain's end is written at that slot.
          manager->link_value = pages ? 0xFFFFFFFFu : 0;
        }
        try {
          manager->close();
        } catch (...) {
        }
      }
      out.close();
    }
  } finish{out, manager, done_slot, done_pages};

  for (int page = 1; page <= pageCount; ++page) {
    export_page_number_ = page;
    export_failed_page_ = page;
    if (!export_goes_on(page, pageCount, 0)) return false;
    FileInputStorage in;
    if (!in.open(input)) return false;
    // The page's own description: the bridge keeps describing the shown page.
    RstOwner<RstImageInfo> info(RstImageInfo::create(&in, uint32_t(page)));
    if (!info) return false;
    const uint32_t xr = info->x_resolution > 0 ? uint32_t(info->x_resolution) : 72;
    const uint32_t yr = info->y_resolution > 0 ? uint32_t(info->y_resolution) : 72;
    bool refused = false;
    std::unique_ptr<RstWriteTIFFMRCOption> option;
    {
      PreviewFailureWatch watch;
      option.reset(new RstWriteTIFFMRCOption(coding.mode, xr, yr, 0, coding.mask.get(), coding.background.get(),
                                             coding.foreground.get(), coding.background_reduction,
                                             coding.foreground_reduction));
      refused = watch.reported();
    }
    if (refused) return false;
    // The output is opened only once the first page's option stands: a
    // refused choice leaves an existing file as it was.
    if (!manager) {
      if (!out.open(output)) return false;
      manager = RstWriteTIFFMultiPageManager::create(&out, 0, 0x4949);
      if (!manager) return false;
    }

    RstOwner<RstRead> top(RstReadRaster::create(&in, uint32_t(page)));
    if (!top) return false;
    // The page as it is shown: 4-bit levels spread, colormaps expanded (the
    // page writer takes no colormapped page).
    if (!widen_four_bits(top, *info)) return false;
    if (RstHeader(top.get()).colormap && !stage(top, RstApplyColormap::create(top.get()))) return false;
    RstHeader h(top.get());
    if (h.bits_per_sample == 1 && h.samples_per_pixel == 1) {
      if (!stage(top, RstConvertBits1To8::create(top.get(), 0, 255))) return false;
      if (!stage(top, RstTransformColorTo::create(top.get(), RstColorType::itu_lab()))) return false;
    } else if (h.bits_per_sample == 8 && (h.samples_per_pixel == 1 || h.samples_per_pixel == 4)) {
      if (!stage(top, RstTransformColorTo::create(top.get(), RstColorType::itu_lab()))) return false;
    }

    // The progress is asked at each line the page writer pulls, wherever in
    // its work it pulls it, and after each step of the writer, so that a
    // stop answers within a page. The share told is that of the lines read.
    const uint64_t lines = uint64_t(RstHeader(top.get()).height);
    int permille = 0;
    if (export_progress_ &&
        !stage(top, ExportWatch::create(top.get(), [this, page, pageCount, lines, &permille](uint64_t n) {
                 permille = int(std::min<uint64_t>(999, n * 1000 / (lines ? lines : 1)));
                 return export_goes_on(page, pageCount, permille);
               })))
      return false;
    // The writer's whole-page steps (the layer split, the layers' coding)
    // ask too, between rows. The question is in force only while the writer
    // works: it leaves before the writer is torn down.
    RstOwner<RstWrite> writer;
    struct Ask {
      CRstInterface* self;
      int page, count;
      const int* permille;
    } ask{this, page, pageCount, &permille};
    RstContext asking = rst_context();
    asking.stop = [](void* data) {
      const Ask* a = static_cast<const Ask*>(data);
      return !a->self->export_goes_on(a->page, a->count, *a->permille);
    };
    asking.stop_data = &ask;
    std::optional<RstUseContext> use;
    use.emplace(asking);
    writer.attach(RstWriteTIFFMRC::create(top.get(), manager, option.get()));
    if (!writer) return false;
    top.release();  // the writer ends the pipeline
    while (writer->write() != 0)
      if (!export_goes_on(page, pageCount, permille)) return false;
    if (export_cancelled_) return false;
    const int32_t status = writer->status();
    use.reset();
    writer.reset();
    if (status < 1) return false;
    done_pages = manager->pages_written;
    done_slot = manager->link_slot;
  }
  return true;
}
