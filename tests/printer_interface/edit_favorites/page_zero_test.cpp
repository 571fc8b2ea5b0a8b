// The management dialog as page 0's edit button opens it on the default
// printer: the model's presets as lines with their settings in the tree,
// and what OK hands back to the page.
#include <gtest/gtest.h>

#include "../pages/document_pages_fixture.h"
#include "printer_interface/favourites/edit_favorites_dialog.h"

namespace pk::test {
namespace {

class EditFavoritesFromPageZeroTest : public DocumentPagesTest {
 protected:
  void TearDown() override {
    for (HWND page : pages_)
      if (IsWindow(page)) DestroyWindow(page);
    pages_.clear();
    if (sheet_ && sheet_->state) FreeFavoritesState(sheet_->state);
    DocumentPagesTest::TearDown();
  }
  static std::vector<std::u16string> Lines(HWND window, int id) {
    std::vector<std::u16string> lines;
    for (const pk::ui::Line& line : pk::ui::Lines(GetDlgItem(window, id))) lines.push_back(line.text);
    return lines;
  }
};

TEST_F(EditFavoritesFromPageZeroTest, EditButtonOpensTheDialogAndOkReordersThePage) {
  Sheet();
  ASSERT_EQ(AllocFavoritesState(sheet_->state), 1);
  HWND page = OpenPage0();
  ASSERT_NE(page, nullptr);
  const std::vector<std::u16string> presets = Lines(page, kFavoriteSelectorControl);
  ASSERT_GE(presets.size(), 2u);
  bool ran = false;
  pk::ui::QueueDialogScript(static_cast<int>(kEditFavoritesTemplate), [&](HWND d) {
    ran = true;
    EXPECT_EQ(Lines(d, kFavoriteListControl), presets);
    EXPECT_EQ(pk::ui::Selection(GetDlgItem(d, kFavoriteListControl)), 0);
    // The first preset's settings fill the tree.
    EXPECT_FALSE(pk::ui::TreeItems(GetDlgItem(d, kFavoriteTreeControl)).empty());
    Snapshot(d, "edit_favorites");
    pk::ui::Select(GetDlgItem(d, kFavoriteListControl), 1);
    pk::ui::ClickItem(d, kMoveFavoriteUpButton);
    pk::ui::ClickItem(d, kEditFavoritesOkButton);
  });
  pk::ui::ClickItem(page, kEditFavoritesButtonControl);
  EXPECT_TRUE(ran);
  std::vector<std::u16string> moved = presets;
  std::swap(moved[0], moved[1]);
  EXPECT_EQ(Lines(page, kFavoriteSelectorControl), moved);
  WORD index[kFavoriteIndexEntries] = {};
  WORD position = 9;
  ASSERT_EQ(ReadFavoriteIndex(printer_, index, &position), 1);
  EXPECT_EQ(index[0], 2);
  EXPECT_EQ(index[1], 1);
  EXPECT_EQ(index[presets.size()], 0);
  EXPECT_EQ(position, 0);
  // The details buffer lives only while the dialog is open.
  EXPECT_EQ(GetSheetFavoritesState(sheet_->state)->details, nullptr);
}

}  // namespace
}  // namespace pk::test
