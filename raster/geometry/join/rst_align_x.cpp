// Side-by-side joining: the creates and the three line joins.
#include "raster/geometry/join/rst_align_x.h"

#include <climits>
#include <cstring>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/geometry/runs/rst_rle_line_ex.h"

namespace {

// An empty list or a missing node anywhere in it: -2 at where, before any
// input is looked at further.
bool all_present(const std::vector<RstRead*>& inputs, const char* where) {
  // An empty list counts as a failure too, because the creates call inputs.front() right after
  // this check.
  bool ok = !inputs.empty();
  for (RstRead* node : inputs) ok = ok && node;
  if (!ok) rst_report(RstCode::bad_argument, where);
  return ok;
}

// Sharing one map object settles the match at once; the entries are compared only when the two
// maps are different objects.
bool same_colormap(const RstHeader& a, const RstHeader& b) {
  if (!a.colormap) return true;
  return b.colormap && (a.colormap.get() == b.colormap.get() || *a.colormap == *b.colormap);
}

// The layout the line joins rely on: bits, samples and data form.
bool same_layout(const RstHeader& a, const RstHeader& b) {
  return a.bits_per_sample == b.bits_per_sample && a.samples_per_pixel == b.samples_per_pixel &&
         a.data_form == b.data_form;
}

// Width is left out on purpose: the inputs may differ in it, since their widths are added up.
bool same_image_kind(const RstHeader& a, const RstHeader& b) {
  return same_layout(a, b) && a.height == b.height && a.color_type == b.color_type && a.sample_kind == b.sample_kind;
}

// Rounds up to whole bytes: 13 pixels of 1 bit and 1 sample give (13 + 7) >> 3 = 2. The width
// comes in as 64 bits so that a joined total above 2^31 - 1 can still be measured and then
// refused.
int64_t raw_line_bytes(const RstHeader& h, int64_t width) {
  return (width * h.samples_per_pixel * h.bits_per_sample + 7) >> 3;
}

// The joined width and line size, in 64 bits; false above 2^31 - 1. Raw
// inputs must deliver the line their header gives, run-line inputs at least
// a terminator.
bool joined_sizes(const std::vector<RstRead*>& inputs, int32_t& total_width, int32_t& line_size) {
  // The first input's form and depth stand for the whole list, so callers compare the layouts
  // before they come here.
  RstHeader first(inputs.front());
  int64_t total = 0;
  for (RstRead* node : inputs) {
    RstHeader h(node);
    if (h.width < 0 || h.bits_per_sample < 1 || h.samples_per_pixel < 1) return false;
    // The reads place each input by its width or line size, so a raw input whose line size
    // disagrees with its header would put the following inputs in the wrong place.
    if (h.data_form == RstDataForm::rle ? node->line_size() < 8 : node->line_size() != raw_line_bytes(h, h.width))
      return false;
    total += h.width;
  }
  // A run line is longest when set and clear pixels alternate: 5 pixels hold at most 3 runs, so 3
  // x 8 bytes plus 8 for the terminator make 32.
  int64_t size = first.data_form == RstDataForm::rle ? ((total + 1) >> 1) * 8 + 8 : raw_line_bytes(first, total);
  // Both totals are tested before they are narrowed, and the output arguments are written only on
  // success.
  if (total > INT32_MAX || size > INT32_MAX) return false;
  total_width = int32_t(total);
  line_size = int32_t(size);
  return true;
}

// The common end of the three variants' creates: it works out the joined sizes and hands them to
// the node's constructor. The caller must already have checked that the list is complete and of
// one layout.
template <class Node>
RstRead* build(const std::vector<RstRead*>& inputs, RstCreateGuard& guard, const char* where) {
  int32_t total = 0, size = 0;
  if (!joined_sizes(inputs, total, size)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return rst_create_end_node_or_drop(rst_new<Node>(inputs, total, size), guard);
}

}  // namespace

// Checks the whole list against the first input, then leaves the building to the variant for the
// depth. The variant's create makes its own checks again, because it can also be called directly.
RstRead* RstAlignX::create(const std::vector<RstRead*>& inputs) {
  const char* where = rst_where<kReport, "create()">;
  RstCreateGuard guard(inputs);
  if (!all_present(inputs, where)) return nullptr;
  if (inputs.size() == 1) return rst_create_end(inputs.front(), guard);
  RstHeader first(inputs.front());
  // Run lines are accepted only with 1 bit and 1 sample; raw lines get their depth check further
  // down.
  bool runs = first.data_form == RstDataForm::rle && first.bits_per_sample == 1 && first.samples_per_pixel == 1;
  bool ok = first.sample_kind == RstSampleKind::unsigned_int && (first.data_form == RstDataForm::raw || runs);
  for (size_t k = 1; ok && k < inputs.size(); ++k) {
    RstHeader h(inputs[k]);
    ok = same_image_kind(first, h) && same_colormap(first, h);
  }
  int32_t total = 0, size = 0;
  // joined_sizes comes last because it relies on matching layouts. Its results are not used here:
  // the call makes a line that is too long fail under this create's name, and build computes the
  // sizes again.
  if (!ok || (first.bits_per_sample != 1 && first.bits_per_sample != 8) || !joined_sizes(inputs, total, size)) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  // One-bit run lines take the first branch as well; RstAlignX1bits::create passes them on to
  // RstAlignXRLE.
  RstRead* node = first.bits_per_sample == 1 ? RstAlignX1bits::create(inputs) : RstAlignX8bits::create(inputs);
  if (!node) return nullptr;
  return rst_create_end(node, guard);
}

RstAlignX::RstAlignX(const std::vector<RstRead*>& inputs, int32_t total_width, int32_t line_size)
    : RstCompose(inputs), total_width_(total_width), line_size_(line_size) {}

RstAlignX::~RstAlignX() { rst_free(widths_); }

// Must succeed before the first read of a node that uses these arrays. The two int32 arrays come
// first in the block and the bytes last, which keeps the integers aligned. Three inputs with a
// largest line of 100 bytes take 2 x 3 x 4 + 100 = 124 bytes, with the scratch line at byte 24.
bool RstAlignX::make_layout(int32_t min_scratch, const char* where) {
  const size_t count = input_count();
  int32_t largest = min_scratch;
  for (size_t k = 0; k < count; ++k) largest = input(k)->line_size() > largest ? input(k)->line_size() : largest;
  widths_ = static_cast<int32_t*>(rst_malloc(2 * count * sizeof(int32_t) + size_t(largest)));
  if (!widths_) {
    rst_report(RstCode::no_memory, where);
    return false;
  }
  // Both pointers lie inside the block that widths_ owns, so the destructor frees widths_ alone.
  line_sizes_ = widths_ + count;
  scratch_ = reinterpret_cast<uint8_t*>(line_sizes_ + count);
  scratch_size_ = largest;
  for (size_t k = 0; k < count; ++k) {
    widths_[k] = RstHeader(input(k)).width;
    line_sizes_[k] = input(k)->line_size();
  }
  return true;
}

void RstAlignX::header(RstHeader& h) {
  // Input 0 fills in the whole header, its own width included, so the total has to be set
  // afterwards.
  input(0)->header(h);
  h.width = total_width_;
}

int RstAlignX::skip(int n) {
  if (n <= 0) return 0;
  int count = n;
  // If 10 lines are asked for and the first input passes 7, the second is asked for 7, so it does
  // not run ahead of the first at the end of the image.
  for (size_t k = 0; k < input_count(); ++k) count = input(k)->skip(count);
  return count;
}

void RstAlignX::reset() {
  for (size_t k = 0; k < input_count(); ++k) input(k)->reset();
}

RstRead* RstAlignX1bits::create(const std::vector<RstRead*>& inputs) {
  const char* where = rst_where<kReport, "create()">;
  RstCreateGuard guard(inputs);
  if (!all_present(inputs, where)) return nullptr;
  if (inputs.size() == 1) return rst_create_end(inputs.front(), guard);
  RstHeader first(inputs.front());
  if (first.bits_per_sample != 1 || first.samples_per_pixel != 1) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  if (first.data_form == RstDataForm::rle) {
    RstRead* node = RstAlignXRLE::create(inputs);
    return node ? rst_create_end(node, guard) : nullptr;
  }
  if (first.data_form != RstDataForm::raw) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // Only the layout matters to the bit packing, so height and colour type are not compared here;
  // RstAlignX::create does that.
  for (RstRead* node : inputs)
    if (!same_layout(first, RstHeader(node))) {
      rst_report(RstCode::unsupported_form, where);
      return nullptr;
    }
  return build<RstAlignX1bits>(inputs, guard, where);
}

bool RstAlignX1bits::initiate() { return make_layout(1, rst_where<kReport, "initiate()">); }

// Appends each input at bit t of the output. With widths 13 and 6, the first line goes straight
// into bytes 0 and 1 and its last 3 bits are cleared. The second starts at byte 1 with a = 5: its
// top 3 bits are ORed into byte 1 and the rest go to byte 2. The line ends at bit 19, in 3 bytes.
int RstAlignX1bits::read(uint8_t* line) {
  uint64_t t = 0;  // bits placed
  for (size_t k = 0; k < input_count(); ++k) {
    const int32_t w = widths_[k], b = line_sizes_[k];
    uint8_t* out = line + t / 8;
    const unsigned a = unsigned(t % 8);
    if (a == 0) {
      // On a byte boundary: straight into the output line.
      if (input(k)->read(out) != b) return 0;
    } else {
      if (input(k)->read(scratch_) != b) return 0;
      const uint8_t* s = scratch_;
      // Byte 0 already holds the last a bits of the previous input and is therefore ORed; the
      // bytes after it belong to this input alone and are simply assigned.
      if (b > 0) out[0] = uint8_t(out[0] | (s[0] >> a));
      for (int32_t i = 1; i < b; ++i) out[i] = uint8_t((s[i - 1] << (8 - a)) | (s[i] >> a));
      // The shifted line reaches one byte further only when w + a bits do not fit in b bytes. For
      // w = 3 and a = 5 they fill exactly one byte, and writing out[1] could then run past the end
      // of the output line.
      if (int64_t(8) * b < int64_t(w) + a) out[b] = uint8_t(s[b - 1] << (8 - a));
    }
    t += uint64_t(w);
    // The bits after the last pixel are cleared, so that the next input is
    // ORed into clear bits and the line ends clean.
    if (t % 8) line[t / 8] &= uint8_t(0xFF00 >> (t % 8));
  }
  return line_size_;
}

RstRead* RstAlignX8bits::create(const std::vector<RstRead*>& inputs) {
  const char* where = rst_where<kReport, "create()">;
  RstCreateGuard guard(inputs);
  if (!all_present(inputs, where)) return nullptr;
  if (inputs.size() == 1) return rst_create_end(inputs.front(), guard);
  RstHeader first(inputs.front());
  bool ok = first.bits_per_sample == 8;
  for (RstRead* node : inputs) ok = ok && same_layout(first, RstHeader(node));
  if (!ok) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return build<RstAlignX8bits>(inputs, guard, where);
}

int RstAlignX8bits::read(uint8_t* line) {
  size_t offset = 0;
  for (size_t k = 0; k < input_count(); ++k) {
    // A short line would shift every later input: it ends the image.
    RstRead* in = input(k);
    // This variant never calls make_layout, so line_sizes_ is null here and the size is asked of
    // the input itself.
    const int size = in->line_size();
    if (in->read(line + offset) != size) return 0;
    offset += size_t(size);
  }
  return line_size_;
}

RstRead* RstAlignXRLE::create(const std::vector<RstRead*>& inputs) {
  const char* where = rst_where<kReport, "create()">;
  RstCreateGuard guard(inputs);
  if (!all_present(inputs, where)) return nullptr;
  if (inputs.size() == 1) return rst_create_end(inputs.front(), guard);
  RstHeader first(inputs.front());
  bool ok = first.bits_per_sample == 1 && first.samples_per_pixel == 1 && first.data_form == RstDataForm::rle;
  // Stricter than the layout check in RstAlignX1bits::create: height, colour type and sample kind
  // must match too.
  for (size_t k = 1; ok && k < inputs.size(); ++k) ok = same_image_kind(first, RstHeader(inputs[k]));
  if (!ok) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  return build<RstAlignXRLE>(inputs, guard, where);
}

// 8 bytes hold one pair of int32 values, the size of a bare terminator.
bool RstAlignXRLE::initiate() { return make_layout(8, rst_where<kReport, "initiate()">); }

int RstAlignXRLE::read(uint8_t* line) {
  // The output starts as an empty line of width 0 that holds only its terminator, the pair -1, -1,
  // with line_size_ as its capacity. Each append then shifts the new runs by the width joined so
  // far: after an input 100 wide, a run starting at 10 starts at 110.
  RstRLELineEx out(line, 0, 8, line_size_);
  out.runs[0] = out.runs[1] = -1;
  for (size_t k = 0; k < input_count(); ++k) {
    int n = input(k)->read(scratch_);
    if (n <= 0) return 0;
    // The byte count is capped at the scratch size, so append is never told of more bytes than the
    // buffer holds.
    RstRLELineEx other(scratch_, widths_[k], n < scratch_size_ ? n : scratch_size_, scratch_size_);
    out.append(other);
  }
  // The length varies with the number of runs, unlike the raw variants, which return line_size_
  // for each full line.
  return out.byte_count;
}
