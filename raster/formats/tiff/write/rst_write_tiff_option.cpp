// Building TIFF write options and a writer's page option.
#include "raster/formats/tiff/write/rst_write_tiff_option.h"

#include <string>

#include "raster/codecs/jpeg/rst_jpeg_option.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/tiff/write/rst_write_tiff.h"

namespace {

// The copy is the option's own, so the caller may change or free the original afterwards; null
// gives an empty pointer.
RstCountedPtr<RstCodingOption> clone_of(const RstCodingOption* option) {
  RstCountedPtr<RstCodingOption> p;
  if (option) p.reset(option->clone());
  return p;
}

// New values are 0; true only when the list ends up with exactly two, so that callers may index 0
// and 1.
bool two_values(std::vector<uint32_t>& list) { return rst_resize(list, 2, 0u) && list.size() == 2; }

}  // namespace

RstWriteTIFFOption::RstWriteTIFFOption(uint32_t x_res, uint32_t y_res, int32_t encode_type, uint32_t rows,
                                       const RstCodingOption* option)
    : coding_option(clone_of(option)) {
  // These are data form codes, not TIFF Compression values; set_encode_type does the translation.
  // A coding option must be of the very type given, and type 0 needs none. On refusal the
  // resolutions, rows and encode type of the arguments are not taken over.
  bool known = encode_type == 0 || encode_type == 1 || encode_type == 2 || encode_type == 3 || encode_type == 4 ||
               encode_type == 6 || encode_type == 7 || encode_type == 10;
  if (x_res == 0 || y_res == 0 || !known || (option && option->encode_type() != encode_type)) {
    rst_report(RstCode::bad_argument, rst_where_made<RstWriteTIFFOption::kReport>);
    return;
  }
  x_resolution = RstRational::from_double(x_res);
  y_resolution = RstRational::from_double(y_res);
  rows_per_strip = rows;
  // Comes before the test of the Compression below, which depends on it.
  set_encode_type(encode_type);
  coding_option = clone_of(option);
  const auto* jpeg = dynamic_cast<const RstEncodeJPEGOption*>(option);
  if (compression.value() == 6 || jpeg) {
    // Both factors start at 1, no subsampling, and stay so unless a JPEG coding option names a
    // known sampling.
    if (!rst_resize(ycbcr_subsampling, 2, uint16_t(1))) {
      rst_report(RstCode::no_memory, rst_where_made<RstWriteTIFFOption::kReport>);
      return;
    }
    if (jpeg)
      if (const RstJPEGSampling::Entry* e = RstJPEGSampling::find(jpeg->sampling)) {
        ycbcr_subsampling[0] = uint16_t(e->horizontal);
        ycbcr_subsampling[1] = uint16_t(e->vertical);
      }
  }
}

// Only the header is taken; the coding option stays empty, so the writers fall back on their
// defaults.
RstWriteTIFFOption::RstWriteTIFFOption(const RstWriteTIFFHeader& header) : RstWriteTIFFHeader(header) {}

// The coding option is shared with the other object, not cloned as in the constructor from
// arguments: a change through one is seen by both.
RstWriteTIFFOption::RstWriteTIFFOption(const RstWriteTIFFOption& other)
    : RstWriteTIFFHeader(other), coding_option(other.coding_option) {}

RstWriteTIFFOption::~RstWriteTIFFOption() = default;

