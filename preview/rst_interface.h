// CRstInterface: the preview's one bridge to the raster library. It describes
// one page of a file (size, resolution, page count, and for TIFF files the
// first page's Orientation and Software), and renders a page at a zoom and
// rotation into a bottom-up 24-bit bitmap of blue-green-red rows padded to 4
// bytes. The file a description was read from stays open for the render that
// shows that page; every later render opens it again. Between calls it keeps
// the description and the bitmap, each replaced only by a call that succeeds.
// No call lets an exception out: a failure is false, and what the library
// reported is kept for the caller's message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdi_palette_icon.h"
#include "raster/core/base/rst_context.h"

class CDC;
class FileInputStorage;
class RstCodingOption;
class RstImageInfo;

class CRstInterface {
 public:
  // The last failure: whether the library reported one, its code and
  // where-text.
  struct Failure {
    bool reported = false;
    int32_t code = 0;
    std::string where;
  };

  // The export's choices turned into the page writer's options: layer mode,
  // mask and layer coding options (none: uncompressed), reductions and the
  // MR option's K.
  struct MrcCoding {
    uint32_t mode = 0;
    std::unique_ptr<RstCodingOption> mask;
    std::unique_ptr<RstCodingOption> background;
    std::unique_ptr<RstCodingOption> foreground;
    uint32_t background_reduction = 1;
    uint32_t foreground_reduction = 1;
    int32_t k = 2;
    MrcCoding();
    ~MrcCoding();
    MrcCoding(MrcCoding&&) noexcept;
    MrcCoding& operator=(MrcCoding&&) noexcept;
  };

  CRstInterface();
  virtual ~CRstInterface();
  CRstInterface(const CRstInterface&) = delete;
  CRstInterface& operator=(const CRstInterface&) = delete;

  // The program's reading limits, the library's defaults until the program
  // raises them at its start; each bridge takes them when it is made.
  static RstContext& ProgramContext();
  // The context this bridge reads, renders and exports under, on whatever
  // thread it is called.
  void SetReadingContext(const RstContext& context) { context_ = context; }
  const RstContext& ReadingContext() const { return context_; }

  // Describes page (1-based) of the file. False leaves the last description.
  // The file stays open for the next render of that page.
  bool OpenPage(const char* path, uint32_t page);
  // Closes the file OpenPage left open when no render of it follows.
  void CloseFile();
  // Renders the page described last: zoom percent, mode 0 (pixels), 1 (72
  // dots per inch) or 2 (fit: the axis of lower resolution stretched),
  // clockwise angle in degrees added to the file's orientation. False leaves
  // the last bitmap.
  bool RenderPage(const char* path, int zoom, int mode, int angle, uint32_t page);
  // Paints the bitmap 1:1 at the context's logical origin; false without
  // one (preview/window).
  bool Draw(CDC* pDC);
  // The bitmap's 40-byte header; the caller deletes it. Null when memory ran
  // out.
  BITMAPINFOHEADER* MakeBitmapInfo() const;

  int GetDisplayWidth() const { return bitmap_width_; }
  int GetDisplayHeight() const { return bitmap_height_; }
  uint32_t GetWidth() const { return page_width_; }
  uint32_t GetHeight() const { return page_height_; }
  uint32_t GetXResolution() const { return x_resolution_; }
  uint32_t GetYResolution() const { return y_resolution_; }
  int GetPageCount() const { return page_count_; }
  RstImageInfo* GetImageInfo() const { return image_info_; }
  std::string GetSoftwareText() const { return software_; }
  int GetOrientation() const { return orientation_; }
  // The bitmap's rows, bottom row first; null when none was rendered.
  const uint8_t* GetBits() const { return pixels_; }
  int GetRowStride() const { return row_stride_; }
  const Failure& GetLastFailure() const { return failure_; }
  // Whether the last bitmap lacks rows a reader could not read whole
  // (missing or undecodable data), and the first such report's where-text.
  // The rows of the page as read from the first such report on show as
  // paper, however the page is turned or mirrored.
  bool IsIncomplete() const { return incomplete_; }
  const std::string& GetIncompleteWhere() const { return incomplete_where_; }

