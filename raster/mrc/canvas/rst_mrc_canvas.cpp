// The MRC canvas: colours, links to sources, the three object kinds, and the
// canvas with its copy (a copy shares every source through new readers).
#include "raster/mrc/canvas/rst_mrc_canvas.h"

#include <new>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// Keeps a page as placed objects over shared pull nodes, so that it can be composed or copied
// without holding pixels. The object factories check and initiate their nodes, then build an
// object whose links wrap each node in a fan-out. A link's own reader keeps that fan-out in being,
// and further readers for a composer or a copied link come from the same fan-out. The canvas owns
// its objects; copying it clones them one by one, and a single failed clone makes the whole copy
// fail.
bool is_bilevel_mask(RstRead* mask) {
  RstHeader h(mask);
  return h.bits_per_sample == 1 && h.samples_per_pixel == 1;
}

// A heap copy of an object whose links all came through; null otherwise.
template <class T>
RstMRCCanvas::MRCObject* copy_object(const T& object) {
  // A copy constructor cannot return a failure, so a link that got no reader shows only as an
  // empty link. The test of links_complete() turns that into a null result.
  T* copy = rst_new<T>(object);
  if (!copy) return nullptr;
  if (!copy->links_complete()) {
    delete copy;
    return nullptr;
  }
  return copy;
}

}  // namespace

RstMRCCanvas::ConstantColor::ConstantColor(const std::vector<uint8_t>& values, RstColorType* type, int32_t bits)
    : values(values), color_type(type), bits(bits) {
  // The null test must come first because the size test calls the type. With a type of 3 channels,
  // 2 values are reported while 3 or 4 pass.
  if (!type || values.size() < static_cast<size_t>(type->channels()) || bits == 0) {
    rst_report(RstCode::bad_argument, rst_where_made<kReport>);
  }
}

RstMRCCanvas::RstLink::RstLink(RstRead* source) {
  if (!source) {
    rst_report(RstCode::bad_argument, rst_where_made<kReport>);
    return;
  }
  divide_ = RstDivideNoBuffer::create(source);
  if (!divide_) return;
  own_ = divide_->create_reader();
  if (!own_) {
    // Without a reader nothing would release the fan-out; the source goes
    // with it.
    RstDivide* divide = divide_;
    // Cleared before end(), so that the link keeps no pointer to a fan-out that is going away.
    divide_ = nullptr;
    divide->end();
  }
}

// Shares the fan-out but takes a reader of its own, so either link may be destroyed first. Without
// a reader the copy becomes empty and leaves the fan-out to the original.
RstMRCCanvas::RstLink::RstLink(const RstLink& other) : divide_(other.divide_) {
  if (divide_) own_ = divide_->create_reader();
  if (!own_) divide_ = nullptr;
}

RstMRCCanvas::RstLink::~RstLink() {
  if (!own_) return;
  // Destructors are noexcept by default, so a status thrown by end() would terminate the program
  // if it left this one.
  try {
    own_->end();
  } catch (const RstStatus&) {
  }
}

// While own_ exists it holds the fan-out, which is what makes divide_ usable here.
RstRead* RstMRCCanvas::RstLink::reader() const { return own_ ? divide_->create_reader() : nullptr; }

RstMRCCanvas::UnmaskedImage* RstMRCCanvas::UnmaskedImage::create(RstRead* image, const Rect& rect) {
  if (!image) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  RstCreateGuard guard(image);
  if (!rst_initiate(image)) return nullptr;
  UnmaskedImage* object = rst_new<UnmaskedImage>(image, rect);
  if (!object) {
    rst_report(RstCode::no_memory, rst_where<kReport, "create()">);
    return nullptr;
  }
  // Disarmed only once the object exists, because a working link's fan-out now owns the image. The
  // earlier returns leave with the guard still armed.
  guard.disarm();
  if (object->image_.empty()) {
    delete object;
    return nullptr;
  }
  return object;
}

RstMRCCanvas::MRCObject* RstMRCCanvas::UnmaskedImage::clone() const { return copy_object(*this); }

// Double dispatch: the object picks the visitor method for its kind, and the visitor's status goes
// back unchanged.
int RstMRCCanvas::UnmaskedImage::accept(ObjectVisitor& visitor) { return visitor.visit_unmasked_image(*this); }

