// TIFF page entry: private headers under the format enables, and the page
// node with its conversions.
#include "raster/formats/tiff/rst_read_tiff.h"

#include <memory>
#include <vector>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/formats/tiff/rst_read_tiff_mrc.h"
#include "raster/formats/tiff/rst_read_tiff_strips.h"

namespace {

// Turns a TIFF stream into a header and then into a chain of reader nodes that delivers the page.
// A probe builds the header, and check_page decides from the format enables and the status whether
// it is kept. The fuller create then wraps the page node in steps whose order matters: run-length
// data are decoded first, 1-bit colour is widened next, and L*a*b* is re-centred last, on 8-bit
// samples. The steps come from a table of creators, and a needed one that is not set ends the call
// with unsupported_option.
const char* const kCreateWhere = rst_where<RstReadTIFF::kReport, "create()">;

bool enabled(int byte) { return rst_format_enables().bytes[byte] != 0; }

bool usable(InputStorage* input) { return input && !input->is_closed(); }

struct HeaderRelease {
  void operator()(RstReadTIFFHeader* h) const { rst_release(h); }
};
using HeaderHolder = std::unique_ptr<RstReadTIFFHeader, HeaderRelease>;

// A checked header, or none (the header released).
RstReadTIFFHeader* checked(HeaderHolder header, const char* where) {
  if (!header) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  // On refusal the holder still owns the header and releases it on return; only a kept header is
  // handed out.
  if (!RstReadTIFF::check_page(header.get(), where)) return nullptr;
  return header.release();
}

// node = make(node) when make succeeds; a failing step keeps the node.
template <class F>
void wrap(RstOwner<RstRead>& node, F make) {
  // The owner keeps the node while make runs, so a failure loses nothing. On success it lets go
  // without freeing the node, which the new one reads from, and then holds the new one.
  RstRead* made = make(node.get());
  if (!made) return;
  node.release();
  node.attach(made);
}

}  // namespace

// The enables are tested before the status, so a page of a switched-off kind is refused without a
// report, even when its parse ended in an error.
bool RstReadTIFF::check_page(RstReadTIFFHeader* header, const char* where) {
  if (!enabled(RstFormatEnables::tiff)) return false;
  if (header->is_profile_m()) {
    if (!enabled(RstFormatEnables::tiff_fx_mrc)) return false;
  } else if (header->is_profile_l()) {
    if (!enabled(RstFormatEnables::tiff_jbig_color)) return false;
  } else if (header->is_profile_j()) {
    if (!enabled(RstFormatEnables::tiff_jbig)) return false;
  }
  int32_t status = header->status;
  if (status == 1) return true;
  if (status >= 2) {
    rst_report(status, where);
    return true;
  }
  // These two statuses refuse the page silently; the remaining failures are reported.
  if (status == RstCode::not_this_format || status == -206) return false;
  rst_report(status, where);
  return false;
}

RstReadTIFFHeader* RstReadTIFF::front_read(InputStorage* input, int32_t level) {
  return checked(HeaderHolder(rst_new<RstReadTIFFHeader>(input, level)), kFrontWhere);
}

RstReadTIFFHeader* RstReadTIFF::front_read(InputStorage* input, uint32_t page, int32_t level) {
  if (page == 0) return front_read(input, level);
  return checked(HeaderHolder(rst_new<RstReadTIFFHeader>(input, page, true, level)), kFrontWhere);
}

RstRead* RstReadTIFF::create(InputStorage* input, RstReadTIFFHeader* header, bool keep_rle) {
  if (!enabled(RstFormatEnables::tiff)) return nullptr;
  if (!usable(input)) {
    rst_report(RstCode::bad_argument, kCreateWhere);
    return nullptr;
  }
  if (!header) {
    HeaderHolder own(private_header(input, 3));
    if (!own) {
      rst_report(RstCode::not_this_format, kCreateWhere);
      return nullptr;
    }
    return create(input, own.get(), false);
  }
  // A mixed raster content page is composed by its own reader, whole.
  if (header->is_mrc_mask()) {
    if (!enabled(RstFormatEnables::tiff_fx_mrc)) return nullptr;
    return RstReadTIFFMRC::create(input, header, 0);
  }
  RstOwner<RstRead> node(RstReadTIFFOneIFD::create(input, header));
  if (!node) return nullptr;
  RstFormatCreators& creators = rst_format_creators();
  RstHeader h(node.get());
  if (h.data_form == RstDataForm::rle && !keep_rle) {
    if (!creators.decode_rle) {
      rst_report(RstCode::unsupported_option, kCreateWhere);
      return nullptr;
    }
    wrap(node, creators.decode_rle);
    // The step has changed the page's form, so the header is taken again; the tests below must see
    // the current node.
    h = RstHeader(node.get());
  }
  if (h.bits_per_sample == 1 && (h.samples_per_pixel == 3 || h.samples_per_pixel == 4)) {
    if (!creators.convert_bits_1_to_8) {
      rst_report(RstCode::unsupported_option, kCreateWhere);
      return nullptr;
    }
    wrap(node, [&](RstRead* source) { return creators.convert_bits_1_to_8(source, 0, 255); });
    h = RstHeader(node.get());
  }
  // CIE L*a*b*: a* and b* are signed bytes, re-centred at 128; L* and extra
  // samples pass unchanged. A one-sample page (L* only) needs no step.
  if (header->photometric_interpretation == 8 && h.samples_per_pixel > 1) {
    // The table holds 256 entries per sample, one for each byte value, so only 8-bit samples can
    // be looked up in it.
    if (h.bits_per_sample != 8 || h.samples_per_pixel > 255 || !creators.transform_color_lut) {
      if (h.bits_per_sample != 8)
        rst_report_cause(RstCode::unsupported_option, kCreateWhere, "CIE L*a*b* samples of %d bits are not read",
                         int(h.bits_per_sample));
      else rst_report(RstCode::unsupported_option, kCreateWhere);
      return nullptr;
    }
    std::vector<uint8_t> table(size_t(h.samples_per_pixel) * 256);
    // Sample c has its entries from c * 256. Adding 128 modulo 256 maps the signed range onto 0 to
    // 255: byte 0 gives 128, 127 gives 255, and 200, which is -56 signed, gives 328 - 256 = 72.
    for (size_t c = 0; c < size_t(h.samples_per_pixel); ++c)
      for (size_t i = 0; i < 256; ++i) table[c * 256 + i] = uint8_t(c == 1 || c == 2 ? i + 128 : i);
    RstRead* lab = creators.transform_color_lut(node.get(), table.data());
    // A page that cannot be re-centred is not delivered with signed a and b.
    if (!lab) return nullptr;
    node.release();
    node.attach(lab);
  }
  return node.release();
}

// Unlike the other create, this one never probes and adds only the run-length step, so 1-bit
// colour and signed a* and b* are not converted here.
RstRead* RstReadTIFF::create(InputStorage* input, RstReadTIFFHeader* header) {
  if (!header) {
    rst_report(RstCode::bad_argument, kCreateWhere);
    return nullptr;
  }
  RstOwner<RstRead> node(RstReadTIFFOneIFD::create(input, header));
  if (!node) return nullptr;
  if (RstHeader(node.get()).data_form == RstDataForm::rle) {
    RstFormatCreators& creators = rst_format_creators();
    if (!creators.decode_rle) {
      rst_report(RstCode::unsupported_option, kCreateWhere);
      return nullptr;
    }
    wrap(node, creators.decode_rle);
  }
  return node.release();
}
