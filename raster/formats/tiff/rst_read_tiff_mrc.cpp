// The MRC page reader front: the entry checks, the page state and the choice
// of the child images each strip needs.
#include "raster/formats/tiff/rst_read_tiff_mrc.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/read/rst_is_valid_storage.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/formats/base/rst_format_creators.h"
#include "raster/formats/tiff/rst_tiff_file_structure.h"

namespace {

// Both texts are shared by several reports: every refusal in create() carries the first, while
// read_child() and list_child() report under the second on behalf of next_layer_headers(), which
// calls them.
const char* const kCreateWhere = rst_where<RstReadTIFFMRC::kReport, "create()">;
const char* const kLayersWhere = rst_where<RstReadTIFFMRC::kReport, "next_layer_headers()">;

// A zero numerator counts as unusable too, because resolutions serve as divisors; positions are
// tested for their denominator alone, since a position of 0 is valid.
bool rational_usable(const RstRational& r) { return r.numerator != 0 && r.denominator != 0; }
// Divides without a check, so callers must have ruled out a zero denominator first.
double value(const RstRational& r) { return double(r.numerator) / double(r.denominator); }

}  // namespace

// Only the single IFD is read here. The offset of the IFD chained after it stays in
// ifd.next_ifd_offset, which next_layer_headers() follows later.
RstReadTIFFMRC::RstReadTIFFMRCChildHeader::RstReadTIFFMRCChildHeader(InputStorage* input, uint32_t byte_order,
                                                                     uint32_t offset)
    : RstReadTIFFHeader(input, byte_order, offset, false, 2) {}

bool RstReadTIFFMRC::is_mrc(InputStorage* input, RstReadTIFFHeader* header) {
  return rst_is_valid_storage(input) && header && header->is_mrc_mask();
}

RstRead* RstReadTIFFMRC::create(InputStorage* input, RstReadTIFFHeader* header, int flag) {
  if (!is_mrc(input, header)) {
    rst_report(RstCode::bad_argument, kCreateWhere);
    return nullptr;
  }
  // Resolutions are divided by when children are placed: a page without
  // them cannot be composed.
  if (!rational_usable(header->x_resolution) || !rational_usable(header->y_resolution)) {
    rst_report(RstCode::unsupported_form, kCreateWhere);
    return nullptr;
  }
  if (header->is_tiled()) {
    rst_report(RstCode::unsupported_option, kCreateWhere);
    return nullptr;
  }
  uint32_t bits = header->bits_per_sample.empty() ? 0 : header->bits_per_sample[0];
  // Composed rows take 3 bytes per pixel, and the product is formed in 64 bits so that it cannot
  // wrap before the limit is tested. A width of 715827882 gives 2147483646 and passes; one pixel
  // more gives 2147483649 and is refused.
  uint64_t composed_row = uint64_t(header->image_width) * 3;
  if (bits != 1 || header->samples_per_pixel != 1 || header->image_width == 0 || header->image_length == 0 ||
      header->image_length > uint32_t(std::numeric_limits<int32_t>::max()) ||
      composed_row > uint64_t(std::numeric_limits<int32_t>::max())) {
    rst_report(RstCode::unsupported_form, kCreateWhere);
    return nullptr;
  }
  // The page is composed line by line: its width sizes the lines, its height
  // how much a few coded bytes may deliver.
  if (!rst_size_allowed(header->image_width, header->image_length, kCreateWhere)) return nullptr;
  auto make = rst_format_creators().read_tiff_mrc;
  if (!make) {
    rst_report(RstCode::unsupported_option, kCreateWhere);
    return nullptr;
  }
  return make(input, header, flag != 0);
}

RstReadTIFFMRC::RstReadTIFFMRC(InputStorage* input, RstReadTIFFHeader* header)
    : mrc_input_(input),
      x_resolution_(header->x_resolution),
      y_resolution_(header->y_resolution),
      byte_order_(header->byte_order),
      sub_ifds_(header->sub_ifds) {
  // The right edge is inclusive, so a page 1000 pixels wide gives 999. The clamp comes before the
  // cast to keep the value within int32_t.
  strip_.right = int32_t(std::min<uint32_t>(header->image_width, uint32_t(std::numeric_limits<int32_t>::max()))) - 1;
  // Each layer starts with one storage because read_child() reads through the front one and gives
  // up on an empty list.
  std::unique_ptr<MoveInMoveOutInputStorage<>> first(rst_new<MoveInMoveOutInputStorage<>>(input, 0));
  if (first) {
    background_storages_.push_back(std::move(first));
    first.reset(rst_new<MoveInMoveOutInputStorage<>>(input, 0));
    if (first) foreground_storages_.push_back(std::move(first));
  }
  // The foreground storage is made only after the background one, so this single test catches a
  // failure of either.
  if (foreground_storages_.empty()) rst_report(RstCode::no_memory, rst_where_made<RstReadTIFFMRC::kReport>);
}

RstReadTIFFMRC::~RstReadTIFFMRC() = default;

