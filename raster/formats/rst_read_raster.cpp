// Format detection over the probes of the formats built so far. Each format's
// probe takes its row of the two tables below.
#include "raster/formats/rst_read_raster.h"

#include "raster/core/rst_color_type.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_read.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/rst_read_cals_raster.h"
#include "raster/formats/rst_read_edmics_mmr.h"
#include "raster/formats/rst_read_edmics_rlc.h"
#include "raster/formats/tiff/rst_read_exif.h"
#include "raster/formats/rst_read_gif.h"
#include "raster/formats/tiff/rst_read_jpeg.h"
#include "raster/formats/rst_read_bmp.h"
#include "raster/formats/rst_read_pdf.h"
#include "raster/formats/rst_read_png.h"
#include "raster/formats/rst_read_sunras.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/formats/tiff/rst_read_tiff.h"

namespace {

struct PrivateRelease {
  void operator()(RstPrivateHeader* h) const { rst_release(h); }
};
template <class T>
using PrivateHolder = std::unique_ptr<T, PrivateRelease>;

// Puts the storage back where the caller had it when the scope ends, also when
// a report throws on the way.
class PositionKeeper {
 public:
  explicit PositionKeeper(InputStorage* storage) : storage_(storage), position_(storage->tell()) {}
  ~PositionKeeper() {
    if (storage_) storage_->seek(position_);
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;
  int32_t position() const { return position_; }
  // Leaves the storage where it is now.
  void dismiss() { storage_ = nullptr; }

 private:
  InputStorage* storage_;
  int32_t position_;
};

// No format's signature fits in fewer than four bytes, so data that short is
// nobody's: no probe runs over it, and none reports the end it would meet
// inside its signature. A storage of unknown size is probed as usual.
constexpr int32_t kShortestImage = 4;
bool too_short(const InputStorage* storage, int32_t from) {
  int32_t size = storage->size();
  return size >= 0 && size - from < kShortestImage;
}

RstFormatEnables enables() { return rst_format_enables(); }

bool usable(InputStorage* storage) { return storage && !storage->is_closed(); }

// The TIFF image file header's first four bytes at the position.
bool tiff_signature(InputStorage* storage, int32_t position) {
  uint8_t b[4] = {};
  if (storage->seek(position) != position || storage->read(b, 4) != 4) return false;
  static const uint8_t little[4] = {'I', 'I', 42, 0}, big[4] = {'M', 'M', 0, 42};
  return std::memcmp(b, little, 4) == 0 || std::memcmp(b, big, 4) == 0;
}

int32_t to_dpi(int64_t dpi) { return dpi > INT32_MAX ? INT32_MAX : int32_t(dpi); }

// The info of a probe's private header; the info takes the header over.
template <class H>
RstImageInfo* make_info(InputStorage* storage, PositionKeeper& keeper, PrivateHolder<H>& holder,
                        const RstHeader& header, int32_t x_dpi, int32_t y_dpi, int32_t format) {
  RstImageInfo* info =
      rst_new<RstImageInfo>(storage, keeper.position(), header, x_dpi, y_dpi, RstImageFormat(format), holder.get());
  if (!info) {
    rst_report(RstCode::no_memory, rst_where<RstImageInfo::kReport, "create()">);
    return nullptr;
  }
  static_cast<void>(holder.release());  // the info owns the header now
  keeper.dismiss();
  return info;
}

// The image information of a JPEG probe's header (none: none), the
// resolution taken from the header or 0. The info owns the header.
RstImageInfo* jpeg_info(InputStorage* storage, RstReadJPEGHeader* found, int32_t format, bool resolution,
                        PositionKeeper& keeper) {
  PrivateHolder<RstReadJPEGHeader> header(found);
  if (!header) return nullptr;
  RstHeader copy = *header->rst_header();
  int32_t x = resolution ? to_dpi(header->x_resolution()) : 0;
  int32_t y = resolution ? to_dpi(header->y_resolution()) : 0;
  return make_info(storage, keeper, header, copy, x, y, format);
}

// The reader of a probed TIFF page. Decode values: the samples are
// re-encoded to the default Lab range. A page that cannot be is not
// delivered under the wrong ranges, and the reader is ended even when a
// report throws.
RstRead* tiff_reader(InputStorage* storage, RstReadTIFFHeader* tiff) {
  RstOwner<RstRead> reader(RstReadTIFF::create(storage, tiff, false));
  if (reader && !tiff->decode.empty()) {
    RstRead* (*convert)(RstRead*, const uint32_t*, const int32_t*, int32_t) = rst_format_creators().convert_lab_range;
    if (!convert) {
      rst_report(RstCode::unsupported_option, rst_where<RstReadRaster::kReport, "create()">);
      return nullptr;
    }
    RstTIFFFXHeader::DecodeRange range = tiff->decode_range();
    RstRead* converted = convert(reader.get(), range.range, range.offset, range.bits);
    if (!converted) return nullptr;
    if (converted != reader.get()) {
      reader.release();
      reader.attach(converted);
    }
  }
  return reader.release();
}

// Refuses page `page` of a file that lacks it: a page past the file's
// images (or a PDF's pages) as a TIFF page past its chain is (-206), a later
// GIF frame as a variant not read (-14). The storage stands at the file's
// start.
void refuse_later_page(InputStorage* storage, bool gif, uint32_t page, bool info) {
  if (gif && page <= rst_gif_frame_count(storage))
    rst_report(RstCode::unsupported_variant,
               info ? rst_where<RstImageInfo::kReport, "create() - GIF frames after the first are not read">
                    : rst_where<RstReadRaster::kReport, "create() - GIF frames after the first are not read">);
  else
    rst_report(RstCode::pdf_page_beyond,
               info ? rst_where<RstImageInfo::kReport, "create() - page past the end of the file">
                    : rst_where<RstReadRaster::kReport, "create() - page past the end of the file">);
}

RstImageInfo* one_image_info(InputStorage* storage, PositionKeeper& keeper, const RstFormatEnables& on);

}  // namespace

RstImageInfo* RstImageInfo::create(InputStorage* storage, uint32_t page) {
  const char* where = rst_where<RstImageInfo::kReport, "create()">;
  if (!usable(storage) || page == 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  PositionKeeper keeper(storage);
  if (too_short(storage, 0)) return nullptr;
  RstFormatEnables on = enables();

  // 1. TIFF.
  if (on.bytes[RstFormatEnables::tiff]) {
    storage->rewind();
    PrivateHolder<RstReadTIFFHeader> tiff(RstReadTIFF::private_header(storage, page, 3));
    if (tiff) {
      RstHeader header;
      tiff->rst_header(header);
      if (tiff->is_mrc_mask()) {
        // A mixed raster content page is read composed, at the mask's size.
        header.bits_per_sample = 8;
        header.samples_per_pixel = 3;
        header.color_type = RstColorType::itu_lab();
        header.colormap.reset();
      }
      RstImageInfo* info =
          rst_new<RstImageInfo>(storage, keeper.position(), header, to_dpi(tiff->x_resolution_dpi()),
                                to_dpi(tiff->y_resolution_dpi()), RstImageFormat(RstImageFormat::tiff), tiff.get());
      if (!info) {
        rst_report(RstCode::no_memory, where);
        return nullptr;
      }
      static_cast<void>(tiff.release());  // the info owns it now
      keeper.dismiss();                   // the info has put the storage back
      return info;
    }
  }
  // 2. PDF, the document's page count known at once.
  if (on.bytes[RstFormatEnables::pdf]) {
    storage->rewind();
    bool refused = false, past_end = false;
    PrivateHolder<RstReadPDFHeader> pdf(RstReadPDF::private_header(storage, page, &refused, &past_end));
    if (refused) return nullptr;  // a PDF, refused with its reason
    if (past_end) {
      refuse_later_page(storage, false, page, true);
      return nullptr;
    }
    if (pdf) {
      RstHeader header(pdf->header);
      int32_t pages = pdf->info ? pdf->info->page_count : 0;
      RstImageInfo* info =
          make_info(storage, keeper, pdf, header, pdf->x_resolution, pdf->y_resolution, RstImageFormat::pdf);
      if (info) info->cached_page_count = pages;
      return info;
    }
  }
  // Only TIFF and PDF files have more than one page (a GIF's later frames
  // are counted, not read): the file is probed as its first page and a later
  // page refused.
  if (page > 1) {
    storage->seek(keeper.position());
    PositionKeeper back(storage);
    std::unique_ptr<RstImageInfo> first(one_image_info(storage, keeper, on));
    if (!first) return nullptr;
    bool gif = first->format.code == RstImageFormat::gif;
    first.reset();
    storage->seek(back.position());
    refuse_later_page(storage, gif, page, true);
    return nullptr;
  }
  return one_image_info(storage, keeper, on);
}

namespace {

RstImageInfo* one_image_info(InputStorage* storage, PositionKeeper& keeper, const RstFormatEnables& on) {
  const char* where = rst_where<RstImageInfo::kReport, "create()">;
  // 3. JFIF, with the resolution of its APP0 segment.
  if (on.bytes[RstFormatEnables::jpeg]) {
    storage->rewind();
    if (RstImageInfo* info =
            jpeg_info(storage, RstReadJFIF::private_header(storage), RstImageFormat::jfif, true, keeper))
      return info;
  }
  // 4. BMP, with the info header's pixels per metre in dots per inch.
  if (on.bytes[RstFormatEnables::bmp]) {
    storage->rewind();
    PrivateHolder<RstBMPHeader> bmp(RstReadBMP::private_header(storage));
    if (bmp) {
      RstHeader header(*bmp->rst_header());
      auto dpi = [](int32_t per_metre) {
        // Positive here: + 0.5 truncated rounds.
        return per_metre > 0 ? to_dpi(int64_t(per_metre * 0.0254 + 0.5)) : 0;  // NOLINT(bugprone-incorrect-roundings)
      };
      return make_info(storage, keeper, bmp, header, dpi(bmp->x_pels_per_meter), dpi(bmp->y_pels_per_meter),
                       RstImageFormat::windows_bitmap);
    }
  }
  // 5. Exif, in a JPEG stream or a TIFF structure, with the resolution of its
  // primary IFD.
  if (on.bytes[RstFormatEnables::exif]) {
    storage->rewind();
    PrivateHolder<RstReadExifHeader> exif(RstReadExif::private_header(storage));
    if (exif) {
      RstHeader copy = *exif->rst_header();
      return make_info(storage, keeper, exif, copy, to_dpi(exif->x_resolution()), to_dpi(exif->y_resolution()),
                       RstImageFormat::exif);
    }
  }
  // 6. JPEG fax, with the G3FAX resolution on both axes.
  if (on.bytes[RstFormatEnables::jpeg]) {
    storage->rewind();
    if (RstImageInfo* info =
            jpeg_info(storage, RstReadJPEGFax::private_header(storage), RstImageFormat::jpeg_fax, true, keeper))
      return info;
  }
  // 7. PNG.
  if (on.bytes[RstFormatEnables::png]) {
    storage->rewind();
    PrivateHolder<RstReadPNGHeader> png(RstReadPNG::private_header(storage));
    if (png) {
      RstHeader header;
      png->rst_header(header);
      return make_info(storage, keeper, png, header, png->x_resolution(), png->y_resolution(), RstImageFormat::png);
    }
  }
  // 8. Sun raster: the header of a short-lived reader (it knows the colour
  // map), byte-encoded data shown as such.
  if (on.bytes[RstFormatEnables::sun_raster]) {
    storage->rewind();
    PrivateHolder<RstSunrasHeader> sun(RstReadSunras::private_header(storage));
    if (sun) {
      RstOwner<RstRead> reader(RstReadSunras::create(storage, sun.get()));
      if (!reader) {
        rst_report(RstCode::no_memory, where);
        return nullptr;
      }
      RstHeader header(reader.get());
      reader.reset();
      if (sun->raster_type == 2) header.data_form = RstDataForm::byte_encode;
      return make_info(storage, keeper, sun, header, 0, 0, RstImageFormat::sun_raster);
    }
  }
  // 9. EDMICS MMR, with the image block's resolution on both axes.
  if (on.bytes[RstFormatEnables::edmics_mmr]) {
    storage->rewind();
    PrivateHolder<RstReadEdmicsMMRHeader> mmr(RstReadEdmicsMMR::private_header(storage));
    if (mmr) {
      RstHeader header;
      mmr->rst_header(header);
      int32_t dpi = mmr->resolution();
      return make_info(storage, keeper, mmr, header, dpi, dpi, RstImageFormat::edmics_mmr);
    }
  }
  // 10. EDMICS RLC, with its 16-bit resolution on both axes.
  if (on.bytes[RstFormatEnables::edmics_rlc]) {
    storage->rewind();
    PrivateHolder<RstReadEdmicsRLCHeader> rlc(RstReadEdmicsRLC::private_header(storage));
    if (rlc) {
      RstHeader header;
      rlc->rst_header(header);
      int32_t dpi = int32_t(rlc->resolution & 0xFFFF);
      return make_info(storage, keeper, rlc, header, dpi, dpi, RstImageFormat::edmics_rlc);
    }
  }
  // 11. CALS, with its density on both axes (a negative one is none).
  if (on.bytes[RstFormatEnables::cals]) {
    storage->rewind();
    PrivateHolder<RstReadCALSRasterHeader> cals(RstReadCALSRaster::private_header(storage));
    if (cals) {
      RstHeader header;
      cals->rst_header(header);
      int32_t dpi = cals->density > 0 ? cals->density : 0;
      return make_info(storage, keeper, cals, header, dpi, dpi, RstImageFormat::cals_raster_type1);
    }
  }
  // 12. GIF.
  if (on.bytes[RstFormatEnables::gif]) {
    storage->rewind();
    PrivateHolder<RstReadGIFHeader> gif(RstReadGIF::private_header(storage));
    if (gif) {
      RstHeader header(gif->header);
      return make_info(storage, keeper, gif, header, 0, 0, RstImageFormat::gif);
    }
  }
  // 13. Any other JPEG stream, without a resolution.
  if (on.bytes[RstFormatEnables::jpeg]) {
    storage->rewind();
    if (RstImageInfo* info =
            jpeg_info(storage, RstReadJPEG::private_header(storage), RstImageFormat::jfif, false, keeper))
      return info;
  }
  return nullptr;
}

}  // namespace

uint32_t RstImageInfo::page_count() {
  if (cached_page_count != 0) return uint32_t(cached_page_count);
  if (!usable(storage)) return 1;
  uint32_t count = 1;
  {
    PositionKeeper keeper(storage);
    storage->rewind();
    RstFormatEnables on = enables();
    if (on.bytes[RstFormatEnables::tiff]) {
      PrivateHolder<RstReadTIFFHeader> tiff(RstReadTIFF::private_header(storage, 3));
      if (tiff)
        for (RstReadTIFFHeaderBase* next = tiff->next_page; next; next = next->next_page) ++count;
    }
    // A GIF counts its frames, though only the first is read.
    if (format.code == RstImageFormat::gif) {
      storage->rewind();
      count = std::max<uint32_t>(rst_gif_frame_count(storage), 1);
    }
    // A PDF document's own count replaces it.
    if (enables().bytes[RstFormatEnables::pdf]) {
      storage->rewind();
      PrivateHolder<RstReadPDFHeader> pdf(RstReadPDF::private_header(storage, 1));
      if (pdf && pdf->info) count = uint32_t(pdf->info->page_count);
    }
  }
  cached_page_count = int32_t(count);
  return count;
}

RstRead* RstReadRaster::create_described(RstImageInfo* info, uint32_t page) {
  // A TIFF page's header is the one the probe read; other formats probe again.
  auto* tiff = info && info->format.is_tiff() ? dynamic_cast<RstReadTIFFHeader*>(info->private_header) : nullptr;
  if (!tiff || !usable(info->storage) || page == 0) return create(info ? info->storage : nullptr, page);
  PositionKeeper keeper(info->storage);
  RstRead* reader = tiff_reader(info->storage, tiff);
  if (reader) keeper.dismiss();
  return reader;
}

namespace {

// TIFF's turn, first: the first probe that recognises the file decides.
// True when the file is decided here, `reader` its page's reader or none.
bool tiff_turn(InputStorage* storage, PositionKeeper& keeper, uint32_t page, RstRead*& reader) {
  reader = nullptr;
  storage->seek(keeper.position());
  PrivateHolder<RstReadTIFFHeader> tiff(RstReadTIFF::private_header(storage, page, 3));
  if (tiff) {
    reader = tiff_reader(storage, tiff.get());
    if (reader) keeper.dismiss();
    return true;
  }
  // A TIFF file while TIFF reading is switched off: recognised, and refused
  // without a report, as the TIFF reader refuses it.
  if (!enables().bytes[RstFormatEnables::tiff] && tiff_signature(storage, keeper.position())) return true;
  // A TIFF file whose first page reads has no page this far.
  if (page > 1 && tiff_signature(storage, keeper.position())) {
    storage->seek(keeper.position());
    if (PrivateHolder<RstReadTIFFHeader>(RstReadTIFF::private_header(storage, 1u, 3))) {
      rst_report(RstCode::pdf_page_beyond,
                 rst_where<RstReadRaster::kReport, "create() - page past the end of the file">);
      return true;
    }
  }
  return false;
}

// A single-page format's turn: its header probed at the storage's start.
// None: false, and the next format takes its turn. Found: true, `reader` the
// reader `make` gives over it, or none when a later page is asked for (that
// page is refused).
template <class Probe, class Make>
bool single_page_turn(InputStorage* storage, PositionKeeper& keeper, uint32_t page, Probe probe, Make make,
                      RstRead*& reader, bool gif = false) {
  storage->seek(keeper.position());
  auto* found = probe();
  PrivateHolder<std::remove_pointer_t<decltype(found)>> header(found);
  if (!header) return false;
  reader = nullptr;
  if (page > 1) {
    if (gif) storage->seek(keeper.position());
    refuse_later_page(storage, gif, page, false);
    return true;
  }
  reader = make(header.get());
  if (reader) keeper.dismiss();
  return true;
}

}  // namespace

RstRead* RstReadRaster::create(InputStorage* storage, uint32_t page) {
  const char* where = rst_where<kReport, "create()">;
  if (!usable(storage) || page == 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  PositionKeeper keeper(storage);
  if (too_short(storage, keeper.position())) {
    rst_report(RstCode::not_this_format, where);
    return nullptr;
  }
  RstRead* reader = nullptr;
  // 1. TIFF.
  if (tiff_turn(storage, keeper, page, reader)) return reader;
  // 2. JPEG: JFIF, JPEG fax or a bare stream.
  if (single_page_turn(
          storage, keeper, page, [&] { return RstReadJPEG::private_header(storage); },
          [&](RstReadJPEGHeader* h) { return RstReadJPEG::create(storage, h, nullptr); }, reader))
    return reader;
  // 3. BMP, rows delivered top to bottom.
  if (single_page_turn(
          storage, keeper, page, [&] { return RstReadBMP::private_header(storage); },
          [&](RstBMPHeader* h) { return RstReadBMP::create(storage, h, 1); }, reader))
    return reader;
  // 4. Exif: a TIFF-structured Exif stream the TIFF probe did not take.
  if (enables().bytes[RstFormatEnables::exif] &&
      single_page_turn(
          storage, keeper, page, [&] { return RstReadExif::private_header(storage); },
          [&](RstReadExifHeader* h) { return RstReadExif::create(storage, h); }, reader))
    return reader;
  // 5. PDF, by the storage's file name.
  storage->seek(keeper.position());
  bool refused = false, past_end = false;
  PrivateHolder<RstReadPDFHeader> pdf(RstReadPDF::private_header(storage, page, &refused, &past_end));
  if (refused) return nullptr;  // a PDF, refused with its reason
  if (past_end) {
    refuse_later_page(storage, false, page, false);
    return nullptr;
  }
  if (pdf) {
    reader = RstReadPDF::create(storage, pdf.get());
    if (reader) keeper.dismiss();
    return reader;
  }
  // 6. PNG.
  if (single_page_turn(
          storage, keeper, page, [&] { return RstReadPNG::private_header(storage); },
          [&](RstReadPNGHeader* h) { return RstReadPNG::create(storage, h); }, reader))
    return reader;
  // 7. Sun raster.
  if (single_page_turn(
          storage, keeper, page, [&] { return RstReadSunras::private_header(storage); },
          [&](RstSunrasHeader* h) { return RstReadSunras::create(storage, h); }, reader))
    return reader;
  // 8. CALS, the bit order taken from its notes.
  if (single_page_turn(
          storage, keeper, page, [&] { return RstReadCALSRaster::private_header(storage); },
          [&](RstReadCALSRasterHeader* h) { return RstReadCALSRaster::create(storage, h, 3); }, reader))
    return reader;
  // 9. EDMICS MMR.
  if (single_page_turn(
          storage, keeper, page, [&] { return RstReadEdmicsMMR::private_header(storage); },
          [&](RstReadEdmicsMMRHeader* h) { return RstReadEdmicsMMR::create(storage, h); }, reader))
    return reader;
  // 10. EDMICS RLC.
  if (single_page_turn(
          storage, keeper, page, [&] { return RstReadEdmicsRLC::private_header(storage); },
          [&](RstReadEdmicsRLCHeader* h) { return RstReadEdmicsRLC::create(storage, h); }, reader))
    return reader;
  // 11. GIF.
  if (single_page_turn(
          storage, keeper, page, [&] { return RstReadGIF::private_header(storage); },
          [&](RstReadGIFHeader* h) { return RstReadGIF::create(storage, h); }, reader, true))
    return reader;
  rst_report(RstCode::not_this_format, where);
  return nullptr;
}
