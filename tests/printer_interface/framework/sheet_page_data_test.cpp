// The data pages keep on a sheet under their own keys: replaced, cleared and
// taken off by key, and freed through the page's release when the sheet
// closes while a page still holds it.
#include <vector>

#include "page_harness.h"

namespace pk::test {
namespace {

std::vector<void*> released;
void Release(void* data) {
  released.push_back(data);
  GlobalFree(data);
}

class SheetPageDataTest : public PageHarness {
 protected:
  void SetUp() override {
    PageHarness::SetUp();
    released.clear();
    sheet_ =
        CreateSheetContext(printer_, model_, buffers_.devMode.data(), buffers_.settings.data(), 1, kSheetModeDocument);
    ASSERT_NE(sheet_, nullptr);
  }
  static void* Block() { return GlobalAlloc(GPTR, 16); }
};

TEST_F(SheetPageDataTest, EachKeyKeepsItsOwnDataUntilReleased) {
  static const char keyA = 0, keyB = 0;
  SheetState* state = sheet_->state;
  EXPECT_EQ(GetSheetPageData(state, &keyA), nullptr);
  void* a = Block();
  void* b = Block();
  ASSERT_EQ(SetSheetPageData(state, &keyA, a, &Release), 1);
  ASSERT_EQ(SetSheetPageData(state, &keyB, b, &Release), 1);
  EXPECT_EQ(GetSheetPageData(state, &keyA), a);
  EXPECT_EQ(GetSheetPageData(state, &keyB), b);

  ReleaseSheetPageData(state, &keyA);
  EXPECT_EQ(released, std::vector<void*>{a});
  EXPECT_EQ(GetSheetPageData(state, &keyA), nullptr);
  EXPECT_EQ(GetSheetPageData(state, &keyB), b);
  ReleaseSheetPageData(state, &keyA);  // nothing left under the key
  EXPECT_EQ(released.size(), 1u);

  // Null data clears the slot without releasing: the page took it back.
  ASSERT_EQ(SetSheetPageData(state, &keyB, nullptr, nullptr), 1);
  EXPECT_EQ(GetSheetPageData(state, &keyB), nullptr);
  EXPECT_EQ(released.size(), 1u);
  GlobalFree(b);
}

TEST_F(SheetPageDataTest, SlotsRunOutAndAClearedSlotIsTakenAgain) {
  static const char keys[kMaxSheetPageData + 1] = {};
  SheetState* state = sheet_->state;
  for (int i = 0; i < kMaxSheetPageData; ++i) ASSERT_EQ(SetSheetPageData(state, &keys[i], Block(), &Release), 1);
  void* extra = Block();
  EXPECT_EQ(SetSheetPageData(state, &keys[kMaxSheetPageData], extra, &Release), 0);
  EXPECT_EQ(GetSheetPageData(state, &keys[kMaxSheetPageData]), nullptr);
  ReleaseSheetPageData(state, &keys[1]);
  EXPECT_EQ(SetSheetPageData(state, &keys[kMaxSheetPageData], extra, &Release), 1);
  EXPECT_EQ(GetSheetPageData(state, &keys[kMaxSheetPageData]), extra);
  EXPECT_EQ(SetSheetPageData(nullptr, &keys[0], extra, &Release), 0);
  EXPECT_EQ(SetSheetPageData(state, nullptr, extra, &Release), 0);
}

TEST_F(SheetPageDataTest, AClosingSheetReleasesWhatPagesStillKeep) {
  static const char keyA = 0, keyB = 0;
  void* a = Block();
  void* b = Block();
  ASSERT_EQ(SetSheetPageData(sheet_->state, &keyA, a, &Release), 1);
  ASSERT_EQ(SetSheetPageData(sheet_->state, &keyB, b, &Release), 1);
  // A copy for a sub-dialog shares the state and releases nothing.
  SheetContext* copy = CopySheetContext(sheet_);
  ASSERT_NE(copy, nullptr);
  FreeSheetContextCopy(copy);
  EXPECT_TRUE(released.empty());
  FreeSheetContext(sheet_);
  sheet_ = nullptr;
  EXPECT_TRUE((released == std::vector<void*>{a, b}) || (released == std::vector<void*>{b, a}));
}

}  // namespace
}  // namespace pk::test
