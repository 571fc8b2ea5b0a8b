// The colour transformation node and the pipeline it builds from a chain.
#include "raster/color/transform/rst_transform_color.h"

#include <climits>
#include <iterator>
#include <memory>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"

// Takes ownership of transformer from the first line, so a caller must not delete it even when
// null comes back. Only a raw source is accepted. A null color_type is allowed and makes the node
// take the source's own colour type.
RstTransformColor* RstTransformColor::create(RstRead* source, ColorTransformer* transformer, RstColorType* color_type) {
  const char* where = rst_where<kReport, "create()">;
  std::unique_ptr<ColorTransformer> owned(transformer);  // deleted on every failure
  RstCreateGuard guard(source);
  if (!source || !transformer) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.data_form != RstDataForm::raw) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  RstTransformColor* node = rst_new<RstTransformColor>(source, transformer, color_type);
  if (node) static_cast<void>(owned.release());  // the node deletes it from now on
  return rst_create_end_node_or_drop(node, guard);
}

// Builds one hidden node for each chain member except the last, whose clone the chain constructor
// keeps for itself. For a chain A, B, C over source S the result is S -> A -> B, and B's node is
// returned. With fewer than two members the source itself comes back; null means failure, which
// initiate() later reports.
RstRead* RstTransformColor::create_previous(RstRead* source, const RstColorTransformerChain& chain) {
  if (chain.size() < 2) return source;
  const char* where = rst_where<kReport, "create_previous()">;
  // Declared first, so that on failure the hidden nodes are ended while the
  // source is still pinned; the source then stays the caller's.
  RstCreateGuard outer(source);
  RstOwner<RstRead> made;  // the newest hidden node
  RstRead* current = source;
  // The size check above guarantees at least two members, so std::prev is valid and the loop runs
  // at least once.
  for (auto it = chain.begin(), last = std::prev(chain.end()); it != last; ++it) {
    RstCreateGuard step(current);
    const RstColorTransformerChain::member& member = *it;
    if (!member || !member->usable()) {
      rst_report(RstCode::no_memory, where);
      return nullptr;
    }
    // Each node deletes its transformer, so it needs a copy of its own; the chain keeps its
    // members.
    std::unique_ptr<ColorTransformer> clone(member->clone());
    if (!clone || !clone->usable()) {
      rst_report(RstCode::no_memory, where);
      return nullptr;
    }
    RstTransformColor* raw = rst_new<RstTransformColor>(current, clone.get(), nullptr);
    if (!raw) {
      rst_report(RstCode::no_memory, where);
      return nullptr;
    }
    static_cast<void>(clone.release());  // the node owns it now
    RstOwner<RstTransformColor> node(raw);
    if (!rst_create_end(node)) return nullptr;  // the owner ends the failed node
    // The new node holds the previous one: hand the hold over without ending.
    made.release();
    made.attach(raw);
    current = raw;
    step.disarm();
  }
  outer.disarm();
  made.release();
  return current;
}

// The base is constructed first, so source() is already set when a null color_type is looked up in
// its header.
RstTransformColor::RstTransformColor(RstRead* source, ColorTransformer* transformer, RstColorType* color_type)
    : RstProcess(source) {
  set_color_type(color_type);
  set_transformer(transformer);
}

RstTransformColor::RstTransformColor(RstRead* source, const RstColorTransformerChain& chain, RstColorType* color_type)
    : RstProcess(create_previous(source, chain)) {
  set_color_type(color_type);
  if (!chain.empty() && chain.back()) set_transformer(chain.back()->clone());
}

RstTransformColor::~RstTransformColor() {
  rst_free(input_line_);
  delete transformer_;
}

// A null argument falls back to the colour type in the source's header. The destructor does not
// free the stored pointer.
void RstTransformColor::set_color_type(RstColorType* color_type) {
  if (!color_type) {
    RstHeader h(source());
    color_type = h.color_type;
  }
  color_type_ = color_type;
}

// Starts from the base's header and replaces only the sample layout and the colour type. Without a
// transformer the base's layout stays.
void RstTransformColor::header(RstHeader& h) {
  RstProcess::header(h);
  if (transformer_) {
    h.bits_per_sample = transformer_->bits();
    h.samples_per_pixel = transformer_->channels();
    h.sample_kind = transformer_->sample_kind();
  }
  h.color_type = color_type_;
}

bool RstTransformColor::initiate() {
  const char* where = rst_where<kReport, "initiate()">;
  RstRead* src = source();
  if (!src) {
    // The chain constructor found no previous node.
    rst_report(RstCode::no_memory, where);
    return false;
  }
  RstHeader h(src);
  if (h.data_form != RstDataForm::raw) {
    rst_report(RstCode::unsupported_form, where);
    return false;
  }
  // A line buffer that already exists means initiate() has run before; refusing here keeps that
  // buffer from being overwritten and lost.
  if (!transformer_ || !transformer_->usable() || input_line_) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  int64_t in_bits = int64_t(transformer_->input_channels()) * transformer_->input_bits();
  int64_t out_bits = int64_t(transformer_->channels()) * transformer_->bits();
  int32_t in_size = src->line_size();
  if (in_bits <= 0 || out_bits <= 0 || in_bits > INT_MAX || out_bits > INT_MAX || in_size < 0) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // Counted from the line's bytes, not from the image width: 300 bytes of 24-bit pixels give 100
  // pixels, and at 32 bits out 400 bytes. The output size rounds up to whole bytes.
  int64_t pixels = int64_t(in_size) * 8 / in_bits;
  int64_t out_size = (out_bits * pixels + 7) >> 3;
  if (pixels > int64_t(UINT_MAX) || out_size > INT32_MAX) {
    rst_report(RstCode::unsupported_form, where);
    return false;
  }
  input_pixel_bits_ = int(in_bits);
  output_pixel_bits_ = int(out_bits);
  output_line_size_ = int(out_size);
  input_line_size_ = in_size;
  // An empty line still gets one byte, so a null result can only mean that memory ran out.
  input_line_ = static_cast<uint8_t*>(rst_malloc(size_t(in_size > 0 ? in_size : 1)));
  if (!input_line_) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  return true;
}

// Needs a successful initiate(), which sets the buffer and the divisor. An end or error from the
// source both come back as 0.
int RstTransformColor::read(uint8_t* line) {
  int n = source()->read(input_line_);
  if (n <= 0) return 0;
  // Keeps the pixel count within what initiate() sized the output line for.
  if (n > input_line_size_) n = input_line_size_;
  // The pixel count follows the bytes delivered: the spare bits of a
  // sub-byte line are transformed as pixels too.
  uint64_t pixels = uint64_t(n) * 8 / uint64_t(input_pixel_bits_);
  transformer_->transform(input_line_, line, unsigned(pixels));
  // Partial output bytes count as whole: 10 pixels of 1 bit return 2.
  return int((pixels * uint64_t(output_pixel_bits_) + 7) >> 3);
}

int RstTransformColor::skip(int n) {
  RstRead* src = source();
  return src ? src->skip(n) : 0;
}

void RstTransformColor::reset() {
  if (RstRead* src = source()) src->reset();
}
