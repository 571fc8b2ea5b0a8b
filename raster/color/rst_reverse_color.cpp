// The counterpart inversions RGB <-> CMY and gray <-> reversed gray.
#include "raster/color/rst_reverse_color.h"

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_reinterpret.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// What tells the two inversions apart: their where-text, channel count,
// colour family and counterpart rule.
struct Counterparts {
  // Names the create that a report comes from.
  const char* where;
  int32_t channels;
  // Reads the type, so it must not be given null; create_counterpart tests for that first.
  bool (*in_family)(const RstColorType*);
  // The counterpart of the source's colour type, or null after a report.
  RstColorType* (*counterpart)(const RstHeader& h, const char* where);
};

bool rgb_family(const RstColorType* t) { return t->is_rgb() || t->is_cmy(); }
bool gray_family(const RstColorType* t) { return t->is_gray() || t->is_gray_reverse(); }

// Types are compared by identity. Another RGB or CMY type passes rgb_family but has no counterpart
// here, so its caller must name the colour type.
RstColorType* rgb_counterpart(const RstHeader& h, const char* where) {
  if (h.color_type == RstColorType::s_rgb()) return RstColorType::cmy();
  if (h.color_type == RstColorType::cmy()) return RstColorType::s_rgb();
  rst_report(RstCode::tiff_color_type, where);
  return nullptr;
}

RstColorType* gray_counterpart(const RstHeader& h, const char* where) {
  if (h.color_type == RstColorType::s_gray()) return RstColorType::s_gray_reverse();
  if (h.color_type == RstColorType::s_gray_reverse()) return RstColorType::s_gray();
  if (h.color_type == RstColorType::icc_lstar()) {
    // With one bit there are only black and white, where L* and gray agree, so no curve is needed
    // before the inversion.
    if (h.bits_per_sample == 1) return RstColorType::s_gray_reverse();
    rst_report(RstCode::unsupported_form, rst_where<RstReverseGray::kReport, "create() L* is supported only 1bit">);
    return nullptr;
  }
  rst_report(RstCode::tiff_color_type, where);
  return nullptr;
}

template <class Node>
RstRead* create_counterpart(RstRead* source, RstColorType* color_type, const Counterparts& c) {
  RstCreateGuard guard(source);
  // A given colour type only has to be of the family; it replaces the counterpart rule and is put
  // on the output as it is.
  if (!source || (color_type && !c.in_family(color_type))) {
    rst_report(RstCode::bad_argument, c.where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.samples_per_pixel != c.channels || !h.color_type || !c.in_family(h.color_type)) {
    rst_report(RstCode::unsupported_form, c.where);
    return nullptr;
  }
  // The counterpart is looked up only when the caller gave no type, so L* of more than 1 bit is
  // refused here and not when a type is named.
  if (!color_type && !(color_type = c.counterpart(h, c.where))) return nullptr;
  if (h.data_form != RstDataForm::raw) {
    // Coded lines (run lines) are inverted by the pixel inverter of their form
    // and relabelled; RstPixelNot::create refuses the forms it cannot invert.
    RstOwner<RstRead> inverted(RstPixelNot::create(source));
    if (!inverted) return nullptr;
    // Copies the source's header and changes the colour type alone, so the data form stays what it
    // was.
    RstHeader relabelled = h;
    relabelled.color_type = color_type;
    RstRead* result = RstReinterpret::create(inverted.get(), relabelled);
    if (!result) return nullptr;
    // Until here a failure lets the owner end the inverter. Now result stands on it and must keep
    // it.
    inverted.release();
    return rst_create_end(result, guard);
  }
  // Inverting index 3 would give 252, which is another entry and not the inverted colour.
  if (h.colormap) {
    // Indices are not inverted.
    rst_report(RstCode::unsupported_option, c.where);
    return nullptr;
  }
  return rst_create_end(rst_new<Node>(source, color_type), guard);
}

}  // namespace

RstRead* RstReverseRGB::create(RstRead* source, RstColorType* color_type) {
  // Built at the first call and shared by later ones; it holds only constants and functions.
  static const Counterparts rgb{rst_where<kReport, "create()">, 3, rgb_family, rgb_counterpart};
  return create_counterpart<RstReverseRGB>(source, color_type, rgb);
}

void RstReverseRGB::header(RstHeader& h) {
  // The base fills the header first, or it could overwrite the colour type set after it.
  RstPixelNot::header(h);
  h.color_type = color_type_;
}

RstRead* RstReverseGray::create(RstRead* source, RstColorType* color_type) {
  static const Counterparts gray{rst_where<kReport, "create()">, 1, gray_family, gray_counterpart};
  return create_counterpart<RstReverseGray>(source, color_type, gray);
}

// Relabels in the same order as RstReverseRGB::header(): first the base, then the colour type.
void RstReverseGray::header(RstHeader& h) {
  RstPixelNot::header(h);
  h.color_type = color_type_;
}
