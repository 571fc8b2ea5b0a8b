// Stripe cutting over one fan-out of the page.
#include "raster/mrc/segment/rst_stripe.h"

#include <limits>
#include <new>

#include "raster/core/rst_create.h"
#include "raster/core/rst_divide.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/geometry/clip/rst_clip_height.h"

namespace {

// The three create overloads reduce a request to parallel lists of heights and starts, and cut
// turns those into clips. The fixed-height form works out a stripe count and hands on to one of
// the list forms, or returns the source itself when there is nothing to cut. Ownership moves in
// steps: the divide is held until its first reader exists, a reader until its clip exists, and the
// clips until the creation guard has accepted them all.
constexpr const char* kCreate = rst_where<RstStripe::kReport, "create()">;

// The stripes built so far; ended unless handed out.
struct StripeList {
  std::vector<RstRead*> nodes;
  ~StripeList() {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) RstOwner<RstRead> drop(*it);
  }
};

// One clip per (start, height) over readers of one divide of the source.
std::vector<RstRead*> cut(RstRead* source, const std::vector<uint32_t>& heights, const std::vector<int32_t>& starts,
                          int mode, int count, RstCreateGuard& guard) {
  RstOwner<RstDivide> divide(RstDivide::create(source, mode, count));
  if (!divide) {
    rst_report(RstCode::no_memory, kCreate);
    return {};
  }
  RstDivide* fan = divide.get();
  StripeList list;
  try {
    // Reserving here keeps the later push_back from allocating, so no finished clip can be lost to
    // an exception before the list holds it.
    list.nodes.reserve(heights.size());
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kCreate);
    return {};
  }
  // The divide stays alive through its readers from the first one on.
  bool handed = false;
  for (size_t i = 0; i < heights.size(); ++i) {
    RstRead* reader = fan->create_reader();
    if (!reader) return {};
    if (!handed) {
      divide.release();
      handed = true;
    }
    RstRead* clip = RstClipHeight::create(reader, starts[i], heights[i]);
    if (!clip) {
      // No clip owns this reader yet and the list does not know it, so it is dropped by hand; the
      // list's destructor ends the earlier clips.
      RstOwner<RstRead> drop(reader);
      return {};
    }
    list.nodes.push_back(clip);
  }
  std::vector<RstRead*> out = rst_create_end_nodes(guard, list.nodes);
  // On success the nodes belong to the caller, so the list is emptied before its destructor would
  // end them.
  if (!out.empty()) list.nodes.clear();
  return out;
}

}  // namespace

std::vector<RstRead*> RstStripe::create(RstRead* source, const std::vector<uint32_t>& heights, int mode, int count) {
  if (!source || heights.empty()) {
    rst_report(RstCode::bad_argument, kCreate);
    return {};
  }
  RstCreateGuard guard(source);
  std::vector<int32_t> starts;
  try {
    starts.reserve(heights.size());
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kCreate);
    return {};
  }
  // Running sum in 64 bits, so that adding a 32-bit height cannot wrap before the range check:
  // heights 100, 200, 50 give starts 0, 100, 300.
  int64_t next = 0;
  for (uint32_t h : heights) {
    // A start beyond 32 bits lies past any page.
    if (next > std::numeric_limits<int32_t>::max()) {
      rst_report(RstCode::bad_argument, kCreate);
      return {};
    }
    starts.push_back(int32_t(next));
    next += h;
  }
  return cut(source, heights, starts, mode, count, guard);
}

std::vector<RstRead*> RstStripe::create(RstRead* source, const std::vector<uint32_t>& heights,
                                        const std::vector<int32_t>& starts, int mode, int count) {
  if (!source || heights.empty() || starts.size() != heights.size()) {
    rst_report(RstCode::bad_argument, kCreate);
    return {};
  }
  RstCreateGuard guard(source);
  return cut(source, heights, starts, mode, count, guard);
}

std::vector<RstRead*> RstStripe::create(RstRead* source, int32_t height, int32_t overlap, int mode, int count) {
  // A negative overlap would leave lines between the stripes out.
  if (!source || overlap < 0 || (height != 0 && overlap >= height)) {
    rst_report(RstCode::bad_argument, kCreate);
    return {};
  }
  const int32_t h = RstHeader(source).height;
  // Height 0 has to leave here, since with overlap 0 the step below would be a zero divisor.
  if (height == 0 || h < height) {
    RstCreateGuard guard(source);
    return rst_create_end_nodes(guard, std::vector<RstRead*>{source});
  }

  const int32_t step = height - overlap;
  // The first h / step stripes reach overlap lines past their last full step, so only a larger
  // remainder needs another. Height 300 and overlap 50 give step 250: 1040 lines leave 40 and need
  // 4 stripes, 1060 leave 60 and need 5.
  const int32_t n = h / step + (h % step > overlap ? 1 : 0);
  std::vector<uint32_t> heights;
  std::vector<int32_t> starts;
  try {
    heights.assign(size_t(n), uint32_t(height));
    if (overlap > 0) {
      starts.reserve(size_t(n));
      for (int32_t i = 0; i < n; ++i) starts.push_back(i * step);
    }
  } catch (const std::bad_alloc&) {
    rst_report(RstCode::no_memory, kCreate);
    return {};
  }
  if (overlap > 0) return create(source, heights, starts, mode, count);
  return create(source, heights, mode, 8);
}
