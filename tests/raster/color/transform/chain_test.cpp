// The transformer chain: shared members and the inverse rule.
#include "raster/color/transform/rst_color_transformer_chain.h"

#include <gtest/gtest.h>

#include "../test_transformers.h"
#include "support/alloc_failure.h"

namespace {

// Builds chains of Step transformers and checks how a chain inverts, fails and shares its members.
// The tags show the order of the members, and LiveCount shows whether any object leaks or dies too
// early. chain_of wraps each raw Step in a counted pointer, so callers pass fresh objects and
// never delete them.
RstColorTransformerChain chain_of(std::initializer_list<Step*> steps) {
  RstColorTransformerChain chain;
  for (Step* s : steps) EXPECT_TRUE(chain.push_back(RstCountedPtr<ColorTransformer>(s)));
  return chain;
}

std::vector<int> tags(const RstColorTransformerChain& chain) {
  std::vector<int> v;
  // The unchecked cast holds only because these chains contain nothing but Step objects.
  for (const auto& m : chain) v.push_back(static_cast<Step*>(m.get())->tag);
  return v;
}

TEST(TransformerChain, InverseIsReversedInverses) {
  int before = LiveCount::live;
  {
    RstColorTransformerChain chain = chain_of({new Step(1), new Step(2), new Step(3)});
    RstColorTransformerChainInverse inv = chain.inverse();
    EXPECT_EQ(inv.status, 0);
    EXPECT_EQ(tags(inv.chain), (std::vector<int>{-3, -2, -1}));
    EXPECT_EQ(tags(chain), (std::vector<int>{1, 2, 3})) << "the input is unchanged";
    // A count of 1 shows that the inverse holds no reference to the members of its input.
    for (const auto& m : chain) EXPECT_EQ(m.use_count(), 1);
    // Three members and their three inverses are alive together.
    EXPECT_EQ(LiveCount::live, before + 6);
    std::vector<int> reverse;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) reverse.push_back(static_cast<Step*>(it->get())->tag);
    EXPECT_EQ(reverse, (std::vector<int>{3, 2, 1}));
  }
  EXPECT_EQ(LiveCount::live, before);
}

TEST(TransformerChain, EmptyAndFailingInverses) {
  RstColorTransformerChainInverse empty = RstColorTransformerChain().inverse();
  EXPECT_TRUE(empty.chain.empty());
  EXPECT_EQ(empty.status, 0);

  int before = LiveCount::live;
  {
    // Inversion runs from the back, so the inverse of Step(3) already exists when Step(2) refuses.
    RstColorTransformerChain chain = chain_of({new Step(1), new Step(2, CtInverseStatus::lookup_table), new Step(3)});
    RstColorTransformerChainInverse inv = chain.inverse();
    EXPECT_TRUE(inv.chain.empty());
    EXPECT_EQ(inv.status, 3);
    // The inverse made for the third member is gone again.
    EXPECT_EQ(LiveCount::live, before + 3);
    EXPECT_EQ(chain.size(), 3u);
  }
  EXPECT_EQ(LiveCount::live, before);
}

TEST(TransformerChain, InverseOutOfMemoryIsAFailure) {
  RstColorTransformerChain chain = chain_of({new Step(1), new Step(2)});
  // Counted after the chain is built, so its two steps are included and the final check can run
  // while the chain still lives.
  int before = LiveCount::live;
  for (int n = 1; n <= 4; ++n) {
    RstColorTransformerChainInverse inv;
    pk::test::fail_allocation(n, [&] { inv = chain.inverse(); });
    // A larger n may lie beyond the last allocation, in which case the inverse succeeds and has to
    // be complete.
    if (inv.status == 0) {
      EXPECT_EQ(inv.chain.size(), 2u);
    } else {
      EXPECT_EQ(inv.status, -1) << n;
      EXPECT_TRUE(inv.chain.empty());
    }
  }
  EXPECT_EQ(LiveCount::live, before);
}

TEST(TransformerChain, CopiesShareMembers) {
  int before = LiveCount::live;
  auto* first = new RstColorTransformerChain(chain_of({new Step(5), new Step(6)}));
  RstColorTransformerChain second(*first);
  EXPECT_EQ(second.front().get(), first->front().get());
  EXPECT_EQ(second.front().use_count(), 2);
  delete first;
  // Both steps survive the deletion because the second chain still refers to them.
  EXPECT_EQ(LiveCount::live, before + 2);
  uint8_t in = 1, out = 0;
  second.back()->transform(&in, &out, 1);
  // The last member has tag 6, so 1 x 2 + 6 = 8.
  EXPECT_EQ(out, 8);
  // Assigning an empty chain drops the last references, and both steps go.
  second = RstColorTransformerChain();
  EXPECT_EQ(LiveCount::live, before);
}

}  // namespace