RstMRCCanvas::MaskedImage* RstMRCCanvas::MaskedImage::create(RstRead* image, RstRead* mask, const Rect& rect) {
  const char* where = rst_where<kReport, "create()">;
  if (!image || !mask) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstCreateGuard guard(image, mask);
  // Needs only the header, so a mask of the wrong form is turned down before either node is
  // initiated.
  if (!is_bilevel_mask(mask)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (!rst_initiate(image) || !rst_initiate(mask)) return nullptr;
  MaskedImage* object = rst_new<MaskedImage>(image, mask, rect);
  if (!object) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  guard.disarm();
  // One link may have come through while the other failed; deleting the object then also ends the
  // reader of the good one.
  if (object->image_.empty() || object->mask_.empty()) {
    delete object;
    return nullptr;
  }
  return object;
}

RstMRCCanvas::MRCObject* RstMRCCanvas::MaskedImage::clone() const { return copy_object(*this); }

int RstMRCCanvas::MaskedImage::accept(ObjectVisitor& visitor) { return visitor.visit_masked_image(*this); }

RstMRCCanvas::MaskedColor* RstMRCCanvas::MaskedColor::create(const ConstantColor& color, RstRead* mask,
                                                             const Rect& rect) {
  const char* where = rst_where<kReport, "create()">;
  if (!mask) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstCreateGuard guard(mask);
  if (!is_bilevel_mask(mask)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (!rst_initiate(mask)) return nullptr;
  // The colour is copied into the object, values included, but its colour type is a plain pointer
  // that both copies share.
  MaskedColor* object = rst_new<MaskedColor>(color, mask, rect);
  if (!object) {
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  guard.disarm();
  if (object->mask_.empty()) {
    delete object;
    return nullptr;
  }
  return object;
}

RstMRCCanvas::MRCObject* RstMRCCanvas::MaskedColor::clone() const { return copy_object(*this); }

int RstMRCCanvas::MaskedColor::accept(ObjectVisitor& visitor) { return visitor.visit_masked_color(*this); }

RstMRCCanvas* RstMRCCanvas::create(uint32_t width, uint32_t height, const ConstantColor& background) {
  RstMRCCanvas* canvas = rst_new<RstMRCCanvas>(width, height, background);
  if (!canvas) rst_report(RstCode::no_memory, rst_where<kReport, "create()">);
  return canvas;
}

RstMRCCanvas::RstMRCCanvas(const RstMRCCanvas& other)
    : Cloneable<RstMRCCanvas>(), width_(other.width_), height_(other.height_), background_(other.background_) {
  // Clones go to a list of their own first, so that a failure leaves no half
  // list behind.
  std::vector<MRCObject*> clones;
  bool failed = false;
  try {
    // Reserving the full size up front means push_back in the loop below never has to grow the
    // list, so it cannot throw and lose a fresh clone.
    clones.reserve(other.objects_.size());
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  for (size_t i = 0; !failed && i < other.objects_.size(); ++i) {
    MRCObject* copy = other.objects_[i]->clone();
    if (copy) {
      clones.push_back(copy);
    } else {
      failed = true;
    }
  }
  if (failed) {
    // If the third of five clones fails, the first two are destroyed here and objects_ stays
    // empty.
    for (MRCObject* copy : clones) MRCObject::destroy(copy);
    complete_ = false;
    rst_report(RstCode::no_memory, rst_where_made<RstMRCCanvas::kReport>);
    return;
  }
  objects_ = std::move(clones);
}

RstMRCCanvas::~RstMRCCanvas() {
  for (MRCObject* object : objects_) MRCObject::destroy(object);
}

RstMRCCanvas* RstMRCCanvas::clone() const {
  RstMRCCanvas* copy = rst_new<RstMRCCanvas>(*this);
  if (!copy) {
    rst_report(RstCode::no_memory, rst_where<kReport, "clone()">);
    return nullptr;
  }
  // The constructor has already reported this failure, so no second report is made.
  if (!copy->complete_) {
    // A copy without every object would compose a different page.
    delete copy;
    return nullptr;
  }
  return copy;
}

bool RstMRCCanvas::append(MRCObject* object) {
  if (!object) return false;
  try {
    objects_.push_back(object);
  } catch (const std::bad_alloc&) {
    // Ownership passed with the call, so the object must not be used by the caller after a false
    // return for a list that could not grow.
    MRCObject::destroy(object);
    return false;
  }
  return true;
}
