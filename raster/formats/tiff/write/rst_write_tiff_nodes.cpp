// The TIFF writer nodes and their creates.
#include "raster/formats/tiff/write/rst_write_tiff_nodes.h"

#include <cmath>
#include <memory>

#include "raster/codecs/ccitt/rst_encode_ccitt.h"
#include "raster/codecs/jbig/rst_jbig_option.h"
#include "raster/codecs/jpeg/rst_jpeg_option.h"
#include "raster/codecs/jbig/rst_push_write_jbig.h"
#include "raster/codecs/rst_pack_bits.h"
#include "raster/codecs/jpeg/rst_write_jpeg.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_code_source.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/core/write/rst_write_code.h"
#include "raster/core/write/rst_write_raw.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/formats/tiff/rst_swap_samples_16.h"
#include "raster/formats/tiff/write/rst_write_jbig.h"
#include "raster/formats/tiff/write/rst_write_tiff.h"
#include "raster/formats/tiff/write/rst_write_tiff_file_structure.h"

// The bridge writes one page: initiate puts out the IFD, then next_tile records where each strip
// starts and ends around the chain that create_encoder makes for it. The page's header is copied
// into the node, and its byte order is replaced by the manager's, so that the pages of a file
// agree whatever their options say. The static creates check the source, build a page option
// fitted to it and hand both to build, which makes the window and the node.
RstWriteTIFFBridge::RstWriteTIFFBridge(RstNestedProcess* window, RstWriteTIFFMultiPageManager* m,
                                       const RstWriteTIFFOption& page)
    : RstWriteTiles(window, m->storage, page.strip_specs) {
  RstWriteTIFFBase::header = page;
  RstWriteTIFFBase::header.byte_order = m->byte_order;
  manager = m;
  RstWriteTIFFBase::output = m->storage;
  coding_option = page.coding_option;
}

// The page counts only when its writer goes away, not when its IFD is written. write_header reads
// this count to decide on the file header and page_start to decide on linking, so the writer of
// one page has to be gone before the next one is initiated.
RstWriteTIFFBridge::~RstWriteTIFFBridge() {
  if (manager) manager->count_page();
}

// With one expected page the mask 0xFFFFFFFD clears bit 1 of NewSubfileType, so 2 becomes 0; with
// another count only bit 1 is kept, so 3 becomes 2. Bits are only cleared here, never set: an
// option without bit 1 stays without it. Mask pages keep their value.
bool RstWriteTIFFBridge::initiate() {
  // A single-page file is no page of a multi-page document.
  if (!RstWriteTIFFBase::header.is_mrc_mask())
    RstWriteTIFFBase::header.new_subfile_type &= manager->expected_pages == 1 ? 0xFFFFFFFDu : 2u;
  return write_header() > 0;
}

uint32_t RstWriteTIFFBridge::write_header() {
  // Taken before the file header and the padding of page_start, so that both are part of the byte
  // count returned.
  int32_t start = RstWriteTIFFBase::output->tell();
  // Child managers have writes_header 0, so the first layer IFD goes out without a second file
  // header inside the file.
  if (manager->pages_written == 0 && manager->writes_header) {
    if (RstWriteTIFFImageFileHeader(manager->byte_order).write(RstWriteTIFFBase::output) != 8) {
      rst_report(RstCode::io_failure, rst_where<RstWriteTIFF::kReport, "write_header() - can't write IFH">);
      return 0;
    }
  }
  // Has to stand between file header and IFD: it moves an odd position up to an even one and
  // points the previous IFD there, which is right only if this IFD is the very next thing written.
  manager->page_start();
  if (RstWriteTIFFBase::header.write(RstWriteTIFFBase::output) == 0) return 0;
  // Remembered for the next page's page_start, which overwrites this pointer, or for
  // terminate_chain, which sets it to 0.
  manager->set_link(RstWriteTIFFBase::header.next_ifd_offset(), RstWriteTIFFBase::header.next_ifd_slot_position());
  return uint32_t(RstWriteTIFFBase::output->tell() - start);
}

