// Blocks of Movrane's page steps (see blocks.h).
#include "outside/movrane/blocks.h"

#include <cstddef>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_context.h"
#include "raster/core/base/rst_status_context.h"

namespace movrane {

bool Room(uint64_t bytes, const char* step) {
  try {
    if (!rst_bytes_allowed(int64_t(bytes), rst_context().max_allocation, "allocation", step)) return false;
    if (rst_may_allocate(size_t(bytes))) return true;
    rst_report(RstCode::no_memory, step);
  } catch (...) {
    // The observer threw the report: the answer stays false.
  }
  return false;
}

}  // namespace movrane
