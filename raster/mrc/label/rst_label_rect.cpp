// The rectangle makers over both labelling nodes.
#include "raster/mrc/label/rst_label_rect.h"

#include <memory>
#include <new>

#include "raster/codecs/rst_encode_rle.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/geometry/base/rst_create_node.h"
#include "raster/mrc/label/rst_labeling_create.h"

namespace {

// Builds a bounding box and pixel count for each connected component, in the same step that labels
// the image. Both routes start from count + 1 blank records and widen them run by run with
// add_pixels. The raw-image node does this in its own initiate, straight from the runs its base
// class kept; the valued-run route reads a finished RstLabelingRLE node through once and rewinds
// it. Sources are ended last, once the records are complete, because until then a failure has to
// leave them with the caller.
bool fill_initial(std::vector<RstLabelRect>* rects, uint32_t count, const RstHeader& h) {
  try {
    rects->clear();
    // Left and top start at the image size, beyond the last column and row, and right and bottom
    // at 0, so the first run sets all four sides. A label that gets no run keeps count 0.
    rects->resize(size_t(count) + 1, RstLabelRect{uint32_t(h.width), 0, uint32_t(h.height), 0, 0});
  } catch (const std::bad_alloc&) {
    rects->clear();
  }
  // After a bad_alloc the vector is empty, so this size test reports the failure without a
  // separate flag.
  return rects->size() == size_t(count) + 1;
}

// Run ends are inclusive, hence the + 1 in the count: a blank record given run 5..9 on row 3
// becomes left 5, right 9, top 3, bottom 3, count 5. Adding 2..4 on row 4 then gives left 2,
// bottom 4, count 8.
void add_pixels(RstLabelRect& r, uint32_t first, uint32_t last, uint32_t y) {
  if (first < r.left) r.left = first;
  if (last > r.right) r.right = last;
  if (y < r.top) r.top = y;
  if (y > r.bottom) r.bottom = y;
  r.count += last - first + 1;
}

}  // namespace

RstGetLabelRectInfo::RstGetLabelRectInfo(RstRead* source, uint8_t target, uint32_t* count_out,
                                         std::vector<RstLabelRect>* rects)
    : RstLabeling(source, target, count_out), rects_(rects) {
  // Cleared so that rst_create_labeling_node leaves the sources alone; create ends them itself.
  release_ = false;
}

RstGetLabelRectInfo* RstGetLabelRectInfo::create(RstRead* source, uint8_t target, uint32_t* count_out,
                                                 std::vector<RstLabelRect>* rects) {
  const char* where = rst_where<kReport, "create()">;
  if (!source || !rects) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  bool eight = h.bits_per_sample == 8 && h.data_form == RstDataForm::raw;
  bool one = h.bits_per_sample == 1 && (h.data_form == RstDataForm::raw || h.data_form == RstDataForm::rle);
  if (!(eight || one) || h.samples_per_pixel != 1 || h.sample_kind != RstSampleKind::unsigned_int || h.width < 0 ||
      h.height < 0) {
    rst_report(RstCode::unsupported_form, where);
    return nullptr;
  }
  // Only raw 1-bit input is wrapped into run lines. Run lines and 8-bit pixels go in as they are,
  // and initiate picks the pass by bit depth.
  RstGetLabelRectInfo* node = rst_create_labeling_node<RstGetLabelRectInfo>(
      source, one && h.data_form == RstDataForm::raw, target, count_out, rects);
  // The records are filled and every row holds its final labels.
  rst_release_upstream(node);
  return node;
}

RstGetLabelRectInfo* RstGetLabelRectInfo::create(RstRead* source, uint8_t target, uint32_t* count_out,
                                                 std::vector<RstLabelRect*>* rects) {
  const char* where = rst_where<kReport, "create()">;
  if (!rects) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  std::vector<RstLabelRect> own;
  RstGetLabelRectInfo* node = nullptr;
  {
    // Pins the source across the inner create, whose own release step then finds a pinned node
    // upstream and does nothing. Copying the records can still fail after that, and the source
    // must then still be the caller's.
    RstCreateGuard guard(source);
    node = hand_out(create(source, target, count_out, &own), own, rects, guard);
  }
  rst_release_upstream(node);
  return node;
}