// Works on a local page, so the caller's option is never changed: the header is taken from the
// option, fitted to the source, given the Compression of copied data, checked, and only then
// copied to the heap for the caller to own. Null comes back when one of these steps fails.
RstWriteTIFFOption* RstWriteTIFFOption::for_source(const RstHeader& source, const RstWriteTIFFOption* option,
                                                   Data data) {
  RstWriteTIFFOption page(200, 200, 0, 0, nullptr);
  if (option) {
    // The cast copies the header part alone and replaces the 200 dpi defaults; the coding option
    // follows separately and is shared.
    static_cast<RstWriteTIFFHeader&>(page) = *option;
    page.coding_option = option->coding_option;
  }
  // Lengths in the option belong to data coded earlier. New strips get their byte counts as they
  // are written, while copied data keeps the ones given.
  if (data == Data::new_coded) {
    page.strip_byte_counts.clear();
    page.tile_byte_counts.clear();
    page.jpeg_interchange_format_length = 0;
  }
  bool ok = page.rst_header(source, true);
  if (ok && data == Data::copied) {
    // The page declares what the copied data is; MH data under Modified
    // Huffman and JPEG data under old-style JPEG keep the option's Compression.
    uint32_t c = page.compression.value();
    int32_t form = source.data_form;
    // Otherwise the source decides: MR data under an option of Compression 4 is declared as MR,
    // since a reader would fail to decode it as MMR.
    if (!(c == 2 && form == RstDataForm::mh) && !(c == 6 && form == RstDataForm::jpeg)) {
      switch (form) {
        case RstDataForm::raw:
        case RstDataForm::mh:
        case RstDataForm::mr:
        case RstDataForm::mmr:
        case RstDataForm::jpeg:
        case RstDataForm::jbig:
        case RstDataForm::jbig_color:
        case RstDataForm::packbits:
        case RstDataForm::lzw:
        case RstDataForm::lzw_2: page.set_encode_type(form); break;
        default:
          // A coding TIFF cannot declare.
          rst_report(RstCode::bad_argument, kRstWriteRasterOptionTIFFReport.text);
          ok = false;
      }
    }
  }
  if (ok) {
    int32_t status = 1;
    std::string message;
    if (!RstWriteTIFF::valid_option(page, status, &message)) {
      rst_report(status, message.c_str());
      ok = false;
    }
  }
  if (!ok) return nullptr;
  RstWriteTIFFOption* made = rst_new<RstWriteTIFFOption>(page);
  if (!made) rst_report(RstCode::no_memory, rst_where_made<kReport>);
  return made;
}

// The page itself is the mask, so the mask's coding option goes to the base class, while the
// layers' options are cloned here. layer_mode is stored unchecked; the page writer's create
// refuses values other than 0, 1 and 2.
RstWriteTIFFMRCOption::RstWriteTIFFMRCOption(uint32_t layer_mode, uint32_t x_res, uint32_t y_res, uint32_t rows,
                                             const RstCodingOption* mask, const RstCodingOption* background,
                                             const RstCodingOption* foreground, uint32_t background_reduction,
                                             uint32_t foreground_reduction)
    : RstWriteTIFFOption(x_res, y_res, mask ? mask->encode_type() : 0, rows, mask),
      background_reduction(background_reduction),
      foreground_reduction(foreground_reduction),
      layer_mode(layer_mode),
      foreground_option(clone_of(foreground)),
      background_option(clone_of(background)) {
  static const char* const where = rst_where_made<RstWriteTIFFMRCOption::kReport>;
  auto reduction = [](uint32_t r) { return r == 1 || r == 2 || r == 4 || r == 8; };
  // Colour layers are coded as JPEG or T.43 (colour JBIG), or left raw.
  auto layer = [](const RstCodingOption* o) {
    return !o || o->encode_type() == RstDataForm::jpeg || o->encode_type() == RstDataForm::jbig_color;
  };
  if (!layer(background) || !layer(foreground) || !reduction(background_reduction) ||
      !reduction(foreground_reduction)) {
    rst_report(RstCode::bad_argument, where);
    return;
  }
  // 16 marks a mixed raster content image and 2 a page of a multi-page document. The bridge's
  // initiate leaves the value alone for mask pages.
  new_subfile_type = 18;
  if (!two_values(image_layer)) {
    rst_report(RstCode::no_memory, where);
    return;
  }
  // The first ImageLayer value 2 names the mask layer; the second stays 0.
  image_layer[0] = 2;
}

// The header is taken as it stands: NewSubfileType and ImageLayer are not set here, unlike in the
// constructor above.
RstWriteTIFFMRCOption::RstWriteTIFFMRCOption(const RstWriteTIFFHeader& header) : RstWriteTIFFOption(header) {}

RstWriteTIFFMRCChildOption::RstWriteTIFFMRCChildOption(uint32_t x_res, uint32_t y_res, const RstCodingOption* option)
    : RstWriteTIFFOption(x_res, y_res, option ? option->encode_type() : 0, 0, option) {
  // A layer image is no page of its own, so bit 1 is missing here, against 18 for the mask page.
  // Both ImageLayer values start at 0, as the constructor is not told which layer the image
  // belongs to.
  new_subfile_type = 16;
  if (!two_values(image_layer)) rst_report(RstCode::no_memory, rst_where_made<RstWriteTIFFMRCChildOption::kReport>);
}
