// The strip loop of the TIFF-FX mixed raster content page node and its
// factory.
#include "raster/mrc/read/rst_read_and_decode_tiff_mrc.h"

#include <cstdint>
#include <vector>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/convert/rst_decode_rle.h"
#include "raster/geometry/pixel/rst_select_plane_mask.h"
#include "raster/mrc/read/rst_read_tiff_mrc_child.h"

RstRead* RstReadAndDecodeTIFFMRC::create(InputStorage* input, RstReadTIFFHeader* header, bool mask_referenced) {
  if (!RstReadTIFFMRC::is_mrc(input, header)) {
    rst_report(RstCode::bad_argument, rst_where<RstReadTIFFMRC::kReport, "create()">);
    return nullptr;
  }
  if (!header->tile_specs()) return nullptr;  // reported by the header
  // Every strip's layers are as wide as the page: a page wider than a placed
  // child may be is refused before its mask decoder sizes its rows.
  const RstHeader* page = header->rst_header_ptr();
  if (!page || page->width < 0 || int64_t{page->width} > RstReadTIFFMRCChild::max_placed_width) {
    rst_report(RstCode::unsupported_form, rst_where<RstReadTIFFMRC::kReport, "create()">);
    return nullptr;
  }
  RstOwner<RstReadAndDecodeTIFFMRC> owner(rst_new<RstReadAndDecodeTIFFMRC>(input, header, mask_referenced));
  if (owner && owner->foreground_storages().empty()) owner.reset();  // reported by the front
  return rst_create_end(owner);
}

RstReadAndDecodeTIFFMRC::RstReadAndDecodeTIFFMRC(InputStorage* input, RstReadTIFFHeader* header, bool mask_referenced)
    : RstReadTIFFMRC(input, header),
      RstReadAndDecodeCodeTiles(input, *header->rst_header_ptr(), header->tile_specs(), header->coding_option(),
                                header->fill_order == 2),
      mask_referenced_(mask_referenced) {}

void RstReadAndDecodeTIFFMRC::header(RstHeader& h) {
  RstReadAndDecodeCodeTiles::header(h);
  h.bits_per_sample = 8;
  h.samples_per_pixel = 3;
  h.sample_kind = 0;
  h.color_type = RstColorType::itu_lab();
  h.colormap.reset();
  h.data_form = RstDataForm::raw;
}

void RstReadAndDecodeTIFFMRC::reset() {
  rewind();
  RstReadAndDecodeCodeTiles::reset();
}

RstRead* RstReadAndDecodeTIFFMRC::next_link() {
  // 1. The next strip of the mask; none at the end of the page.
  RstOwner<RstRead> mask(RstReadAndDecodeCodeTiles::next_link());
  if (!mask) return nullptr;
  // 2. Run lines painted into 1-bit rows.
  if (RstHeader(mask.get()).data_form == RstDataForm::rle) {
    RstRead* raw = RstDecodeRLE::create(mask.get());
    if (!raw) return nullptr;
    mask.release();
    mask.attach(raw);
  }
  int32_t strip_height = RstHeader(mask.get()).height;
  // A strip reaching past the last row a page can have is refused before its
  // rows are counted.
  if (!strip_.empty && (strip_height < 0 || int64_t{strip_.top} + strip_height > INT32_MAX)) {
    rst_report(RstCode::unsupported_form, rst_where<kReport, "next_link()">);
    return nullptr;
  }
  // 3. The mask fanned out; the first reader selects.
  RstDivide* divide = RstDivide::create(mask.get(), 0, 8);
  if (!divide) return nullptr;
  mask.release();
  RstOwner<RstDivide> fan(divide);
  RstOwner<RstRead> select(divide->create_reader());
  if (!select) return nullptr;
  fan.release();  // the readers hold it now

  // 4. The strip's page rows.
  if (!strip_.empty) strip_.bottom = strip_.top + strip_height - 1;
  RstRect strip;
  if (!strip_.empty && strip_.bottom >= strip_.top)
    strip.set(uint32_t(strip_.left), uint32_t(strip_.top), uint32_t(strip_.right), uint32_t(strip_.bottom));
  double x_resolution = double(x_resolution_.numerator) / double(x_resolution_.denominator);
  double y_resolution = double(y_resolution_.numerator) / double(y_resolution_.denominator);

  // 5. and 6. The layers: from the children that meet the strip, or the
  // default layer when none does.
  auto layer = [&](bool background) -> RstRead* {
    ChildList children;
    // A layer that may lack a child is not composed.
    if (!(background ? next_background_headers(children) : next_foreground_headers(children))) return nullptr;
    if (children.empty()) return RstReadTIFFMRCChild::create(strip, background);
    RstRead* layer_mask = nullptr;
    if (mask_referenced_) {
      layer_mask = divide->create_reader();
      if (!layer_mask) return nullptr;
    }
    return RstReadTIFFMRCChild::create(background ? background_storages_ : foreground_storages_, children, strip,
                                       layer_mask, x_resolution, y_resolution, mask_referenced_);
  };
  RstOwner<RstRead> background(layer(true));
  if (!background) return nullptr;
  RstOwner<RstRead> foreground(layer(false));
  if (!foreground) return nullptr;

  // 7. The next strip starts below this one (its bottom is set with its height).
  if (!strip_.empty) strip_.top += strip_height;

  // 8. Foreground where the mask bit is set, background elsewhere.
  std::vector<RstRead*> inputs;
  if (!rst_resize(inputs, 3, static_cast<RstRead*>(nullptr))) {
    rst_report(RstCode::no_memory, rst_where<kReport, "next_link()">);
    return nullptr;
  }
  inputs = {select.get(), background.get(), foreground.get()};
  RstRead* composed = RstSelectPlaneMask::create(inputs);
  if (!composed) return nullptr;
  select.release();
  background.release();
  foreground.release();
  return composed;
}
