// RstContext: what a caller of the raster library decides for its reading,
// the size limits that keep a few header bytes from claiming gigabytes above
// all. The defaults below are the only place these limits are written; the
// readers and nodes read them from the context in force.
//
// A context is in force on a thread while an RstUseContext made over it
// lives; outside any, the process default (rst_default_context()) is. A
// program that sets the default does so before it starts reading.
#pragma once

#include <cstdint>

#include "raster/core/base/rst_file_calls.h"
#include "raster/core/base/rst_status_context.h"

struct RstAllocHooks;

// The defaults, safe for a printer and a preview.
namespace rst_limits {
// A side of a page: beyond a real page at the highest resolution read
// (A0 at 9600 dpi is under 450,000 pixels a side).
inline constexpr int64_t kMaxSide = int64_t{1} << 20;
// Pixels of a page: A0 at 2400 dpi is 9 * 10^9.
inline constexpr int64_t kMaxPixels = int64_t{1} << 34;
// One block the library allocates for a node.
inline constexpr int64_t kMaxAllocation = int64_t{384} << 20;
// The decoded bytes a node holds at once to deliver an image whose rows
// come out of order (an interlaced PNG).
inline constexpr int64_t max_held_bytes = int64_t{1} << 30;
// The rows a bottom-up run-length bitmap holds to turn them over.
inline constexpr int64_t kMaxMirroredBytes = int64_t{1} << 26;
// One line of a page, or one strip of lines: line sizes are 32-bit.
inline constexpr int64_t kMaxBytes = INT32_MAX;
// The canvas a PDF page is composed on.
inline constexpr int64_t kMaxCanvasSide = 65535;
inline constexpr int64_t kMaxCanvasPixels = int64_t{1} << 30;
}  // namespace rst_limits

struct RstContext {
  int64_t max_width = rst_limits::kMaxSide;
  int64_t max_height = rst_limits::kMaxSide;
  int64_t max_pixels = rst_limits::kMaxPixels;
  // Larger requests of rst_malloc and rst_calloc fail as out of memory.
  int64_t max_allocation = rst_limits::kMaxAllocation;
  int64_t max_held = rst_limits::max_held_bytes;
  int64_t max_mirrored = rst_limits::kMaxMirroredBytes;
  int64_t max_line_bytes = rst_limits::kMaxBytes;
  int64_t max_canvas_side = rst_limits::kMaxCanvasSide;
  int64_t max_canvas_pixels = rst_limits::kMaxCanvasPixels;

  // The file calls of the storages while the context is in force, and the
  // format switches of detection; null: the process's (rst_use_file_calls,
  // the status context's enable bytes). Not owned.
  const RstFileCalls* file_calls = nullptr;
  const RstFormatEnables* format_enables = nullptr;

  // The allocation hook's state (fault injection, the record of requests)
  // for work under this context; null: the process's. Not owned.
  RstAllocHooks* alloc_hooks = nullptr;

  // Asked by long work at its stop points (rst_stop_point) with stop_data:
  // true stops the work there. Null: the work runs to its end. Not owned.
  bool (*stop)(void* stop_data) = nullptr;
  void* stop_data = nullptr;

  // Sets one limit from "name=value" (names as the fields, without "max_":
  // width, height, pixels, allocation, held, mirrored, line_bytes,
  // canvas_side, canvas_pixels); false, nothing changed, on a name or value
  // not known.
  bool set(const char* name_value);
};

// The context in force on this thread.
const RstContext& rst_context();
// The format switches in force (all on when there is no status context).
RstFormatEnables rst_format_enables();
// The process default, in force where no RstUseContext is.
RstContext& rst_default_context();

// Puts `context` in force on this thread while it lives; the context must
// outlive it and the nodes read under it.
class RstUseContext {
 public:
  explicit RstUseContext(const RstContext& context);
  ~RstUseContext();
  RstUseContext(const RstUseContext&) = delete;
  RstUseContext& operator=(const RstUseContext&) = delete;

 private:
  const RstContext* previous_;
};

// What rst_stop_point throws: the caller asked the work to stop. Whoever
// installed the question catches it; the nodes it passes end as on a report.
struct RstStopped {};

// A point of a long loop (a row, a strip, a pass over a page) where the
// work may stop: throws RstStopped when the context in force says stop.
void rst_stop_point();

// The context's max_line_bytes within the 32-bit sizes and positions of
// lines and strips.
inline int64_t rst_line_bytes_limit() {
  int64_t most = rst_context().max_line_bytes;
  return most < INT32_MAX ? most : INT32_MAX;
}

// True when a width x height image is within the context's limits;
// otherwise reports -1 at `where` with the limit and the value and returns
// false (the default observer throws).
bool rst_size_allowed(int64_t width, int64_t height, const char* where);
// True when `bytes` is within `limit` (a field of the context, named by
// `name`); otherwise reports -1 at `where` as above.
bool rst_bytes_allowed(int64_t bytes, int64_t limit, const char* name, const char* where);
