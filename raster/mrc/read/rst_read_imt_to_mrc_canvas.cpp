// Building an MRC canvas from object image records: one canvas object per
// record (a mask record joins the image record after it), each reading its
// coded data through a window over the data storage.
#include "raster/mrc/read/rst_read_imt_to_mrc_canvas.h"

#include <algorithm>

#include <limits>
#include <memory>

#include "raster/codecs/rst_read_code.h"
#include "raster/color/rst_convert_cmyk_to_rgb.h"
#include "raster/core/storage/nested_input_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_generate_constant_color_raster.h"
#include "raster/core/read/rst_input_owning_read.h"
#include "raster/core/read/rst_is_valid_storage.h"
#include "raster/core/rst_owner.h"
#include "raster/core/read/rst_read_raw.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/pixel/rst_pixel_not.h"
#include "raster/mrc/canvas/rst_compose_mrc_canvas.h"

namespace {

// Turns the record list into a canvas in one pass. convert_to_canvas() tests a record by its tag,
// create_object_reader() opens a decoding node over the record's bytes, and the canvas object made
// from that node takes it over. Nodes sit in an RstOwner until the next object exists, and
// release() comes after that success, so an early return frees whatever is still held. Since the
// header reader keeps records with fields out of range, the tests here decide what is refused.
const char* const kConvert = rst_where<RstReadIMSToMRCCanvasCore::kReport, "convert_to_canvas()">;
const char* const kObjectReader = rst_where<RstReadIMSToMRCCanvasCore::kReport, "create_object_reader()">;

constexpr uint32_t kSizeLimit = uint32_t(std::numeric_limits<int32_t>::max());

// An object header within 32-bit signed sizes, not empty.
bool sized(const RstIMSRecord& r) {
  // The limit matters because the image header holds these sizes as int32_t, where a larger value
  // would have become negative.
  return r.pixel_width != 0 && r.pixel_height != 0 && r.pixel_width <= kSizeLimit && r.pixel_height <= kSizeLimit;
}

// The header of a mask of tags 3 and 4: 1 bit, 1 sample, 1 = black.
RstHeader mask_header(const RstHeader& h) {
  // Size and data form are kept. Replacing the colour type also keeps a CMYK fill colour from
  // sending the mask through the CMYK conversion in create_object_reader().
  RstHeader m = h;
  m.bits_per_sample = 1;
  m.samples_per_pixel = 1;
  m.color_type = RstColorType::default_gray_reverse();
  return m;
}

// The colour of tags 3 and 4.
RstMRCCanvas::ConstantColor record_color(const RstIMSObject& o) {
  // The number of values follows the colour space: one sample takes color[0], three take all of
  // color, and any other non-zero count leaves the values after the first at zero. An unknown
  // space has no samples and gives an empty list.
  std::vector<uint8_t> values(size_t(std::max(o.header.samples_per_pixel, 0)), 0);
  if (!values.empty()) values[0] = uint8_t(o.record.color[0]);
  if (values.size() == 3) {
    values[1] = uint8_t(o.record.color[1]);
    values[2] = uint8_t(o.record.color[2]);
  }
  return RstMRCCanvas::ConstantColor(values, o.header.color_type, 8);
}

// Decodes the held node; the decoder may put a node of its own in place of
// it, which is then the one held. False when it could not be decoded.
bool decode_held(RstOwner<RstRead>& held) {
  RstRead* node = held.get();
  bool decoded = RstComposeMRCCanvas::MRCObjectVisitor::decode(node);
  if (node != held.get()) {
    // The old node is let go without being destroyed, as the replacement has taken its place;
    // holding both would leave two owners.
    held.release();
    held.attach(node);
  }
  return decoded;
}

// The mask decoded and inverted: its clear bits are the ones to paint.
RstRead* inverted_mask(RstRead* mask) {
  // Ownership of the argument is taken at once, so the mask is freed on a failing path and the
  // caller must not touch it again.
  RstOwner<RstRead> held(mask);
  if (!decode_held(held)) return nullptr;
  RstRead* inverted = RstPixelNot::create(held.get());
  if (inverted) held.release();
  return inverted;
}

// CMYK JPEG data decoded, its samples inverted where the record says so
// (colour space 41), and shown as RGB.
RstRead* cmyk_as_rgb(RstRead* code, bool inverted) {
  RstOwner<RstRead> held(code);
  if (!decode_held(held)) return nullptr;
  // The inversion has to come before the conversion, because it applies to the CMYK samples and
  // not to the RGB result.
  if (inverted) {
    RstRead* flipped = RstPixelNot::create(held.get());
    if (!flipped) return nullptr;
    held.release();
    held.attach(flipped);
  }
  RstRead* rgb = RstConvertCMYKToRGB::create(held.get());
  if (rgb) held.release();
  return rgb;
}

}  // namespace

