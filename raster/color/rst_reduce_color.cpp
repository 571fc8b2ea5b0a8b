// Palette reduction: the reducing nodes and the pipelines of the fronts.
#include "raster/color/rst_reduce_color.h"

#include "raster/color/rst_transform_color_to.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/read/rst_read_raw_from_byte_array.h"
#include "raster/core/rst_reinterpret.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

namespace {

const char* const kFront = rst_where<RstReduceColor8xNTo8CCmap::kReport, "create()">;
const char* const kThree = rst_where<RstReduceColor8x3To8CCmap::kReport, "create()">;
const char* const kFour = rst_where<RstReduceColor8x4To8CCmap::kReport, "create()">;

// An index is one byte: 1 to 256 entries of 8-bit samples.
bool colormap_fits(const RstColormap* map, int channels) {
  // A null map gives false, so callers may pass the bare pointer of an empty counted pointer.
  return map && map->bits() == 8 && map->channels() == channels && map->entries() > 0 && map->entries() <= 256 &&
         map->data();
}

// The test shared by the 3-channel creates.
bool three_channel_fits(RstRead* source, const RstColormap* map) {
  // The null test comes first because the header is read from the source. The order also decides
  // which report a caller gets when both source and colormap are unfit: the source's.
  if (!source) {
    rst_report(RstCode::bad_argument, kThree);
    return false;
  }
  RstHeader h(source);
  if (h.bits_per_sample != 8 || h.samples_per_pixel != 3 || h.data_form != RstDataForm::raw) {
    rst_report(RstCode::unsupported_form, kThree);
    return false;
  }
  if (!colormap_fits(map, 3)) {
    rst_report(RstCode::bad_argument, kThree);
    return false;
  }
  return true;
}

// A new colormap of the same bits, channels, entries and packed data, held by
// a counted pointer; empty when it could not be made.
RstCountedPtr<RstColormap> copy_of(const RstColormap& colormap) {
  RstColormap* copy = rst_new<RstColormap>(colormap.bits(), colormap.channels(), colormap.entries(), colormap.data());
  if (!copy) return {};
  // A size that differs means that the copy did not take over the data. No counted pointer holds
  // it yet, so it is deleted by hand.
  if (colormap.size() > 0 && copy->size() != colormap.size()) {
    delete copy;
    return {};
  }
  RstCountedPtr<RstColormap> held(copy);
  return held;  // empty when its count could not be made
}

}  // namespace

// The nodes.

RstReduceColor8xNTo8C::RstReduceColor8xNTo8C(RstRead* source) : RstProcess(source) {
  // The source must not be null; the creates test it before they make a node.
  RstHeader h(source);
  width_ = h.width > 0 ? h.width : 0;
  source_line_size_ = source->line_size();
  // A line size of 0 or less still asks for one byte, so that a null buffer means failed memory
  // and nothing else. initiate() relies on this.
  line_buffer_ = static_cast<uint8_t*>(rst_malloc(size_t(source_line_size_ > 0 ? source_line_size_ : 1)));
  if (!line_buffer_) rst_report(RstCode::no_memory, rst_where_made<RstReduceColor8xNTo8C::kReport>);
}

RstReduceColor8xNTo8C::~RstReduceColor8xNTo8C() { rst_free(line_buffer_); }

void RstReduceColor8xNTo8C::header(RstHeader& h) {
  // The base call goes first, so that the two fields set after it are the ones that remain.
  RstProcess::header(h);
  h.samples_per_pixel = 1;
  h.colormap = colormap_;
}

RstReduceColor8x3To8CCmap::RstReduceColor8x3To8CCmap(RstRead* source, const RstColormapIndexTable& table)
    : RstReduceColor8xNTo8C(source), table_(table) {
  // The output carries the very colormap the table was built over, so the indices in the cells and
  // the entries in the header belong together.
  colormap_ = table_.colormap();
}

bool RstReduceColor8x3To8CCmap::initiate() {
  // A table copy without cells has been reported by the table.
  return RstReduceColor8xNTo8C::initiate() && table_.cells();
}

