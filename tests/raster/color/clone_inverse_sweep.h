// The allocation sweep over a transformer's factory, clone and inverse: each
// allocation fails in turn, and a run that failed leaves no inverse.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "raster/color/transform/color_transformer.h"
#include "support/alloc_failure.h"

namespace pk::test {

// make() returns a new transformer or nullptr; the clone of it is inverted.
// Every run, failed or not, reports an inverse status of 0.
template <class Make>
void sweep_clone_and_inverse(Make make) {
  using Owned = std::unique_ptr<ColorTransformer>;
  for_each_allocation_failure(
      [&](AllocationStep& step) {
        Owned t, copy, inv_owned;
        ColorTransformerInverse inv{};
        step.run([&] {
          t.reset(make());
          copy.reset(t ? t->clone() : nullptr);
          inv = copy ? copy->inverse() : ColorTransformerInverse{};
          inv_owned.reset(inv.transformer);
        });
        EXPECT_EQ(inv.status, 0);
        EXPECT_EQ(inv_owned != nullptr, !step.failed());
      },
      63);
}

}  // namespace pk::test