bool RstWriteTIFFBridge::begin_strip() {
  if (RstWriteTIFFBase::header.record_strip_offset(RstWriteTIFFBase::output)) return true;
  fail(RstCode::io_failure);
  return false;
}

bool RstWriteTIFFBridge::end_strip() {
  // The first call comes before any strip has been written, so there is no byte count to record;
  // it only clears the flag.
  if (first_strip) {
    first_strip = 0;
    return true;
  }
  if (RstWriteTIFFBase::header.record_strip_byte_count(RstWriteTIFFBase::output)) return true;
  fail(RstCode::io_failure);
  return false;
}

// The strip in work is ended before its byte count is recorded. The test for strips left comes
// after end_strip, so the call that finds none still records the last strip's count before it
// returns false.
bool RstWriteTIFFBridge::next_tile() {
  end_tile();
  if (!end_strip()) return false;
  if (!specs || next_index >= specs->size()) return false;
  if (!begin_strip()) return false;
  return RstWriteTiles::next_tile();
}

namespace {

// The checks every create makes first; false after reporting -2.
bool usable(RstRead* source, RstWriteTIFFMultiPageManager* manager, const char* where) {
  if (!source || !manager || !manager->storage || manager->storage->is_closed()) {
    rst_report(RstCode::bad_argument, where);
    return false;
  }
  return true;
}

// The node over a window for the page option; none when something failed
// (reported). The window is let go again on failure; the source stays the
// caller's through the guard.
template <class Node>
Node* build(RstRead* source, RstWriteTIFFMultiPageManager* manager, std::unique_ptr<RstWriteTIFFOption> page,
            RstCreateGuard& guard) {
  // The page is freed when build returns, on success too. The node therefore copies the header and
  // shares the counted coding option, and must not keep a pointer to the page itself.
  if (!page) return nullptr;
  RstCountedPtr<RstTileSpecArray>& specs = page->tile_specs();
  if (!specs || specs->size() == 0) return nullptr;
  RstNestedProcess* window = RstWriteTiles::make_window(source, *specs);
  if (!window) return nullptr;
  Node* node = rst_new<Node>(window, manager, *page);
  if (!node) {
    window->end();
    rst_report(RstCode::no_memory, "rst_create_end()");
    return nullptr;
  }
  return rst_create_end(node, guard);
}

bool zero_height(RstRead* source, const char* where) {
  RstHeader h(source);
  // A negative height is refused as well as 0.
  if (h.height > 0) return false;
  rst_report(RstCode::unsupported_form, where);
  return true;
}

}  // namespace

RstWriteTIFFCode* RstWriteTIFFCode::create(RstRead* source, RstWriteTIFFMultiPageManager* manager,
                                           const RstWriteTIFFOption* option) {
  static const char* const where = rst_where<kReport, "create()">;
  RstCreateGuard guard(source);
  if (!usable(source, manager, where)) return nullptr;
  if (!option) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  if (zero_height(source, where)) return nullptr;
  RstHeader h(source);
  // The data is passed on as it is, so the page keeps the option's byte counts and for_source sets
  // the Compression by the source's data form.
  std::unique_ptr<RstWriteTIFFOption> page(RstWriteTIFFOption::for_source(h, option, RstWriteTIFFOption::Data::copied));
  return build<RstWriteTIFFCode>(source, manager, std::move(page), guard);
}

RstWrite* RstWriteTIFFCode::create_encoder(RstRead* window, OutputStorage* out) {
  // The last argument is the bit reversal, off here: the coded bytes go out unchanged whatever the
  // page's FillOrder.
  return RstWriteCode::create(window, out, false);
}

