// RstObjectMaker<T>: a node that makes an object instead of delivering lines.
// It takes part in the create protocol and the ownership machine like every
// node; the object make hands out belongs to the caller.
#pragma once

#include "raster/core/rst_root.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/core/base/rst_where.h"

template <class T>
class RstObjectMaker : public RstRoot {
 public:
  static constexpr RstName kReport{"RstObjectMaker<T>"};

  // An object maker has no image header: 0 "RstObjectMaker<T>::header()".
  void header(RstHeader&) override { rst_report(0, rst_where<kReport, "header()">); }
  using RstRoot::end;
  bool initiate() override { return true; }
  virtual T make() = 0;
};