// Old records are deleted before the node is checked, so the vector is empty after every failure
// here. The guard is disarmed and the node released from its owner only after the last copy has
// succeeded.
RstGetLabelRectInfo* RstGetLabelRectInfo::hand_out(RstGetLabelRectInfo* node, const std::vector<RstLabelRect>& own,
                                                   std::vector<RstLabelRect*>* rects, RstCreateGuard& guard) {
  const char* where = rst_where<kReport, "create()">;
  for (RstLabelRect* r : *rects) delete r;
  rects->clear();
  if (!node) {
    rst_report(RstCode::no_memory, "rst_create_end()");
    return nullptr;
  }
  // From here the node is ours to end when the records cannot be handed out.
  RstOwner<RstGetLabelRectInfo> owner(node);
  try {
    // Null slots let the failure path below delete the whole vector when only some copies exist,
    // since deleting null does nothing.
    rects->resize(own.size(), nullptr);
  } catch (const std::bad_alloc&) {
  }
  if (rects->size() != own.size()) {
    rects->clear();
    rst_report(RstCode::no_memory, where);
    return nullptr;
  }
  for (size_t i = 0; i < own.size(); ++i) {
    (*rects)[i] = rst_new<RstLabelRect>(own[i]);
    if (!(*rects)[i]) {
      for (RstLabelRect* r : *rects) delete r;
      rects->clear();
      rst_report(RstCode::no_memory, where);
      return nullptr;
    }
  }
  guard.disarm();
  return owner.release();
}

bool RstGetLabelRectInfo::initiate() {
  // The base pass has to come first: it sets count_, which sizes the records, and leaves table_
  // mapping provisional labels to final ones, which the loop below uses to find the record of each
  // run.
  if (!RstLabeling::initiate()) return false;
  if (!fill_initial(rects_, count_, header_)) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  // The records from the runs of every row.
  RstLabelRect* rects = rects_->data();
  for (int32_t y = 0; y < header_.height; ++y) {
    size_t n = 0;
    const RstLabeledRun* runs = row_runs(y, n);
    for (size_t k = 0; k < n; ++k)
      add_pixels(rects[table_[runs[k].label]], uint32_t(runs[k].first), uint32_t(runs[k].last), uint32_t(y));
  }
  return true;
}

// The node must stand at row 0 on entry, because reading starts at its current row and takes
// h.height rows. It ends past the last row, which is why create calls reset afterwards.
bool RstGetLabelRectInfoRLE::initiate(RstLabelingRLE* labels, uint32_t count, std::vector<RstLabelRect>* rects) {
  RstHeader h(labels);
  if (!fill_initial(rects, count, h)) {
    rst_report(RstCode::no_memory, rst_where<kReport, "initiate()">);
    return false;
  }
  RstRLELineN<uint32_t> line;
  line.capacity = h.width;
  if (!line.new_buf()) return false;
  // The caller's line holds every run a row can have.
  int32_t size = labels->line_size();
  // Width 100 allows 101 items of 12 bytes, 1212 in all, which is what RstLabelingRLE reports for
  // that width.
  if (size_t(size) > size_t(line.capacity + 1) * 12) return false;
  RstLabelRect* out = rects->data();
  for (int32_t y = 0; y < h.height; ++y) {
    int n = labels->read(reinterpret_cast<uint8_t*>(line.items));
    if (n <= 0) return false;
    for (int32_t k = 0; k < n / 12; ++k) {
      const RstLabelRun<uint32_t>& r = line.items[k];
      if (r.first == -1) break;
      // The set has count + 1 records, so a larger label would index past its end; label 0 is the
      // background, whose record stays blank.
      if (r.label == 0 || r.label > count) continue;
      add_pixels(out[r.label], uint32_t(r.first), uint32_t(r.last), uint32_t(y));
    }
  }
  return true;
}

RstLabelingRLE* RstGetLabelRectInfoRLE::create(RstRead* source, uint32_t* count_out, std::vector<RstLabelRect>* rects) {
  const char* where = rst_where<kReport, "create()">;
  if (!source || !rects) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  RstHeader h(source);
  if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.sample_kind != RstSampleKind::unsigned_int ||
      (h.data_form != RstDataForm::raw && h.data_form != RstDataForm::rle) || h.width < 0 || h.height < 0) {
    rst_report(RstCode::bad_argument, where);
    return nullptr;
  }
  // A local count keeps the caller's count_out untouched when filling the records fails.
  uint32_t count = 0;
  RstLabelingRLE* node = nullptr;
  {
    RstCreateGuard guard(source);
    node = RstLabelingRLE::create(source, &count);
    if (!node) return nullptr;
    RstOwner<RstLabelingRLE> owner(node);
    if (!initiate(node, count, rects)) return nullptr;
    node->reset();
    owner.release();
    guard.disarm();
  }
  // Placed after the block so that this create's own guard no longer pins the source.
  rst_release_upstream(node);
  if (count_out) *count_out = count;
  return node;
}