RstWriteTIFFRaw* RstWriteTIFFRaw::create(RstRead* source, RstWriteTIFFMultiPageManager* manager,
                                         const RstWriteTIFFOption* option) {
  static const char* const where = rst_where<kReport, "create()">;
  RstCreateGuard guard(source);
  if (!usable(source, manager, where)) return nullptr;
  // The option may be left out; for_source then starts from a 200 by 200 dpi page.
  if (option && option->compression.value() != 1) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  // A source of coded data is refused even when its header says raw, hence the test of its type as
  // well.
  if (h.data_form != RstDataForm::raw || dynamic_cast<RstCodeSource*>(source)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (zero_height(source, where)) return nullptr;
  std::unique_ptr<RstWriteTIFFOption> page(
      RstWriteTIFFOption::for_source(h, option, RstWriteTIFFOption::Data::new_coded));
  return build<RstWriteTIFFRaw>(source, manager, std::move(page), guard);
}

// The method hides the field of the same name, so the field needs its class name in front. The
// cast picks the base class's rst_header, which fills h from the page.
void RstWriteTIFFRaw::header(RstHeader& h) { static_cast<RstTIFF6Header&>(RstWriteTIFFBase::header).rst_header(h); }

RstWrite* RstWriteTIFFRaw::create_encoder(RstRead* window, OutputStorage* out) {
  RstHeader h(window);
  // Bits of a line rounded up to whole bytes: 1700 pixels of 1 bit give (1700 + 7) / 8 = 213. The
  // first factor is 64 bits wide, so the product is not cut off at 32 bits.
  int64_t stride = (int64_t{h.samples_per_pixel} * h.width * h.bits_per_sample + 7) / 8;
  bool reverse = RstWriteTIFFBase::header.fill_order == 2;
  if (h.bits_per_sample != 16 || RstWriteTIFFBase::header.is_little_endian())
    return RstWriteRaw::create(window, out, int32_t(stride), false, reverse);
  // 16-bit samples go most significant byte first into a big-endian file.
  RstRead* swapped = RstSwapSamples16::create(window);
  if (!swapped) return nullptr;
  RstWrite* writer = RstWriteRaw::create(swapped, out, int32_t(stride), false, reverse);
  if (!writer) swapped->end();
  return writer;
}

namespace {

// T.43 codes 8-bit gray as L*: reverse gray is turned into gray, gray into
// L*. input becomes the last node made; false when one cannot be made
// (reported by its create, or here when no creator is registered).
bool jbig_color_input(RstRead* source, RstRead*& input, const char* where) {
  RstHeader h(input);
  // Colormap images hold indexes, not gray levels, so they pass unchanged, as do sources without a
  // colour type.
  if (!h.color_type || h.colormap) return true;
  if (h.color_type->is_gray_reverse()) {
    RstRead* (*reverse)(RstRead*) = rst_format_creators().reverse_gray;
    if (!reverse) {
      rst_report(RstCode::unsupported_option, where);
      return false;
    }
    input = reverse(input);
    if (!input) return false;
    // Read again, since the node just made has another colour type; the gray test below would
    // otherwise still see reverse gray. A reverse gray source thus gets two nodes, a gray one gets
    // one and an L* one gets none.
    h = RstHeader(input);
  }
  if (!h.color_type || !h.color_type->is_gray() || h.color_type->is_lstar()) return true;
  RstRead* (*transform)(RstRead*, RstColorType*) = rst_format_creators().transform_color_to;
  RstRead* converted = transform ? transform(input, RstColorType::default_lstar()) : nullptr;
  if (!transform) rst_report(RstCode::unsupported_option, where);
  if (!converted) {
    // Ends the reverse gray node if one was made; the source itself stays the caller's.
    if (input != source) input->end();
    return false;
  }
  input = converted;
  return true;
}

}  // namespace

// Must name the same Compressions as the switch in create_encoder: create asks here before the
// node is built, while a gap in the switch would show only at the first strip, after the IFD.
bool RstEncodeAndWriteTIFF::has_encoder(uint32_t compression) {
  return compression == 2 || compression == 3 || compression == 4 || compression == 6 || compression == 7 ||
         compression == 9 || compression == 10 || compression == 32773;
}

namespace {

// The chroma sampling of a JPEG page: the coding option's, else 4:2:0. Only
// YCbCr and Lab pages sub-sample: other three-channel data would have two of
// its colour channels halved, which no TIFF reader undoes.
uint32_t jpeg_page_sampling(const RstCodingOption* option, const RstColorType* type) {
  // Tested before the coding option, so an RGB page gets 4:4:4 even when its option asks for
  // 4:2:0.
  if (!type || (!type->is_ycbcr() && !type->is_lab())) return RstJPEGSampling::s444;
  if (const auto* jpeg = dynamic_cast<const RstEncodeJPEGOption*>(option)) return jpeg->sampling;
  return RstJPEGSampling::s420;
}

// Dots per inch of a resolution field (200 without unit).
int32_t page_dpi(const RstWriteTIFFHeader& hd, const RstRational& resolution) {
  if (hd.resolution_unit == 2) return int32_t(std::lround(resolution.to_double()));
  // Dots per centimetre to dots per inch: 78.74 * 2.54 = 199.9996, rounded to 200.
  if (hd.resolution_unit == 3) return int32_t(std::lround(resolution.to_double() * 2.54));
  return 200;
}

}  // namespace

RstEncodeAndWriteTIFF* RstEncodeAndWriteTIFF::create(RstRead* source, RstWriteTIFFMultiPageManager* manager,
                                                     const RstWriteTIFFOption* option) {
  static const char* const where = rst_where<kReport, "create()">;
  RstCreateGuard guard(source);
  if (!usable(source, manager, where)) return nullptr;
  if (!option || option->compression.value() == 1) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  RstWriteTIFFHeader check;
  // Takes only the header part of the option, enough to ask whether it can write the source; the
  // caller's option is left alone.
  check = *option;
  if ((h.data_form != RstDataForm::raw && h.data_form != RstDataForm::rle) || !check.can_write(h)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (zero_height(source, where)) return nullptr;
  // A Compression without encoder is refused before anything is written.
  uint32_t c = option->compression.value();
  if (!has_encoder(c)) {
    rst_report(RstCode::unsupported_option, rst_where<kReport, "create_encoder()">);
    return nullptr;
  }
  // The CCITT encoders take reverse gray (0 white).
  RstRead* input = source;
  if (h.color_type && h.color_type->is_gray() && (c == 2 || c == 3 || c == 4)) {
    RstRead* (*reverse)(RstRead*) = rst_format_creators().reverse_gray;
    if (!reverse) {
      rst_report(RstCode::unsupported_option, where);
      return nullptr;
    }
    input = reverse(source);
    if (!input) return nullptr;
  }
  if (c == 10 && !jbig_color_input(source, input, where)) return nullptr;
  // From here on the page is fitted to the converted input, not the source, so that the IFD
  // describes the samples that are really coded, such as L* in place of gray.
  RstHeader ih(input);
  if (c == 10 && !RstPushWriteT43::accepts(ih)) {
    // A form T.43 has no coding for would end the page at its first strip.
    rst_report(RstCode::unsupported_form, where);
    if (input != source) input->end();
    return nullptr;
  }
  std::unique_ptr<RstWriteTIFFOption> page(
      RstWriteTIFFOption::for_source(ih, option, RstWriteTIFFOption::Data::new_coded));
  // The option's own values are replaced by what create_encoder will use, since it asks
  // jpeg_page_sampling too; 4:2:0 gives 2 and 2. Both calls must stay the same, or the IFD would
  // contradict the JPEG data.
  if (page && (c == 6 || c == 7) && page->ycbcr_subsampling.size() == 2) {
    // YCbCrSubSampling says how the JPEG data is sampled.
    if (const RstJPEGSampling::Entry* e =
            RstJPEGSampling::find(jpeg_page_sampling(page->coding_option.get(), ih.color_type))) {
      page->ycbcr_subsampling[0] = uint16_t(e->horizontal);
      page->ycbcr_subsampling[1] = uint16_t(e->vertical);
    }
  }
  RstEncodeAndWriteTIFF* node = build<RstEncodeAndWriteTIFF>(input, manager, std::move(page), guard);
  // The guard was given the source only, so a conversion node made here has to be ended here.
  if (!node && input != source) input->end();
  return node;
}

void RstEncodeAndWriteTIFF::header(RstHeader& h) {
  static_cast<RstTIFF6Header&>(RstWriteTIFFBase::header).rst_header(h);
}

bool rst_tiff_bilevel_strip_compression(uint32_t compression) {
  return compression == 3 || compression == 4 || compression == 9;
}

RstWrite* rst_tiff_bilevel_strip_writer(const RstWriteTIFFHeader& hd, const RstCodingOption* coding, RstRead* window,
                                        OutputStorage* out) {
  bool reverse = hd.fill_order == 2;
  // K by the vertical resolution in dots per inch (200 without unit).
  double dpi = 200;
  // Rounded before the comparison with 100 below: 39.4 dots per centimetre are 100.076 dpi, which
  // becomes 100 and so gets K 2 instead of 4.
  if (hd.resolution_unit == 2) dpi = std::round(hd.y_resolution.to_double());
  if (hd.resolution_unit == 3) dpi = std::round(hd.y_resolution.to_double() * 2.54);
  // Bit 2 of T4Options asks for fill bits before the EOL codes, bit 0 for two-dimensional coding:
  // a value of 5 gives MR with fill, 4 gives MH with fill.
  uint8_t fill = (hd.t4_options >> 2) & 1;
  RstRead* encoder = nullptr;
  switch (hd.compression.value()) {
    case 3:
      if (hd.t4_options & 1) {
        RstMROption o(1, 0, 0, fill, dpi <= 100 ? 2 : 4);
        encoder = RstEncodeMR::create(window, &o);
      } else {
        RstMHOption o(1, 0, 1, 0, fill);
        encoder = RstEncodeMH::create(window, &o);
      }
      break;
    case 4: {
      RstMMROption o(1, 0);
      encoder = RstEncodeMMR::create(window, &o);
      break;
    }
    case 9: {
      // The JBIG writers write the strip themselves, bit-reversed for FillOrder 2.
      RstEncodeJBIGT85Option fallback(128, 0, 0);
      // Null when there is no coding option or one of another kind; the fallback serves then.
      auto* o = dynamic_cast<const RstEncodeJBIGT85Option*>(coding);
      return RstWriteJBIGT85::create(window, out, o ? o : &fallback, reverse);
    }
    default: return nullptr;
  }
  if (!encoder) return nullptr;
  RstWrite* writer = RstWriteCode::create(encoder, out, reverse);
  // No writer has taken the encoder, so it is ended here.
  if (!writer) encoder->end();
  return writer;
}

RstWrite* RstEncodeAndWriteTIFF::create_encoder(RstRead* window, OutputStorage* out) {
  const RstWriteTIFFHeader& hd = RstWriteTIFFBase::header;
  bool reverse = hd.fill_order == 2;
  RstRead* encoder = nullptr;
  switch (hd.compression.value()) {
    // Compression 2 has fixed MH settings; T4Options plays a part only for Compression 3.
    case 2: {
      RstMHOption o(0, 0, 0, 0, 1);
      encoder = RstEncodeMH::create(window, &o);
      break;
    }
    case 3:
    case 4:
    case 9: return rst_tiff_bilevel_strip_writer(hd, coding_option.get(), window, out);
    case 10: {
      RstEncodeJBIGT43Option fallback(128, 0, 200, 0);
      auto* o = dynamic_cast<RstEncodeJBIGT43Option*>(coding_option.get());
      return RstWriteJBIGT43::create(window, out, o ? o : &fallback, reverse);
    }
    case 6:
    case 7: {
      // The sampling given here is always replaced below, the 75 only when the page has a JPEG
      // coding option.
      RstWriteJPEGOption o(page_dpi(hd, hd.x_resolution), page_dpi(hd, hd.y_resolution), 75, RstJPEGSampling::s420);
      if (const auto* jpeg = dynamic_cast<const RstEncodeJPEGOption*>(coding_option.get())) o.quality = jpeg->quality;
      RstHeader wh(window);
      o.sampling = jpeg_page_sampling(coding_option.get(), wh.color_type);
      return RstWriteJPEG::create(window, out, &o, reverse);
    }
    case 32773: encoder = RstPackBits::create(window); break;
    // create turns such a Compression away earlier with the same report, before a node exists.
    default: rst_report(RstCode::unsupported_option, rst_where<kReport, "create_encoder()">); return nullptr;
  }
  if (!encoder) return nullptr;
  RstWrite* writer = RstWriteCode::create(encoder, out, reverse);
  if (!writer) encoder->end();
  return writer;
}