  // The export's option mapping; y_resolution is the shown page's.
  static MrcCoding MapMrcOptions(int documentType, int maskCompression, int fgCompression, int bgCompression,
                                 int fgReduction, int bgReduction, int fgSubsampling, int bgSubsampling, int fgQuality,
                                 int bgQuality, uint32_t y_resolution);
  // Writes pages 1 to pageCount of the input as one TIFF-FX profile M file.
  // Pages are written as they are shown (4-bit levels spread, colormaps
  // expanded). The bridge keeps describing the shown page. An output that
  // names the input file, or a refused choice, is refused before anything is
  // opened; a failure keeps the pages completed so far as a valid file, and
  // removes the output when no page was completed. False names the failing
  // page (0: none, the output itself).
  bool ExportMrc(const char* inputPath, const char* outputPath, int documentType, int maskCompression,
                 int fgCompression, int bgCompression, int fgReduction, int bgReduction, int fgSubsampling,
                 int bgSubsampling, int fgQuality, int bgQuality, int pageCount);
  // Told as the export goes: the page being written (1-based), the page
  // count and the share of that page written, in thousandths. It is asked
  // before each page and between the lines of a page; false stops the
  // export, which then leaves no file (and an earlier one as it was).
  using ExportProgress = std::function<bool(int page, int pageCount, int permille)>;
  void SetExportProgress(ExportProgress progress) { export_progress_ = std::move(progress); }
  // Whether the last export was stopped by its progress.
  bool ExportCancelled() const { return export_cancelled_; }
  // Why the dialog's choices cannot be written, in the words the message
  // shows; empty when they can. Only the layers the document type writes
  // count.
  static std::string MrcChoiceRefusal(int documentType, int fgCompression, int bgCompression, int fgReduction,
                                      int bgReduction);
  // The refusal of the last export's choices (nothing was opened), or empty.
  const std::string& GetExportRefusal() const { return export_refusal_; }
  int GetExportFailedPage() const { return export_failed_page_; }
  bool ExportHitInput() const { return export_hit_input_; }

  // Exchanges everything with another bridge (the document tries a file or
  // page on a fresh bridge and takes it over only when it worked).
  void Swap(CRstInterface& other);

 private:
  bool open_page(const char* path, uint32_t page);
  // The storage OpenPage left open when it is of this path and page.
  std::unique_ptr<FileInputStorage> take_opened(const char* path, uint32_t page);
  bool render_page(const char* path, int zoom, int mode, int angle, uint32_t page);
  void release();
  bool export_mrc(const char* input, const char* output, const MrcCoding& coding, int pageCount);
  // The pages of export_mrc, written to output as they come.
  bool write_mrc_pages(const char* input, const char* output, const MrcCoding& coding, int pageCount);
  // Asks the progress, if any; false (and cancelled) when it stops the export.
  bool export_goes_on(int page, int pageCount, int permille);

  RstContext context_;
  int page_count_ = 0;
  RstImageInfo* image_info_ = nullptr;
  uint32_t page_height_ = 0;
  uint32_t page_width_ = 0;
  int row_stride_ = 0;
  int bitmap_width_ = 0;
  int bitmap_height_ = 0;
  uint32_t x_resolution_ = 72;
  uint32_t y_resolution_ = 72;
  uint8_t* pixels_ = nullptr;
  int orientation_ = 1;
  std::string software_;
  int export_page_number_ = 1;
  int export_failed_page_ = 0;
  bool export_hit_input_ = false;
  std::string export_refusal_;
  ExportProgress export_progress_;
  bool export_cancelled_ = false;
  Failure failure_;
  bool incomplete_ = false;
  std::string incomplete_where_;
  // The unturned target size of the last render, for a render in another mode.
  uint64_t last_target_width_ = 0;
  uint64_t last_target_height_ = 0;
  // The file the description was read from, until the render of its page.
  std::unique_ptr<FileInputStorage> opened_;
  std::string opened_path_;
  uint32_t opened_page_ = 0;
};