int RstReduceColor8x3To8CCmap::read(uint8_t* line) {
  // A short or failed source line ends the read before any look-up, so stale bytes of the buffer
  // never become indices.
  if (source()->read(line_buffer_) != source_line_size_) return 0;
  // Tested after the source has been read, so that the source moves on by a line even when there
  // are no pixels.
  if (width_ == 0) return 0;
  const uint8_t* in = line_buffer_;
  const uint8_t* cells = table_.cells();
  const uint32_t shift = uint32_t(table_.shift());
  const uint32_t first = uint32_t(table_.first_shift()), second = uint32_t(table_.second_shift());
  for (int32_t x = 0; x < width_; ++x, in += 3) {
    // The high bits of the three samples are packed into one cell number. With shift 3, first
    // shift 10 and second shift 5, the pixel (255, 128, 8) gives 31, 16 and 1, hence cell 31744 +
    // 512 + 1 = 32257. Pixels that agree in these bits get the same index.
    line[x] = cells[((uint32_t(in[0]) >> shift) << first) | ((uint32_t(in[1]) >> shift) << second) |
                    (uint32_t(in[2]) >> shift)];
  }
  return width_;
}

// The 3-channel creates.

RstRead* RstReduceColor8x3To8CCmap::create(RstRead* source, const RstCountedPtr<RstColormap>& colormap) {
  RstCreateGuard guard(source);
  // Refuses an unfit source or colormap before the cost of building the table.
  if (!three_channel_fits(source, colormap.get())) return nullptr;
  RstColormapIndexTable table(colormap, 5);
  if (!table.cells()) return nullptr;
  RstRead* node = create(source, table);
  return node ? rst_create_end(node, guard) : nullptr;
}

RstRead* RstReduceColor8x3To8CCmap::create(RstRead* source, const RstColormap& colormap) {
  RstCreateGuard guard(source);
  if (!three_channel_fits(source, &colormap)) return nullptr;
  // The node hands its colormap out through header() for as long as it lives, while the caller's
  // reference may end sooner, hence the copy.
  RstCountedPtr<RstColormap> copy = copy_of(colormap);
  if (!copy) {
    rst_report(RstCode::no_memory, kThree);
    return nullptr;
  }
  RstColormapIndexTable table(copy, 5);
  if (!table.cells()) return nullptr;
  RstRead* node = create(source, table);
  return node ? rst_create_end(node, guard) : nullptr;
}

RstRead* RstReduceColor8x3To8CCmap::create(RstRead* source, const RstColormapIndexTable& table) {
  RstCreateGuard guard(source);
  // The two creates above end here too, but a caller may come with a table of its own, so the
  // source and the table's colormap are tested here as well.
  if (!three_channel_fits(source, table.colormap().get())) return nullptr;
  if (!table.cells()) {
    rst_report(RstCode::no_memory, kThree);
    return nullptr;
  }
  auto* node = rst_new<RstReduceColor8x3To8CCmap>(source, table);
  if (!node) {
    rst_report(RstCode::no_memory, kThree);
    return nullptr;
  }
  return rst_create_end_node_or_drop(node, guard);
}

// The fronts.

RstRead* RstReduceColor8xNTo8CCmap::create(RstRead* source, const RstColormap& colormap) {
  // Only the colormap can be judged before the source is known to exist; whether the two have the
  // same channel count is tested once the header has been read.
  if (!source || !(colormap_fits(&colormap, 3) || colormap_fits(&colormap, 4))) {
    RstCreateGuard guard(source);
    rst_report(RstCode::bad_argument, kFront);
    return nullptr;
  }
  RstCreateGuard guard(source);
  RstHeader h(source);
  if (h.bits_per_sample != 8 || (h.samples_per_pixel != 3 && h.samples_per_pixel != 4)) {
    rst_report(RstCode::unsupported_form, kFront);
    return nullptr;
  }
  // The choice of create below goes by the colormap's channels alone, which is right only because
  // they equal the source's from here on.
  if (h.samples_per_pixel != colormap.channels()) {
    rst_report(RstCode::bad_argument, kFront);
    return nullptr;
  }
  RstRead* node = colormap.channels() == 3 ? RstReduceColor8x3To8CCmap::create(source, colormap)
                                           : RstReduceColor8x4To8CCmap::create(source, colormap);
  return node ? rst_create_end(node, guard) : nullptr;
}

