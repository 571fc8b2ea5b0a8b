// What the preview tells about a failure of the raster library: the code and
// where-text of the last error report. A watch records them while it lives
// (it passes every report on to the messager it replaced), so the preview's
// messages and its guard can name them; the default observer still throws.
#pragma once

#include <cstdint>
#include <string>

#include "raster/core/base/rst_status.h"

class RstStatusContext;

class PreviewFailureWatch : public RstMessager {
 public:
  PreviewFailureWatch();
  ~PreviewFailureWatch() override;
  PreviewFailureWatch(const PreviewFailureWatch&) = delete;
  PreviewFailureWatch& operator=(const PreviewFailureWatch&) = delete;

  void message(void* reserved, const int32_t* code, const char* where) override;
  // True once an error (code at or below zero) was reported.
  bool reported() const { return reported_; }
  int32_t last_code() const { return last_code_; }
  const std::string& last_where() const { return last_where_; }
  // Warnings that rows are missing or were not decoded, and the first one's
  // where-text.
  int incomplete() const { return incomplete_; }
  const std::string& first_incomplete_where() const { return incomplete_where_; }
  // Whether the latest word on rows was that they are lost, not that the
  // rows after a damaged strip are read again.
  bool losing_rows() const { return losing_rows_; }
  // Words that the rows after a damaged strip are read again.
  int rows_read_again() const { return rows_read_again_; }

 private:
  RstStatusContext* context_;
  RstMessager* previous_;
  bool reported_ = false;
  int32_t last_code_ = 0;
  std::string last_where_;
  int incomplete_ = 0;
  bool losing_rows_ = false;
  int rows_read_again_ = 0;
  std::string incomplete_where_;
};