RstMRCCanvas* RstReadIMTToMRCCanvas::create(InputStorage* header_storage, InputStorage* data_storage,
                                            RstReadIMTHeader* header) {
  // Both storages are checked before any header is read, so a bad data storage is refused without
  // work on the records.
  if (!rst_is_valid_storage(header_storage) || !rst_is_valid_storage(data_storage)) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return with_header(header_storage, header, rst_where<kReport, "create()">, [&](RstReadIMTHeader* given) {
    return RstReadIMSToMRCCanvasCore::convert_to_canvas(data_storage, given);
  });
}

RstReadIMTHeader* RstReadIMTToMRCCanvas::front_read(InputStorage* storage) {
  RstReadIMTHeader* header = rst_new<RstReadIMTHeader>(storage);
  if (!header) {
    rst_report(RstCode::no_memory, kFrontWhere);
    return nullptr;
  }
  // The constructor has already read the whole image, so status() is final here.
  return rst_probe_result(header, header->status(), kFrontWhere);
}

RstRead* RstReadIMSToMRCCanvasCore::create_code_reader(InputStorage* window, const RstHeader& header,
                                                       int32_t data_length) {
  RstReadCode* reader = RstReadCodeSpec(header, data_length, false).create_reader(window);
  // On null the window still belongs to the caller; once a node is returned, the window belongs to
  // that node.
  if (!reader) return nullptr;
  return RstInputOwningRead<RstReadCode>::wrap(reader, window);
}

RstRead* RstReadIMSToMRCCanvasCore::create_object_reader(InputStorage* data_storage, const RstIMSRecord& record,
                                                         const RstHeader& header) {
  // Offset and length come from outside: the window must lie inside the data.
  int64_t end = int64_t{record.data_offset} + record.data_length;
  // The sum is 64-bit because two 32-bit fields could wrap: 4294967295 + 2 would look like 1. The
  // end is exclusive, so a window that stops exactly at the data's size is accepted.
  if (!data_storage || end > data_storage->size()) {
    rst_report(RstCode::unsupported_form, kObjectReader);
    return nullptr;
  }
  // Every record gets a window of its own over the one data storage.
  std::unique_ptr<InputStorage> window(rst_new<SharedParentWindow>(MoveInMoveOutInputStorage<>(data_storage, 0),
                                                                   int32_t(record.data_offset), int32_t(end)));
  if (!window) {
    rst_report(RstCode::no_memory, kObjectReader);
    return nullptr;
  }
  RstRead* node = nullptr;
  switch (header.data_form) {
    case RstDataForm::raw: {
      int64_t stride = record.bytes_per_line;
      // A record may leave its line length at 0, which means lines packed to whole bytes: 10
      // pixels of 1 bit take (10 + 7) / 8 = 2 bytes, 100 pixels of three 8-bit samples take 300.
      if (stride == 0) stride = (int64_t{header.width} * header.bits_per_sample * header.samples_per_pixel + 7) / 8;
      if (stride > std::numeric_limits<int32_t>::max()) {
        rst_report(RstCode::unsupported_form, kObjectReader);
        // node is still null here, so the window is freed on return.
        break;
      }
      node = RstInputOwningRead<RstReadRaw>::create(window.get(), header, int32_t(stride), false, false);
      break;
    }
    case RstDataForm::mh:
    case RstDataForm::mmr:
    case RstDataForm::jpeg: node = create_code_reader(window.get(), header, int32_t(record.data_length)); break;
    // The kind tests in convert_to_canvas() let through just the forms handled above.
    default: break;
  }
  // Released only once a node exists; after this, freeing the node frees the window too, also when
  // the CMYK conversion below fails.
  if (node) static_cast<void>(window.release());  // the reader node owns it
  if (node && header.color_type == RstColorType::s_cmyk()) return cmyk_as_rgb(node, record.color_space == 41);
  return node;
}

