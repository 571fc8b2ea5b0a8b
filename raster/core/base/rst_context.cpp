// The context in force, the process default, and the checks readers make
// against the context before they size a buffer from a header.
#include "raster/core/base/rst_context.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "raster/core/base/rst_status.h"
#include "raster/core/base/rst_status_context.h"

namespace {
// Keeps the limits and hooks that readers consult and picks which set applies. Each lookup takes
// the calling thread's own pointer when one is set and the shared default otherwise, so a check
// made inside an RstUseContext scope sees that scope's limits. A refused size goes out through the
// status context, and the check returns false only if the observer lets the report return.
RstContext g_default;
thread_local const RstContext* t_current = nullptr;

struct Field {
  const char* name;
  int64_t RstContext::*member;
};
constexpr Field kFields[] = {
    {"width", &RstContext::max_width},
    {"height", &RstContext::max_height},
    {"pixels", &RstContext::max_pixels},
    {"allocation", &RstContext::max_allocation},
    {"held", &RstContext::max_held},
    {"mirrored", &RstContext::max_mirrored},
    {"line_bytes", &RstContext::max_line_bytes},
    {"canvas_side", &RstContext::max_canvas_side},
    {"canvas_pixels", &RstContext::max_canvas_pixels},
};
}  // namespace

bool RstContext::set(const char* name_value) {
  const char* equals = name_value ? std::strchr(name_value, '=') : nullptr;
  if (!equals || equals[1] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(equals + 1, &end, 10);
  // Overflow shows in errno and trailing text at end, so "width=12x" stops at the x and is
  // refused. Nothing is stored before this test passes.
  if (errno != 0 || *end != '\0' || value < 0) return false;
  size_t length = size_t(equals - name_value);
  for (const Field& f : kFields) {
    // The lengths must agree as well: strncmp alone would let "w=5" match width by its first
    // letter.
    if (std::strlen(f.name) == length && std::strncmp(f.name, name_value, length) == 0) {
      this->*f.member = int64_t(value);
      return true;
    }
  }
  return false;
}

const RstContext& rst_context() { return t_current ? *t_current : g_default; }

RstContext& rst_default_context() { return g_default; }

RstFormatEnables rst_format_enables() {
  // Switches owned by the context in force win outright, and the status context is then not even
  // created.
  if (const RstFormatEnables* own = rst_context().format_enables) return *own;
  RstFormatEnables on;
  std::memset(on.bytes, 1, sizeof on.bytes);
  if (RstStatusContext* context = RstStatusContext::instance()) on = context->format_enables;
  return on;
}

void rst_stop_point() {
  const RstContext& c = rst_context();
  if (c.stop && c.stop(c.stop_data)) throw RstStopped();
}

// The initialiser saves the old pointer before the body replaces it. Nested scopes must end in
// reverse order on the same thread, or a stale pointer is put back.
RstUseContext::RstUseContext(const RstContext& context) : previous_(t_current) { t_current = &context; }

RstUseContext::~RstUseContext() { t_current = previous_; }

bool rst_bytes_allowed(int64_t bytes, int64_t limit, const char* name, const char* where) {
  if (bytes <= limit) return true;
  rst_report_cause(RstCode::no_memory, where, "%" PRId64 " is past the limit %s=%" PRId64, bytes, name, limit);
  return false;
}

bool rst_size_allowed(int64_t width, int64_t height, const char* where) {
  const RstContext& c = rst_context();
  if (width > c.max_width) {
    rst_report_cause(RstCode::no_memory, where, "width %" PRId64 " is past the limit width=%" PRId64, width,
                     c.max_width);
    return false;
  }
  if (height > c.max_height) {
    rst_report_cause(RstCode::no_memory, where, "height %" PRId64 " is past the limit height=%" PRId64, height,
                     c.max_height);
    return false;
  }
  // Compared by a division, so that no product wraps.
  if (width > 0 && height > c.max_pixels / width) {
    rst_report_cause(RstCode::no_memory, where, "%" PRId64 " x %" PRId64 " pixels is past the limit pixels=%" PRId64,
                     width, height, c.max_pixels);
    return false;
  }
  return true;
}
