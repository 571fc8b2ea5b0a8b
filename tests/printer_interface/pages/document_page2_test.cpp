// Document page 2 from its template on the default printer: the adjustment
// rows that edit whichever adjustment the item setting selects, the
// access-key label of the sharpness, the buddy spin of a read-only box and
// the quality reset.
#include <gtest/gtest.h>

#include "document_pages_fixture.h"

namespace pk::test {
namespace {

using DocumentPage2Test = DocumentPagesTest;

TEST_F(DocumentPage2Test, AdjustmentRowsEditTheSelectedAdjustment) {
  struct Case {
    uint32_t separately, item;
    WORD edited;
  };
  // Separate adjustments off: the common adjustment whatever the item holds;
  // on: the one the item names.
  for (const Case& c : {Case{0, 0, setting_id::kOptionGroup8}, Case{0, 2, setting_id::kOptionGroup8},
                        Case{1, 0, setting_id::kOptionGroup9}, Case{1, 1, setting_id::kOptionGroup10},
                        Case{1, 2, setting_id::kOptionGroup11}}) {
    SetNumber(setting_id::kOptionGroupMode, c.separately);
    SetNumber(setting_id::kAdjustmentSelect, c.item);
    HWND page = OpenPage2();
    ASSERT_NE(page, nullptr);
    for (INT control : {1150, 1151, 1104, 1103, 5159})
      EXPECT_EQ(CurrentSetting(page, 2, control), c.edited) << c.separately << " " << c.item << " " << control;
    DestroyWindow(page);
  }
}

TEST_F(DocumentPage2Test, AnItemOutsideTheListLeavesTheCurrentAdjustment) {
  SetNumber(setting_id::kOptionGroupMode, 1);
  SetNumber(setting_id::kAdjustmentSelect, 1);
  HWND page = OpenPage2();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(CurrentSetting(page, 2, 1103), setting_id::kOptionGroup10);
  SetNumber(setting_id::kAdjustmentSelect, 4);
  Notify(page, PSN_SETACTIVE);
  for (INT control : {1150, 1151, 1104, 1103, 5159})
    EXPECT_EQ(CurrentSetting(page, 2, control), setting_id::kOptionGroup10) << control;
  // Typing into the box edits the current adjustment only.
  pk::ui::Replace(GetDlgItem(page, 1103), u"-30");
  Notify(page, PSN_KILLACTIVE);
  EXPECT_EQ(Number(setting_id::kOptionGroup10), -30);
  EXPECT_EQ(Number(setting_id::kOptionGroup8), 0);
  EXPECT_EQ(Number(setting_id::kOptionGroup9), 0);
  Notify(page, PSN_SETACTIVE);
  Snapshot(page, "document_page2");
}

TEST_F(DocumentPage2Test, TheValueLabelPutsTheAccessKeyIntoTheFeatureName) {
  HWND page = OpenPage2();
  ASSERT_NE(page, nullptr);
  // "Sharpness" with string 402 "(&P)" and string 5214 " level".
  EXPECT_EQ(Text(page, 5163), u"Shar&pness level:");
}

TEST_F(DocumentPage2Test, TheSpinOfAReadOnlyBoxDoesNothing) {
  HWND page = OpenPage2();
  ASSERT_NE(page, nullptr);
  const int64_t before = Number(setting_id::kSharpness);
  pk::ui::Spin(GetDlgItem(page, 5165), 1);
  EXPECT_EQ(Number(setting_id::kSharpness), before + 1);
  SendMessageW(GetDlgItem(page, 5164), EM_SETREADONLY, TRUE, 0);
  pk::ui::Spin(GetDlgItem(page, 5165), 1);
  EXPECT_EQ(Number(setting_id::kSharpness), before + 1);
}

TEST_F(DocumentPage2Test, TheResetButtonResetsTheQualityWhenTheOutputModeAsksForIt) {
  for (uint32_t mode : {1032u, 1u}) {
    buffers_ = SettingsBuffers{};
    ASSERT_EQ(BuildDefaultSettings(model_, buffers_.devMode.data(), buffers_.settings.data(), PK_DEFAULT_PRINTER_NAME),
              1);
    if (sheet_) FreeSheetContext(sheet_);
    sheet_ = nullptr;
    SetNumber(setting_id::kPreviewApplicability, mode);
    HWND page = OpenPage2();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pk::ui::SelectText(GetDlgItem(page, 1081), u"400 x 400 dpi"));
    ASSERT_EQ(Number(setting_id::kPrintQualityAndYResolution), 0x01900190);
    const size_t boxes = seams::MessageBoxCalls().size();
    for (int i = 0; i < 3; ++i) seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::Click(GetDlgItem(page, 1090));
    // The page's defaults come back, the resolution among them.
    EXPECT_EQ(Number(setting_id::kPrintQualityAndYResolution), 0x02580258) << mode;
    const auto calls = seams::MessageBoxCalls();
    bool told = false;
    for (size_t i = boxes; i < calls.size(); ++i)
      told = told || ((calls[i].style & MB_ICONINFORMATION) == MB_ICONINFORMATION &&
                      calls[i].text.find(u"is now 600 x 600 dpi.") != std::u16string::npos);
    EXPECT_EQ(told, mode == 1032) << mode;
    DestroyWindow(page);
  }
}

}  // namespace
}  // namespace pk::test
