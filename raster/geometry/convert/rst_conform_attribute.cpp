// Attribute conforming and the error-diffusion binarize command.
#include "raster/geometry/convert/rst_conform_attribute.h"

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_create.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/geometry/convert/rst_convert_bits8_to1.h"
#include "raster/geometry/convert/rst_decode_rle.h"
#include "raster/geometry/base/rst_interim_node.h"

namespace {

const char* const kConform = rst_where<RstConformAttribute::kReport, "conform()">;

// A missing colour type counts as 0 channels, so in merge_attribute any type with channels is
// wider than none.
int channels_of(const RstColorType* type) { return type ? type->channels() : 0; }

// node replaced by next when one was made; false when none was.
bool step(RstRead*& node, RstRead* next) {
  // A null result leaves node as it was, so the caller can return at once with its variable still
  // naming the last node that was made.
  if (!next) return false;
  node = next;
  return true;
}

}  // namespace

// A node that is already 1-bit comes back unchanged; create() refuses anything else that is not
// 8-bit, one-sample, raw and without colormap.
RstRead* RstBinarize::EDFloyd::binarize(RstRead* node) { return RstConvertBits8To1EDType1::create(node); }

RstBinarize::BinarizeCommand* RstBinarize::EDFloyd::clone() const { return rst_new<EDFloyd>(); }

RstConformAttribute::RstConformAttribute(RstBinarize::BinarizeCommand* binarize) : binarize_(binarize) {
  if (!binarize) rst_report(RstCode::bad_argument, rst_where_made<RstConformAttribute::kReport>);
}

bool RstConformAttribute::same_colormap(const RstHeader& a, const RstHeader& b) {
  // The depths must agree because equal tables indexed at different depths would not make the
  // indices interchangeable.
  if (!a.colormap || !b.colormap || a.bits_per_sample != b.bits_per_sample) return false;
  return a.colormap.get() == b.colormap.get() || *a.colormap == *b.colormap;
}

void RstConformAttribute::merge_attribute(RstHeader& target, const RstHeader& h) {
  // Raw is sticky: one raw image turns the target raw, and a later run-line image does not turn it
  // back.
  if (h.data_form == RstDataForm::raw) target.data_form = RstDataForm::raw;
  target.samples_per_pixel = channels_of(target.color_type);
  const int theirs = channels_of(h.color_type);
  // A deeper image brings its colour type along even at an equal channel count, but not with fewer
  // channels. A 1-bit, 3-channel target merged with an 8-bit, 1-channel image becomes 8-bit and
  // keeps its 3 channels.
  if (h.bits_per_sample > target.bits_per_sample) {
    target.bits_per_sample = h.bits_per_sample;
    if (theirs >= channels_of(target.color_type)) {
      target.color_type = h.color_type;
      target.samples_per_pixel = theirs;
    }
  } else if (theirs > channels_of(target.color_type)) {
    // At the same or a smaller depth a tie keeps the target's type, so the earlier image wins.
    target.color_type = h.color_type;
    target.samples_per_pixel = theirs;
  }
}

void RstConformAttribute::conform_all(std::vector<RstRead*>& nodes) {
  if (nodes.size() < 2) return;
  size_t first = 0;
  while (first < nodes.size() && !nodes[first]) ++first;
  if (first == nodes.size()) return;
  RstHeader target(nodes[first]);
  for (size_t i = first + 1; i < nodes.size(); ++i) {
    if (!nodes[i]) continue;
    RstHeader h(nodes[i]);
    if (target.colormap) {
      if (same_colormap(h, target)) continue;
      // The first image that does not share the colormap drops it for good; from then on each
      // remaining header is merged without this test.
      target.colormap.reset();
    }
    merge_attribute(target, h);
  }
  // Every image indexes the first one's colormap: the indices mean the same.
  if (target.colormap) return;
  // The first node goes through conform() as well, since merging may have widened the target
  // beyond its own attribute.
  for (RstRead*& node : nodes)
    if (node) conform(node, target);
}

void RstConformAttribute::conform(RstRead*& node, const RstHeader& target) {
  if (!node) return;
  RstHeader h(node);
  if (h.data_form == RstDataForm::rle) {
    // Run lines stay run lines where the target lets them.
    if (target.data_form == RstDataForm::rle) return;
    // Such a node keeps its run lines although the target says raw, so a reader of the conformed
    // nodes must still look at each one's form.
    if (target.data_form == RstDataForm::raw && target.bits_per_sample == 1 && h.color_type == target.color_type)
      return;
  }
  // Already of the target's attribute: every conversion would pass it on.
  if (h.data_form != RstDataForm::rle && !h.colormap && h.bits_per_sample == target.bits_per_sample &&
      h.color_type == target.color_type)
    return;
  // Tested after the early returns, so a node that already matches a 16-bit target passes without
  // a report.
  if (target.bits_per_sample != 1 && target.bits_per_sample != 8) {
    rst_report(RstCode::unsupported_option, kConform);
    return;
  }
  // All three creators are required before anything is built, though the 1-bit route does not call
  // convert_bits_1_to_8.
  RstFormatCreators& creators = rst_format_creators();
  if (!creators.transform_color_to || !creators.apply_colormap || !creators.convert_bits_1_to_8) {
    rst_report(RstCode::unsupported_option, kConform);
    return;
  }
  // The chain is built over the pinned input; a failed step ends what was
  // built and leaves the input as it was.
  RstCreateGuard guard(node);
  // The chain grows in a separate variable, so the caller's pointer changes just once, after the
  // last step has succeeded.
  RstRead* made = node;
  RstInterimNode interim(made);
  if (h.data_form == RstDataForm::rle && target.data_form == RstDataForm::raw &&
      !step(made, RstDecodeRLE::create(made)))
    return;
  // Colour comes first and binarizing last, because error diffusion takes one 8-bit channel
  // without colormap and gives the final depth.
  if (target.bits_per_sample == 1) {
    if (!step(made, creators.transform_color_to(made, target.color_type))) return;
    if (!step(made, creators.apply_colormap(made))) return;
    if (binarize_ && !step(made, binarize_->binarize(made))) return;
  } else {
    // Depth is raised before the colour change here, so the colour step works on the 8-bit
    // samples.
    if (!step(made, creators.convert_bits_1_to_8(made, 0, 255))) return;
    if (!step(made, creators.transform_color_to(made, target.color_type))) return;
    if (!step(made, creators.apply_colormap(made))) return;
  }
  // Every failing return above leaves before this point, with both guards still in force; they are
  // released only when the whole chain stands.
  interim.keep();
  guard.disarm();
  node = made;
}
