// Reading helpers of the format fuzz entries: every line of a reader (up to
// a bound of lines and bytes), then again after a reset, a report ending the
// reader quietly; and the input read through format detection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/core/storage/input_storage.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_read.h"
#include "raster/core/base/rst_status.h"
#include "raster/formats/rst_read_raster.h"

namespace fuzz_reading {

// The limits the entries read under: the defaults' sides (run lines and rows
// are sized from the width at the start), and no block or held image past
// 64 MiB, which the sanitizers would poison and fill for seconds each.
inline const RstContext& context() {
  static const RstContext limits = [] {
    RstContext c;
    c.max_allocation = int64_t{1} << 26;
    c.max_held = int64_t{1} << 26;
    return c;
  }();
  return limits;
}

// Up to `limit` lines of a node whose lines are of a sensible size.
inline int drain(RstRead* node, int limit = 4096) {
  if (!node) return 0;
  int lines = 0;
  int size = node->line_size();
  if (size <= 0 || size > (1 << 22)) return 0;
  std::vector<uint8_t> line(static_cast<size_t>(size));
  // At most 8 MiB too: a header of a few bytes can claim lines of megabytes
  // that a cut file fills with padding, and reading gigabytes of them finds
  // nothing more.
  constexpr int64_t kMostBytes = int64_t{1} << 23;
  int64_t bytes = 0;
  for (int i = 0; i < limit && bytes < kMostBytes && node->read(line.data()) > 0; ++i, bytes += size) ++lines;
  return lines;
}

template <class Make>
inline int read_twice(Make make) {
  RstUseContext use(context());
  int lines = 0;
  try {
    RstOwner<RstRead> node(make());
    if (node) {
      lines += drain(node.get());
      node->reset();
      lines += drain(node.get());
    }
  } catch (const RstStatus&) {
  }
  return lines;
}

// What format detection makes of the input: its page information probed,
// then page 1 read twice; the lines read.
inline int read_detected(InputStorage* in) {
  RstUseContext use(context());
  try {
    in->rewind();
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(in, 1));
  } catch (const RstStatus&) {
  }
  return read_twice([&]() -> RstRead* {
    in->rewind();
    return RstReadRaster::create(in, 1);
  });
}

}  // namespace fuzz_reading
