// The preview's record of raster library errors (see preview_failure.h).
#include "preview/preview_failure.h"

#include "raster/core/base/rst_lost_rows.h"
#include "raster/core/base/rst_status_context.h"

// Records the reports sent to a context's messager by standing in for it while the watch lives.
// The destructor puts the earlier messager back, so nested watches must end in reverse order.
PreviewFailureWatch::PreviewFailureWatch() : context_(RstStatusContext::instance()), previous_(nullptr) {
  if (context_) previous_ = context_->set_messager(this);
}

PreviewFailureWatch::~PreviewFailureWatch() {
  if (context_) context_->set_messager(previous_);
}

void PreviewFailureWatch::message(void* reserved, const int32_t* code, const char* where) {
  // Passed on first: if the earlier messager throws, nothing is recorded here.
  if (previous_) previous_->message(reserved, code, where);
  if (code && *code == RstCode::rows_read_again) {
    losing_rows_ = false;
    ++rows_read_again_;
  }
  if (code && (*code == RstCode::end_of_input || *code == RstCode::recoverable_decode)) losing_rows_ = true;
  // The count rises only for these two codes, and only the first keeps its text.
  if (code && (*code == RstCode::end_of_input || *code == RstCode::recoverable_decode) && incomplete_++ == 0) {
    try {
      incomplete_where_ = where ? where : "";
    } catch (...) {
    }
  }
  if (!code || *code > 0) return;
  reported_ = true;
  last_code_ = *code;
  try {
    last_where_ = where ? where : "";
  } catch (...) {
    // An older text must not stand beside the new code.
    last_where_.clear();
  }
}
