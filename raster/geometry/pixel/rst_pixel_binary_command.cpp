// The commands of the binary pixel operations.
#include "raster/geometry/pixel/rst_pixel_binary_command.h"

#include "raster/core/rst_create.h"
#include "raster/core/rst_reinterpret.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/geometry/clip/rst_clip.h"
#include "raster/geometry/base/rst_interim_node.h"
#include "raster/geometry/pixel/rst_paste.h"
#include "raster/geometry/pixel/rst_pixel_and.h"
#include "raster/geometry/pixel/rst_pixel_not.h"
#include "raster/geometry/pixel/rst_pixel_or.h"
#include "raster/geometry/pixel/rst_pixel_sub.h"

namespace {

// Brings two images A and B to one form and hands them to the dispatcher of an operation.
// create_with runs the steps in order: colormaps are expanded, unify_attribute clips B to A and
// has change_depth_color match depth and colour type, then the dispatcher gets the resulting pair
// and offsets. The steps pass a and b by reference, and a pointer moves on only when a new node
// was made, so a failed step leaves the last good node in place.
const char* const kUnify = rst_where<RstPixelBinaryOperationCommand::kReport, "unify_attribute()">;
const char* const kChange = rst_where<RstPixelBinaryOperationCommandBasic::kReport, "change_depth_color()">;
const char* const kExpand = rst_where<RstPixelBinaryOperationCommandBasic::kReport, "expand_colormap()">;

void expand(RstRead*& node) {
  if (!RstHeader(node).colormap) return;
  auto apply = rst_format_creators().apply_colormap;
  if (!apply) {
    rst_report(RstCode::unsupported_option, kExpand);
    return;
  }
  // When apply gives no node, node keeps its colormap and the later steps see it unexpanded.
  if (RstRead* expanded = apply(node)) node = expanded;
}

bool is_gray(const RstHeader& h) { return h.color_type && h.color_type->is_gray(); }
bool is_gray_reverse(const RstHeader& h) { return h.color_type && h.color_type->is_gray_reverse(); }

// The node in target's colour type in place of node; false when none came.
bool transform_to(RstRead*& node, RstColorType* target) {
  auto transform = rst_format_creators().transform_color_to;
  if (!transform) {
    rst_report(RstCode::unsupported_option, kUnify);
    return false;
  }
  RstRead* made = transform(node, target);
  if (!made) return false;
  node = made;
  return true;
}

// A bilevel node widened to bytes of 0 and 255, then in target's colour type.
bool widen_to(RstRead*& node, RstColorType* target) {
  auto widen = rst_format_creators().convert_bits_1_to_8;
  if (!widen) {
    rst_report(RstCode::unsupported_option, kUnify);
    return false;
  }
  RstRead* wide = widen(node, 0, 255);
  if (!wide) return false;
  // node moves on before the colour step, so if transform_to gives nothing the caller holds the
  // 8-bit node.
  node = wide;
  return transform_to(node, target);
}

}  // namespace

void RstPixelBinaryOperationCommandBasic::expand_colormap(RstRead*& a, RstRead*& b) {
  expand(a);
  expand(b);
}

bool RstPixelBinaryOperationCommandBasic::is_supported(RstHeader h) {
  bool depth =
      (h.bits_per_sample == 1 && h.samples_per_pixel == 1) ||
      (h.bits_per_sample == 8 && (h.samples_per_pixel == 1 || h.samples_per_pixel == 3 || h.samples_per_pixel == 4));
  return depth && h.sample_kind == RstSampleKind::unsigned_int &&
         (h.data_form == RstDataForm::raw || h.data_form == RstDataForm::rle);
}

bool RstPixelBinaryOperationCommandBasic::change_depth_color(RstRead*& a, RstRead*& b) {
  RstHeader ha(a), hb(b);
  if (!is_supported(ha) || !is_supported(hb)) {
    rst_report(RstCode::unsupported_form, kChange);
    return false;
  }
  // Depth is settled before colour: with A at 1 bit and B at 8 bits in RGB, A becomes bytes and
  // then takes B's colour type; with the depths swapped, B is the one converted.
  if (ha.bits_per_sample != hb.bits_per_sample) {
    // The bilevel one is widened: A never loses depth or colour.
    if (ha.bits_per_sample == 1) return widen_to(a, hb.color_type);
    widen_to(b, ha.color_type);
    return false;
  }
  if (ha.color_type == hb.color_type) {
    // One colour type with different sample counts has no conversion here; it is reported and both
    // nodes stay.
    if (ha.samples_per_pixel != hb.samples_per_pixel) rst_report(RstCode::unsupported_option, kUnify);
    return false;
  }
  if (ha.bits_per_sample == 8) {
    // The image with fewer samples moves up: A with 1 sample and B with 3 converts A, while A with
    // 4 and B with 3 converts B. On equal counts B takes A's type.
    if (ha.samples_per_pixel < hb.samples_per_pixel) return transform_to(a, hb.color_type);
    transform_to(b, ha.color_type);
    return false;
  }
  // Bilevel: black must mean the same in both before B takes A's label.
  if ((is_gray(ha) && is_gray_reverse(hb)) || (is_gray_reverse(ha) && is_gray(hb))) {
    RstRead* inverted = RstPixelNot::create(b);
    if (!inverted) {
      rst_report(RstCode::no_memory, kUnify);
      return false;
    }
    b = inverted;
  }
  // Only the colour type in the copied header changes, so this must follow the inversion: a
  // relabelled B would no longer show that its gray ran the other way.
  RstHeader relabel(b);
  relabel.color_type = ha.color_type;
  if (RstRead* relabelled = RstReinterpret::create(b, relabel)) b = relabelled;
  return false;
}

