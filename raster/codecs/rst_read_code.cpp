// The code byte reader.
#include "raster/codecs/rst_read_code.h"

#include "raster/core/base/rst_alloc.h"
#include "raster/core/rst_create.h"
#include "raster/core/rst_owner.h"
#include "raster/core/base/rst_status_context.h"

namespace {

// The create overloads that build a node end here, so the new pointer is in an owner before
// rst_create_end sees it.
RstReadCode* finish(RstReadCode* made) {
  RstOwner<RstReadCode> owner(made);
  return rst_create_end(owner);
}

}  // namespace

RstReadCode::RstReadCode(InputStorage* storage, const RstHeader& header, bool bit_reverse, int32_t chunk_size)
    : RstReadData(storage, header, bit_reverse, chunk_size), chunk_size_(chunk_size) {}

// The two constructors differ only in the order of their last two arguments. Since bool and
// int32_t convert into each other silently, swapping them picks the other constructor. Here the
// count limits the window, while the chunk stays 8192.
RstReadCode::RstReadCode(InputStorage* storage, const RstHeader& header, int32_t byte_count, bool bit_reverse)
    : RstReadData(storage, header, byte_count, bit_reverse, kDefaultChunk), chunk_size_(kDefaultChunk) {}

RstReadCode* RstReadCode::create(InputStorage* storage, const RstHeader& header, bool bit_reverse) {
  return create(storage, kDefaultChunk, header, bit_reverse);
}

RstReadCode* RstReadCode::create(InputStorage* storage, int32_t chunk_size, const RstHeader& header, bool bit_reverse) {
  if (!storage || storage->is_closed() || chunk_size <= 0) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return finish(rst_new<RstReadCode>(storage, header, bit_reverse, chunk_size));
}

RstReadCode* RstReadCode::create(InputStorage* storage, const RstHeader& header, int32_t byte_count, bool bit_reverse) {
  // A count of 0 passes and gives an empty window, unlike a chunk size, which must be above 0.
  if (!storage || byte_count < 0) {
    rst_report(RstCode::bad_argument, rst_where<kReport, "create()">);
    return nullptr;
  }
  return finish(rst_new<RstReadCode>(storage, header, byte_count, bit_reverse));
}

// The line buffer needs room for line_size() bytes, since a full chunk is requested each time. A
// shorter chunk returns its own length, and any result below 1 becomes 0.
int RstReadCode::read(uint8_t* line) {
  int32_t n = input()->read(line, chunk_size_);
  return n > 0 ? n : 0;
}

int RstReadCode::skip(int) {
  rst_report(RstCode::unsupported_operation, rst_where<kReport, "skip()">);
  return 0;
}

void RstReadCode::reset() {
  if (!input()->rewind()) rst_report(RstCode::io_failure, rst_where<kReport, "reset() - cannot seek.">);
}

RstReadCode* RstReadCodeSpec::create_reader(InputStorage* storage) const {
  // The bounded flag is tested first because it decides what byte_count means. With 4096, a
  // bounded record reads a window of 4096 bytes, an unbounded one reads to the end in chunks of
  // 4096. A bounded 0 therefore stays an empty window and never selects the default chunk.
  if (bounded) return RstReadCode::create(storage, header, byte_count, bit_reverse != 0);
  if (byte_count > 0) return RstReadCode::create(storage, byte_count, header, bit_reverse != 0);
  return RstReadCode::create(storage, header, bit_reverse != 0);
}