RstMRCCanvas* RstReadIMSToMRCCanvasCore::convert_to_canvas(InputStorage* data_storage,
                                                           const RstReadIMSHeaderCore* header) {
  if (!header || header->objects().empty() || !header->objects().back().is_end()) {
    // No records, or a list cut short before its end record.
    rst_report(RstCode::unsupported_form, kConvert);
    return nullptr;
  }
  const std::vector<RstIMSObject>& objects = header->objects();
  // The page starts as 8-bit white; a leading bilevel record replaces this background at the end.
  std::unique_ptr<RstMRCCanvas> canvas(
      RstMRCCanvas::create(header->file_header().page_width, header->file_header().page_height,
                           RstMRCCanvas::ConstantColor({255}, RstColorType::default_gray(), 8)));
  if (!canvas) return nullptr;
  // Leaves out the end record, which stands last and has no object.
  size_t count = objects.size() - 1;
  auto refuse = [](int32_t code) {
    rst_report(code, kConvert);
    return nullptr;
  };
  for (size_t i = 0; i < count; ++i) {
    const RstIMSObject& o = objects[i];
    if (o.is_end()) return refuse(RstCode::unsupported_form);
    RstMRCCanvas::Rect rect;
    header->placement(o.record, &rect.left, &rect.right, &rect.top, &rect.bottom);
    RstMRCCanvas::MRCObject* object = nullptr;
    switch (o.record.tag) {
      case RstIMS::tag_image:
      case RstIMS::tag_bilevel: {
        // A bilevel image is coded like a mask, so it has to pass the mask's test.
        bool fits = o.record.tag == RstIMS::tag_image ? o.is_image() : o.is_mask();
        if (!fits || !sized(o.record)) return refuse(RstCode::unsupported_form);
        RstOwner<RstRead> image(create_object_reader(data_storage, o.record, o.header));
        if (!image) return nullptr;
        object = RstMRCCanvas::UnmaskedImage::create(image.get(), rect);
        if (!object) return nullptr;
        image.release();
        break;
      }
      case RstIMS::tag_mask: {
        // The image must come before the end record, so a mask in the last object position is
        // refused.
        if (!o.is_mask() || !sized(o.record) || i + 1 >= count) return refuse(RstCode::unsupported_form);
        const RstIMSObject& next = objects[i + 1];
        if (!next.is_image() || !sized(next.record)) return refuse(RstCode::unsupported_form);
        RstOwner<RstRead> mask(create_object_reader(data_storage, o.record, o.header));
        if (!mask) return nullptr;
        RstOwner<RstRead> image(create_object_reader(data_storage, next.record, next.header));
        if (!image) return nullptr;
        // The pair is placed by the mask record's rectangle; the image record's own placement is
        // not used.
        object = RstMRCCanvas::MaskedImage::create(image.get(), mask.get(), rect);
        if (!object) return nullptr;
        image.release();
        mask.release();
        // The image record has been used up with its mask; without this step it would be added a
        // second time as an object of its own.
        ++i;
        break;
      }
      case RstIMS::tag_masked_color: {
        if (!o.is_masked_color() || !sized(o.record)) return refuse(RstCode::unsupported_form);
        RstOwner<RstRead> mask(create_object_reader(data_storage, o.record, mask_header(o.header)));
        if (!mask) return nullptr;
        // A value of 1 in the first reserved word means that the clear bits are painted. The mask
        // is handed over entirely and the inverted node attached in its place, so mask is empty in
        // between.
        if (o.record.reserved[0] == 1) {
          RstRead* inverted = inverted_mask(mask.release());
          if (!inverted) return nullptr;
          mask.attach(inverted);
        }
        object = RstMRCCanvas::MaskedColor::create(record_color(o), mask.get(), rect);
        if (!object) return nullptr;
        mask.release();
        break;
      }
      case RstIMS::tag_filled_rect: {
        // No coded data are read for a filled rectangle, so neither its compression nor its colour
        // space is tested.
        if (!sized(o.record)) return refuse(RstCode::unsupported_form);
        RstHeader h = mask_header(o.header);
        h.data_form = RstDataForm::raw;
        // The mask is all set, so its size only matters to the memory it
        // takes: no larger than its place nor than the page (composition
        // scales it to its place), whatever size the record claims.
        const RstIMSFileHeader& page = header->file_header();
        // Example: a claimed width of 100000 in a place 200 wide on a page 1000 wide gives 200. An
        // empty place counts as 1, so the mask does not shrink to nothing, and the result fits
        // int32_t because it is at most the claimed size.
        auto cap = [](int32_t claimed, uint32_t place, uint32_t page_side) {
          int64_t most = std::min<int64_t>(std::max<uint32_t>(place, 1), std::max<uint32_t>(page_side, 1));
          return int32_t(std::min<int64_t>(claimed, most));
        };
        h.width = cap(h.width, rect.right - rect.left + 1, page.page_width);
        h.height = cap(h.height, rect.bottom - rect.top + 1, page.page_height);
        // With one bit per sample, 1 marks a pixel to paint, so the colour covers the whole
        // rectangle.
        const uint8_t set = 1;
        RstOwner<RstRead> mask(RstGenerateConstantColorRaster::create(h, &set));
        if (!mask) return nullptr;
        object = RstMRCCanvas::MaskedColor::create(record_color(o), mask.get(), rect);
        if (!object) return nullptr;
        mask.release();
        break;
      }
      // Goes straight to the next record, past the append below, since no object was made.
      case RstIMS::tag_ignored: continue;
      default: return refuse(RstCode::unsupported_option);
    }
    if (!canvas->append(object)) return refuse(RstCode::no_memory);
  }
  // A page that opens with a bilevel image gets a 1-bit white background in that image's own
  // colour space. White is 0 in space 1, where 1 is black, and 1 in space 2. Reading objects[0] is
  // valid even with no objects, as the end record is then at that index.
  if (!canvas->objects().empty() && objects[0].record.tag == RstIMS::tag_bilevel) {
    if (objects[0].record.color_space == 1) {
      canvas->set_background(RstMRCCanvas::ConstantColor({0}, RstColorType::default_gray_reverse(), 1));
    } else {
      canvas->set_background(RstMRCCanvas::ConstantColor({1}, RstColorType::default_gray(), 1));
    }
  }
  return canvas.release();
}