bool RstPixelBinaryOperationCommand::unify_attribute(RstRead*& a, RstRead*& b, int32_t& x, int32_t& y) {
  RstHeader ha(a), hb(b);
  if (!is_supported(ha) || !is_supported(hb)) {
    rst_report(RstCode::unsupported_form, kUnify);
    return false;
  }
  // The part of B on A; B at a negative offset loses its columns or rows
  // left of or above A.
  int64_t left = x < 0 ? -int64_t(x) : 0, top = y < 0 ? -int64_t(y) : 0;
  // The sums are 64-bit so that an offset near the int32 limit cannot overflow. With A 100 wide
  // and B 50 wide, x = -20 gives left 20, right 30 and width 30; x = 80 gives left 0, right 100
  // and width 20.
  int64_t right = int64_t(x) + hb.width < ha.width ? int64_t(x) + hb.width : ha.width;
  int64_t bottom = int64_t(y) + hb.height < ha.height ? int64_t(y) + hb.height : ha.height;
  int64_t width = right - (x > 0 ? x : 0), height = bottom - (y > 0 ? y : 0);
  if (width <= 0 || height <= 0) {
    // B misses A: the offsets stay, and the dispatcher refuses them.
    rst_report(RstCode::bad_argument, kUnify);
    return false;
  }
  RstRead* clipped = RstClip::create(b, int32_t(left), int32_t(top), uint32_t(width), uint32_t(height));
  if (!clipped) return false;
  b = clipped;
  // The clip has already dropped the columns and rows before A's edge, so what is left of B starts
  // at 0. The offsets must stay negative until then, as left and top come from them.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  return change_depth_color(a, b);
}

RstRead* RstPixelBinaryOperationCommand::create_with(RstRead* a, RstRead* b, int32_t x, int32_t y, const char* where,
                                                     Dispatch dispatch) {
  RstCreateGuard guard(a, b);
  if (!a || !b) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // Set up while a and b still are the caller's images; keep() is called only once the dispatcher
  // has given a node.
  RstInterimNode interim_a(a), interim_b(b);
  expand_colormap(a, b);
  // The result is no success flag, since false also comes back when only B was converted; the pair
  // goes on to the dispatcher either way.
  unify_attribute(a, b, x, y);
  RstRead* node = dispatch({a, b}, x, y);
  if (node) {
    interim_a.keep();
    interim_b.keep();
  }
  return rst_create_end(node, guard);
}

// kReport is the command's own here and hides the base's, so a missing image is reported under
// this command's name.
RstRead* RstPixelAndCommand::create(RstRead* a, RstRead* b, int32_t x, int32_t y) {
  return create_with(a, b, x, y, rst_where<kReport, "create()">, &RstPixelAnd::create);
}

void RstPixelOpaqueCommand::expand_colormap(RstRead*& a, RstRead*& b) {
  RstHeader ha(a), hb(b);
  // Equal indices may stay only because a paste copies them unchanged; combining two indices by
  // bits or subtraction could give the index of an unrelated colour, so the other commands use the
  // base version. The pointer comparison comes first and spares comparing the contents of a shared
  // colormap.
  if (ha.bits_per_sample == hb.bits_per_sample && ha.samples_per_pixel == hb.samples_per_pixel && ha.colormap &&
      hb.colormap && (ha.colormap.get() == hb.colormap.get() || *ha.colormap == *hb.colormap))
    return;
  RstPixelBinaryOperationCommandBasic::expand_colormap(a, b);
}

RstRead* RstPixelOpaqueCommand::create(RstRead* a, RstRead* b, int32_t x, int32_t y) {
  return create_with(a, b, x, y, rst_where<kReport, "create()">, &RstPaste::create);
}

RstRead* RstPixelOrCommand::create(RstRead* a, RstRead* b, int32_t x, int32_t y) {
  return create_with(a, b, x, y, rst_where<kReport, "create()">, &RstPixelOr::create);
}

RstRead* RstPixelSubCommand::create(RstRead* a, RstRead* b, int32_t x, int32_t y) {
  return create_with(a, b, x, y, rst_where<kReport, "create()">, &RstPixelSub::create);
}