RstRead* RstReduceColor8xNTo8CCmap::create(RstRead* source, const RstCountedPtr<RstColormap>& colormap) {
  if (!colormap) {
    RstCreateGuard guard(source);
    rst_report(RstCode::bad_argument, kFront);
    return nullptr;
  }
  // Goes through the reference form, so the colormap is copied and not shared with the caller,
  // even though a counted pointer was given.
  return create(source, *colormap);
}

RstRead* RstReduceColor8x4To8CCmap::create(RstRead* source, const RstColormap& colormap) {
  if (!source || !colormap_fits(&colormap, 4)) {
    RstCreateGuard guard(source);
    rst_report(RstCode::bad_argument, kFour);
    return nullptr;
  }
  RstCreateGuard guard(source);
  RstHeader h(source);
  if (h.bits_per_sample != 8 || h.samples_per_pixel != 4) {
    rst_report(RstCode::unsupported_form, kFour);
    return nullptr;
  }
  // The image to RGB.
  RstRead* rgb = RstTransformColorTo::create(source, RstColorType::s_rgb(), nullptr);
  if (!rgb) return nullptr;
  // Ends what was built over the source, never the source itself (the guard
  // holds it for the caller).
  auto drop = [source](RstRead* node) {
    // RstTransformColorTo::create returns the source itself when it already has the target type,
    // so node can be the source. Each failure below passes the topmost node built so far.
    if (node && node != source) node->end();
    return nullptr;
  };
  RstCountedPtr<RstColormap> copy = copy_of(colormap);
  if (!copy) {
    rst_report(RstCode::no_memory, kFour);
    return drop(rgb);
  }
  // The colormap to RGB: a one-pixel indexed image over the copy, whose
  // conversion converts its colormap.
  RstCountedPtr<RstColormap> rgb_map;
  {
    // The proxy serves only for its header and no line of it is read. Index 0 exists in a colormap
    // of at least one entry, which was tested above.
    static const uint8_t zero = 0;
    RstHeader proxy_header;
    proxy_header.width = 1;
    proxy_header.height = 1;
    proxy_header.bits_per_sample = 8;
    proxy_header.samples_per_pixel = 1;
    // With the source's sample kind and colour type the entries are read as the same kind of
    // colour as the pixels and take the conversion to the same target.
    proxy_header.sample_kind = h.sample_kind;
    proxy_header.color_type = h.color_type;
    proxy_header.colormap = copy;
    RstRead* proxy = RstReadRawFromByteArray::create(&zero, proxy_header, 1, false, false);
    if (!proxy) return drop(rgb);
    RstRead* proxy_rgb = RstTransformColorTo::create(proxy, RstColorType::s_rgb(), nullptr);
    if (!proxy_rgb) {
      proxy->end();
      return drop(rgb);
    }
    // The counted pointer is taken before the proxy chain is ended, which keeps the converted
    // colormap alive.
    rgb_map = RstHeader(proxy_rgb).colormap;
    proxy_rgb->end();
  }
  // The indices found here are shown under copy in the end, so entry n of rgb_map has to be the
  // colour of entry n of copy.
  RstRead* reduced = RstReduceColor8x3To8CCmap::create(rgb, rgb_map);
  if (!reduced) return drop(rgb);
  // Back to the source's colour type; its converted colormap gives way to the
  // caller's.
  RstRead* back = RstTransformColorTo::create(reduced, h.color_type, nullptr);
  if (!back) return drop(reduced);
  // Starts from the header of back, so that only the colormap changes. The caller's entries are
  // put back as they were, where a trip through RGB could alter the four ink values.
  RstHeader out(back);
  out.colormap = copy;
  RstRead* node = RstReinterpret::create(back, out);
  if (!node) return drop(back);
  return rst_create_end(node, guard);
}