bool RstReadTIFFMRC::layer_intersects(const RstReadTIFFMRCChildHeader& child, Layer which) const {
  bool of_layer = which == Layer::background ? child.is_mrc_background() : child.is_mrc_foreground();
  // An empty strip takes no child at all, not even one that could not be read, so this test has to
  // precede the status test.
  if (strip_.empty) return false;
  // A child that was not read, or has no place on the page, is taken by
  // every strip, whose build then refuses it: the page never shows it at a
  // made-up place nor quietly without it.
  if (child.status <= 0) return true;
  if (!rational_usable(child.y_resolution) || child.y_position.denominator == 0 ||
      !rational_usable(child.x_resolution) || child.x_position.denominator == 0)
    return of_layer;
  // Positions and sizes are scaled to page rows through the page's own resolution. With a page at
  // 200, a child at position 1.5 with 100 rows at resolution 100 gets top 300 and bottom 200 + 300
  // - 1 = 499, both inclusive. A child of no rows ends above its top and meets no strip.
  double p = value(y_resolution_);
  double top = std::floor(p * value(child.y_position) + 0.5);
  double bottom = std::floor(p * double(child.image_length) / value(child.y_resolution) + 0.5) + top - 1;
  double left = 0, right = double(strip_.right) - double(strip_.left);
  double l = std::max(left, double(strip_.left)), r = std::min(right, double(strip_.right));
  double t = std::max(top, double(strip_.top)), b = std::min(bottom, double(strip_.bottom));
  if (r < l || b < t) return false;
  return of_layer;
}

RstReadTIFFMRC::RstReadTIFFMRCChildHeader* RstReadTIFFMRC::read_child(Storages& storages, uint32_t offset,
                                                                      bool& complete) {
  if (storages.empty()) {
    complete = false;
    return nullptr;
  }
  // A refusal here leaves complete untouched: the caller goes on without this child, whereas
  // running out of memory fails the whole strip. Since SubIFDs and chained IFDs share the set of
  // offsets, an IFD reachable both ways becomes one child.
  if (children_.size() >= max_children || offsets_read_.count(offset)) {
    rst_report(13, kLayersWhere);
    return nullptr;
  }
  std::unique_ptr<RstReadTIFFMRCChildHeader> child(
      rst_new<RstReadTIFFMRCChildHeader>(storages.front().get(), byte_order_, offset));
  // An IFD outside the data leaves a child that cannot be read: its strip
  // reports it.
  if (child && (!rst_tiff_ifd_offset_usable(*storages.front(), offset) || child->ifd.entries.empty()))
    child->status = RstCode::io_failure;
  try {
    // A failed allocation joins the path of a failed container growth, so both are reported once
    // and clear complete.
    if (!child) throw std::bad_alloc();
    offsets_read_.insert(offset);
    children_.push_back(std::move(child));
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kLayersWhere);
    complete = false;
    return nullptr;
  }
  return children_.back().get();
}

bool RstReadTIFFMRC::list_child(ChildList& out, Storages& storages, RstReadTIFFMRCChildHeader* child, Layer which) {
  // A child that misses the strip is a success, not a failure; false is kept for lack of memory.
  if (!layer_intersects(*child, which)) return true;
  try {
    out.push_back(child);
    if (out.size() > storages.size()) {
      std::unique_ptr<MoveInMoveOutInputStorage<>> more(rst_new<MoveInMoveOutInputStorage<>>(mrc_input_, 0));
      if (!more) throw std::bad_alloc();
      storages.push_back(std::move(more));
    }
  } catch (const std::bad_alloc&) {
    // The child is taken back only if it was appended without a storage to match, so the list is
    // never longer than the storages. If the append itself threw, there is nothing to remove.
    if (out.size() > storages.size()) out.pop_back();
    rst_report(RstCode::no_memory, kLayersWhere);
    return false;
  }
  return true;
}

bool RstReadTIFFMRC::next_layer_headers(ChildList& out, Storages& storages, Layer which) {
  ChildList result;
  bool complete = true;
  // 1. The children read before.
  for (auto& child : children_)
    if (!list_child(result, storages, child.get(), which)) {
      complete = false;
      break;
    }
  // 2. Every SubIFD not read yet.
  while (sub_ifds_read_ < sub_ifds_.size()) {
    // The index moves on before the read and persists across calls, so each SubIFD is tried once
    // per page, whichever layer asks first.
    uint32_t offset = sub_ifds_[sub_ifds_read_++];
    RstReadTIFFMRCChildHeader* child = read_child(storages, offset, complete);
    if (!complete) break;
    if (!child) {
      // Without a child, either the cap is reached and further SubIFDs are pointless, or the
      // offset was a repeat and the next may still be good.
      if (children_.size() >= max_children) break;
      continue;
    }
    if (!list_child(result, storages, child, which)) {
      complete = false;
      break;
    }
  }
  // 3. The IFDs chained after children, including those this step reads.
  for (size_t i = 0; i < children_.size(); ++i) {
    RstReadTIFFMRCChildHeader* parent = children_[i].get();
    uint32_t next = parent->ifd.next_ifd_offset;
    if (next == 0 || parent->chain_followed) continue;
    // Marked before the read, so a refused offset is not tried and reported again for every strip.
    parent->chain_followed = 1;
    RstReadTIFFMRCChildHeader* child = read_child(storages, next, complete);
    if (!complete) break;
    if (!child) continue;
    if (!list_child(result, storages, child, which)) {
      complete = false;
      break;
    }
  }
  // The caller's old list is replaced even on failure, so the return value must be checked before
  // the list is used.
  out = std::move(result);
  return complete;
}

void RstReadTIFFMRC::rewind() {
  // Only the top row moves. The children and the count of SubIFDs read stay, so a second pass
  // reuses the headers instead of reading them again.
  if (!strip_.empty) strip_.top = 0;
}
