// Status reporting: the default observer and messager and the process-wide
// status context.
#include "raster/core/base/rst_status.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "raster/core/base/rst_alloc.h"
#include "raster/core/base/rst_lost_rows.h"
#include "raster/core/base/rst_mutex.h"
#include "raster/core/base/rst_status_context.h"

// Carries each report through one process-wide context to two replaceable sinks. rst_report
// fetches the context, creating it on first use, and report() then passes the code to the
// messager, stores it and hands errors to the observer. The default observer throws RstStatus, so
// code that reports an error must be ready for the call not to return.
void RstObserver::notify(void*, const int32_t* code, const char*) { throw RstStatus(code ? *code : 0); }

RstObserver* RstObserver::create() {
  RstObserver* o = rst_new<RstObserver>();
  // Under the default observer this report throws, so the null below reaches the caller only when
  // another observer, or none, is installed.
  if (!o) rst_report(RstCode::no_memory, rst_where<kReport, "create()">);
  return o;
}

void RstMessager::message(void*, const int32_t*, const char*) {}

RstMessager* RstMessager::create() {
  RstMessager* m = rst_new<RstMessager>();
  if (!m) rst_report(RstCode::no_memory, rst_where<kReport, "create()">);
  return m;
}

namespace {
// The status mutex lives from start-up to exit.
RstMutex& status_mutex() {
  // A function-local static is built on first call, so code running during another file's start-up
  // still finds a constructed mutex.
  static RstMutex mutex;
  return mutex;
}
// Made at start-up, before any raster function can run.
[[maybe_unused]] RstMutex& g_status_mutex_at_startup = status_mutex();
RstStatusContext* g_context = nullptr;
}  // namespace

RstStatusContext::RstStatusContext() {
  // The defaults are made directly: a report from their create() would need
  // the context that is being made.
  observer_ = new (std::nothrow) RstObserver;
  messager_ = new (std::nothrow) RstMessager;
  std::memset(format_enables.bytes, 1, sizeof format_enables.bytes);
}

RstStatusContext* RstStatusContext::instance() {
  std::lock_guard<RstMutex> lock(status_mutex());
  // If allocation fails the pointer stays null, and the next call tries again.
  if (!g_context) g_context = new (std::nothrow) RstStatusContext;
  return g_context;
}

namespace {
thread_local uint64_t t_lost_row_reports = 0;
}  // namespace

uint64_t rst_lost_row_reports() { return t_lost_row_reports; }

void RstStatusContext::report(void* reserved, const int32_t* code, const char* where) {
  // Both codes are warnings above zero, so they are counted per thread without reaching the
  // observer.
  if (*code == RstCode::end_of_input || *code == RstCode::recoverable_decode) ++t_lost_row_reports;
  if (messager_) messager_->message(reserved, code, where);
  // Stored before the observer runs, because a throwing observer would otherwise leave the
  // previous code in place.
  last_status = *code;
  if (*code <= 0 && observer_) observer_->notify(reserved, code, where);
}

int32_t RstStatusContext::exchange_status(int32_t value) {
  std::lock_guard<RstMutex> lock(status_mutex());
  int32_t old = last_status;
  last_status = value;
  return old;
}

RstObserver* RstStatusContext::set_observer(RstObserver* observer) {
  RstObserver* old = observer_;
  observer_ = observer;
  return old;
}

RstMessager* RstStatusContext::set_messager(RstMessager* messager) {
  RstMessager* old = messager_;
  messager_ = messager;
  return old;
}

void rst_report(int32_t code, const char* where) {
  if (RstStatusContext* context = RstStatusContext::instance()) context->report(nullptr, &code, where);
}

void rst_report_cause(int32_t code, const char* where, const char* format, ...) {
  char text[256];
  // snprintf returns the length it wanted, not what it wrote. A where-text of 300 characters gives
  // 303, so the cause is skipped and the cut prefix is reported alone.
  int n = std::snprintf(text, sizeof text, "%s - ", where ? where : "");
  if (n < 0) n = 0;
  if (size_t(n) < sizeof text) {
    va_list values;
    va_start(values, format);
    std::vsnprintf(text + n, sizeof text - size_t(n), format, values);
    va_end(values);
  }
  // The text lives on this stack frame, so a sink that keeps it must copy it.
  rst_report(code, text);
}
