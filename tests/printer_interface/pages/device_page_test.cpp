// The device page on the default printer: the list of printer settings, the
// editors it switches, the empty-folder warning, what a user without
// permission may change, and the rows of all three tables in their templates.
#include <tuple>
#include <vector>

#include "device_page_fixture.h"

namespace pk::test {
namespace {

// Answering FALSE to everything leaves the messages to the dialog manager, so a dialog made with
// it shows what its template alone contains, with no page logic run and no sheet needed.
INT_PTR CALLBACK NothingProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The tab stops a list is given, seen on their way in.
WNDPROC gListProc = nullptr;
// Filled by TabStopSpy. A test clears it before the action it watches, so that earlier values
// cannot satisfy the check.
std::vector<INT> gTabStops;
// Stands in front of the list's own procedure, which has to be kept in gListProc because each
// message is still passed on to it. Without that the list would neither store its lines nor paint.
LRESULT CALLBACK TabStopSpy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // For this message wParam is the number of tab stops and lParam points to the sender's array.
  // The values are copied here because the array need not outlive the call.
  if (message == LB_SETTABSTOPS && lParam)
    gTabStops.assign(reinterpret_cast<const INT*>(lParam), reinterpret_cast<const INT*>(lParam) + wParam);
  return CallWindowProcW(gListProc, window, message, wParam, lParam);
}

// Compares the row tables with the resource templates in both kinds of id, control and label, so a
// renumbered control fails here with the template and id in the message.
TEST_F(DevicePageTest, EveryRowFindsItsControlInItsTemplate) {
  MakeDeviceSheet();
  // Each pair is a page id and its template. Page 23 has to stay last, because the check of the
  // range controls below takes the dialog from the back of pages_.
  for (auto [pageId, templateId] : {std::pair{4, 501u}, std::pair{22, 513u}, std::pair{23, 514u}}) {
    HWND dialog = CreateDialogParamW(GetPagesResourceModule(), MAKEINTRESOURCEW(templateId), frame_, &NothingProc, 0);
    ASSERT_NE(dialog, nullptr) << templateId;
    pages_.push_back(dialog);
    const PageControlSet* set = GetPageControlSet(sheet_->state, pageId);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->rowCount, pageId == 4 ? 11u : pageId == 22 ? 5u : 6u);
    // A row may go without a label, marked by kNoControl, but in these three tables each row must
    // name a real control.
    for (UINT r = 0; r < set->rowCount; ++r) {
      EXPECT_NE(GetDlgItem(dialog, set->rows[r].controlId), nullptr) << templateId << " " << set->rows[r].controlId;
      if (set->rows[r].labelId != kNoControl) {
        EXPECT_NE(GetDlgItem(dialog, set->rows[r].labelId), nullptr) << templateId << " " << set->rows[r].labelId;
      }
    }
    // The list of further controls may be null, and otherwise ends with kNoControl.
    for (const INT* id = set->furtherControls; id && *id != kNoControl; ++id)
      EXPECT_NE(GetDlgItem(dialog, *id), nullptr) << templateId << " " << *id;
  }
  // Page 23's range controls and its OK and Cancel.
  HWND folder = pages_.back();
  for (int id : {kWidthRange, kHeightRange, kWidthUnit, kHeightUnit, 1092, 1091})
    EXPECT_NE(GetDlgItem(folder, id), nullptr) << id;
  EXPECT_EQ(GetPageControlSet(sheet_->state, 4)->helpContext, 1400u);
  EXPECT_EQ(GetPageControlSet(sheet_->state, 22)->helpContext, 2200u);
  EXPECT_EQ(GetPageControlSet(sheet_->state, 23)->helpContext, 2100u);
}

TEST_F(DevicePageTest, ListShowsNameTabValueLinesAndTheValueRowsFollowIt) {
  // Has to come before the page is opened, since the sheet takes its copy of the buffers when it
  // is made. A later write would not reach the page.
  SetNumber(setting_id::kSheetUnit, kSettingTypeUInt16, 1);
  HWND page = OpenDevicePage();
  HWND list = GetDlgItem(page, kDeviceList);
  const auto lines = pk::ui::Lines(list);
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0].text, u"Owner name\tLogon user name");
  EXPECT_EQ(lines[3].text, u"Unit\tInches");
  EXPECT_EQ(lines[16].text, u"Save to file\tOff");
  EXPECT_EQ(pk::ui::Selection(list), 0);
  gTabStops.clear();
  // The spy goes in once the page is already active, so it sees the tab stops only because the
  // second activation below sets them again.
  gListProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TabStopSpy)));
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(gTabStops, std::vector<INT>{150});
  // Still 18 and not 36: a repeated activation refills the list instead of appending to it.
  EXPECT_EQ(pk::ui::Lines(list).size(), 18u);

  // The combo box offers the choices of the selected setting; choosing one
  // changes the setting and its line.
  SelectSetting(page, setting_id::kSheetUnit);
  HWND combo = GetDlgItem(page, kDeviceValueCombo);
  EXPECT_TRUE(pk::ui::Visible(combo));
  ASSERT_EQ(pk::ui::Lines(combo).size(), 2u);
  EXPECT_TRUE(pk::ui::SelectText(combo, u"Millimetres"));
  // The unit was stored as 1 for inches, so 0 shows that the choice reached the working pair and
  // not just the combo box.
  EXPECT_EQ(Number(setting_id::kSheetUnit), 0);
  EXPECT_EQ(pk::ui::Lines(list)[3].text, u"Unit\tMillimetres");
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, kDeviceValueText)), u"Unit" + ResourceText(408) + u":");
}

TEST_F(DevicePageTest, TheTextBoxTurnsIntoTheEditorOfTheSelectedSetting) {
  SetNumber(setting_id::kSaveToFileOn, kSettingTypeUInt16, 1);
  SetText(setting_id::kOutputFolder, u"C:\\Out");
  HWND page = OpenDevicePage();
  HWND box = GetDlgItem(page, kDeviceTextBox);
  struct Case {
    WORD selected;
    bool number;
    WCHAR password;
    LRESULT limit;
  };
  // The user code comes twice, so the box must gain the digit style, password character and limit
  // of 4, lose them for the folder, and gain them again. State left over from the previous setting
  // would fail the second or third case.
  for (const Case& c : {Case{setting_id::kUserCode, true, u'*', 4}, Case{setting_id::kSaveToFileOn, false, 0, 128},
                        Case{setting_id::kUserCode, true, u'*', 4}}) {
    SelectSetting(page, c.selected);
    EXPECT_TRUE(pk::ui::Visible(box)) << c.selected;
    EXPECT_EQ((pk::ui::Style(box) & ES_NUMBER) != 0, c.number) << c.selected;
    EXPECT_EQ(SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0), c.password) << c.selected;
    EXPECT_EQ(SendMessageW(box, EM_GETLIMITTEXT, 0, 0), c.limit) << c.selected;
  }
  // Digits only, four of them, into the password of the user code.
  pk::ui::Focus(box);
  // The digit style refuses the letter, leaving 12345, and the limit of four then drops the 5,
  // which gives 1234.
  pk::ui::Type(box, u"12a345");
  pk::ui::Focus(GetDlgItem(page, kDeviceList));
  EXPECT_EQ(Text(setting_id::kUserCodePassword), u"1234");
  // Another setting hides the box; its label is emptied.
  SelectSetting(page, setting_id::kPassedOn1027);
  EXPECT_FALSE(pk::ui::Visible(box));
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, kDeviceTextLabel)), u"");
  EXPECT_FALSE(pk::ui::Visible(GetDlgItem(page, kDeviceIcon)));
  SelectSetting(page, setting_id::kBypassTrayFeed);
  EXPECT_TRUE(pk::ui::Visible(GetDlgItem(page, kDeviceIcon)));
}

// The counterpart of the empty folder test below: with a folder entered, PSN_KILLACTIVE answers 0,
// which lets the page go. A nonzero answer keeps it.
TEST_F(DevicePageTest, FolderTypedWhileSavingIsSelectedIsStored) {
  SetNumber(setting_id::kSaveToFileOn, kSettingTypeUInt16, 1);
  HWND page = OpenDevicePage();
  SelectSetting(page, setting_id::kSaveToFileOn);
  HWND box = GetDlgItem(page, kDeviceTextBox);
  pk::ui::Focus(box);
  pk::ui::Type(box, u"C:\\Out");
  pk::ui::Focus(GetDlgItem(page, kDeviceList));
  EXPECT_EQ(Text(setting_id::kOutputFolder), u"C:\\Out");
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 0);
}

TEST_F(DevicePageTest, AnEmptyFolderWhileSavingKeepsTheUserOnThePage) {
  SetNumber(setting_id::kSaveToFileOn, kSettingTypeUInt16, 1);
  HWND page = OpenDevicePage();
  SelectSetting(page, setting_id::kSaveToFileOn);
  const std::u16string warning =
      u"Save to file is on, but Save folder is empty. Enter the folder, or switch saving "
      u"to a file off.";
  // Leaving the page.
  EXPECT_NE(Notify(page, PSN_KILLACTIVE), 0);
  ASSERT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].text, warning);
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].caption, ResourceText(265));
  EXPECT_EQ(GetFocus(), GetDlgItem(page, kDeviceTextBox));
  // Choosing another line of the list.
  HWND list = GetDlgItem(page, kDeviceList);
  pk::ui::Select(list, 0);
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), 2u);
  EXPECT_EQ(pk::ui::Selection(list), 16);
  // Opening a dialog: the warning instead.
  pk::ui::ClickItem(page, kOutputFolderButton);
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), 3u);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
  // With saving switched off the box is gone and nothing is asked.
  pk::ui::SelectText(GetDlgItem(page, kDeviceValueCombo), u"Off");
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 0);
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), 3u);
}

// Source 0 shows the logon name read-only, 1 and 5 edit two separate stored names, and 3 shows no
// editor at all.
TEST_F(DevicePageTest, OwnerNameEditorFollowsTheNameSource) {
  pk::seams::SetUserName(u"kato");
  pk::seams::SetComputerName(u"WS-7");
  struct Case {
    int source;
    bool shown;
    bool readOnly;
    WORD edited;
  };
  for (const Case& c : {Case{0, true, true, kLogonNameUiId}, Case{1, true, false, setting_id::kOwnerName1},
                        Case{5, true, false, setting_id::kOwnerName2}, Case{3, false, false, kLogonNameUiId}}) {
    // Each case needs a new sheet, as an open one keeps its own copy of the settings. That is why
    // the loop closes the page and frees the sheet at its end.
    SetNumber(setting_id::kOwnerNameSource, kSettingTypeUInt16, c.source);
    HWND page = OpenDevicePage();
    HWND box = GetDlgItem(page, kDeviceTextBox);
    EXPECT_EQ(pk::ui::Visible(box), c.shown) << c.source;
    EXPECT_EQ(pk::ui::Visible(GetDlgItem(page, kOwnerNumberBox)), c.shown) << c.source;
    // The style is compared only while the box is shown; for a hidden box the read-only state is
    // left open.
    if (c.shown) {
      EXPECT_EQ((pk::ui::Style(box) & ES_READONLY) != 0, c.readOnly) << c.source;
    }
    if (c.source == 0) {
      EXPECT_EQ(pk::ui::Text(box), u"kato\\WS-7");
      EXPECT_EQ(pk::ui::Text(GetDlgItem(page, kDeviceTextLabel)), u"Logon user name(&T):");
    }
    if (c.source == 5) {
      pk::ui::Replace(box, u"Mori");
      // The text must land in the second name only. The check of the first name, still empty,
      // catches an editor bound to the wrong setting.
      EXPECT_EQ(Text(setting_id::kOwnerName2), u"Mori");
      EXPECT_EQ(Text(setting_id::kOwnerName1), u"");
    }
    CloseDevicePage(page);
  }
}

TEST_F(DevicePageTest, UserCodeTakesEightCharactersUnlessTheModelAllowsTwentyFour) {
  // Nine characters, one more than the box accepts by typing. Writing them into the buffers gets
  // them past the limit of the edit control, so the range check on leaving the page can be seen.
  SetText(setting_id::kUserCode, u"ABCDEFGHI");
  HWND page = OpenDevicePage();
  SelectSetting(page, setting_id::kUserCode);
  HWND code = GetDlgItem(page, kUserCodeBox);
  EXPECT_TRUE(pk::ui::Visible(code));
  EXPECT_FALSE(pk::ui::Visible(GetDlgItem(page, kDeviceValueCombo)));
  EXPECT_EQ(SendMessageW(code, EM_GETLIMITTEXT, 0, 0), 8);
  // A ninth character is a text out of range: the page is kept.
  EXPECT_NE(Notify(page, PSN_KILLACTIVE), 0);
  ASSERT_FALSE(pk::seams::MessageBoxCalls().empty());
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].text, u"Enter a user code of 0 to 24 characters.");
  SelectSetting(page, setting_id::kPassedOn1027);
  EXPECT_FALSE(pk::ui::Visible(code));
  CloseDevicePage(page);

  // Option bit 1 of a writer-made model.
  ddd::ModelWriter w;
  w.modelName = "Long codes";
  w.SetField(26, {2});
  // AddOption returns the number by which AddFeature refers to the option, so the options have to
  // be added first.
  const uint16_t low = w.AddOption(14, ddd::Text::Plain("0"), 0, 0, ddd::Value::U16(0));
  const uint16_t high = w.AddOption(14, ddd::Text::Plain("24"), 0, 0, ddd::Value::U16(24));
  // The length is given explicitly because a plain "\0" literal would convert to a string of
  // length zero, not to one holding a single NUL.
  const uint16_t none =
      w.AddOption(14, ddd::Text::Plain(""), 0, 0, ddd::Value::Str(ddd::Text::Plain(std::string(1, '\0'))));
  w.AddFeature(4, setting_id::kUserCode, ddd::Text::Plain("Code"), 6, 3, {low, high, none});
  UseModel(w);
  page = OpenDevicePage();
  // Only the model's own settings have lines.
  ASSERT_EQ(pk::ui::Lines(GetDlgItem(page, kDeviceList)).size(), 1u);
  EXPECT_EQ(pk::ui::Lines(GetDlgItem(page, kDeviceList))[0].text, u"Code\t");
  code = GetDlgItem(page, kUserCodeBox);
  EXPECT_EQ(SendMessageW(code, EM_GETLIMITTEXT, 0, 0), 24);
  pk::ui::Focus(code);
  // Twelve characters would be cut to eight under the ordinary limit, so reading all twelve back
  // proves the longer one is in force.
  pk::ui::Type(code, u"ABCDEFGHIJKL");
  pk::ui::Focus(GetDlgItem(page, kDeviceList));
  EXPECT_EQ(Text(setting_id::kUserCode), u"ABCDEFGHIJKL");
}

TEST_F(DevicePageTest, WithoutPermissionOnlyTheUsersOwnEntriesCanBeEdited) {
  SetNumber(setting_id::kSaveToFileOn, kSettingTypeUInt16, 1);
  // The folder must be filled: the loop below moves on from the saving line, and an empty folder
  // would hold the selection there with a warning.
  SetText(setting_id::kOutputFolder, u"C:\\Out");
  SetNumber(setting_id::kOwnerNameSource, kSettingTypeUInt16, 5);
  // The permission comes from a refused write to the spooler, not from a constant, so the path
  // from the user's rights to the sheet is covered too.
  HWND page = OpenDevicePage(ProbePermission(false));
  ASSERT_EQ(sheet_->state->permission, 0);
  HWND box = GetDlgItem(page, kDeviceTextBox);
  HWND combo = GetDlgItem(page, kDeviceValueCombo);
  for (WORD id : kDeviceListOrder) {
    SelectSetting(page, id);
    const bool own =
        id == setting_id::kOwnerNameSource || id == setting_id::kUserCode || id == setting_id::kSaveToFileOn;
    // Both conditions are needed, since a hidden control can still be enabled and a visible one
    // can be greyed.
    const bool boxUsable = pk::ui::Visible(box) && pk::ui::Enabled(box);
    const bool codeUsable =
        pk::ui::Visible(GetDlgItem(page, kUserCodeBox)) && pk::ui::Enabled(GetDlgItem(page, kUserCodeBox));
    const bool comboUsable = pk::ui::Visible(combo) && pk::ui::Enabled(combo);
    // The owner name line counts as the user's own only because the source is 5, the second name.
    // With source 1, tried below, the same box is visible but disabled.
    EXPECT_EQ(boxUsable || codeUsable || comboUsable, own) << id;
    // On the owner name line the user may edit the name but not switch its source, so the combo
    // box must be unusable there as well.
    if (id != setting_id::kUserCode && id != setting_id::kSaveToFileOn) {
      EXPECT_FALSE(comboUsable) << id;
    }
  }
  // The printer's own owner name is not the user's.
  CloseDevicePage(page);
  SetNumber(setting_id::kOwnerNameSource, kSettingTypeUInt16, 1);
  page = OpenDevicePage(0);
  box = GetDlgItem(page, kDeviceTextBox);
  EXPECT_TRUE(pk::ui::Visible(box));
  EXPECT_FALSE(pk::ui::Enabled(box));
  EXPECT_FALSE(pk::ui::Enabled(GetDlgItem(page, kDeviceTextLabel)));
  EXPECT_FALSE(pk::ui::Enabled(GetDlgItem(page, kOwnerNumberBox)));

  // A double click changes nothing.
  const int32_t before = Number(setting_id::kOwnerNameSource);
  pk::ui::DoubleClick(GetDlgItem(page, kDeviceList));
  EXPECT_EQ(Number(setting_id::kOwnerNameSource), before);
}

// Five texts and the saving switch belong to the user and must be cleared. The first owner name
// and the black option belong to the printer and are set to values that a full reset would be
// expected to disturb.
TEST_F(DevicePageTest, ResetWithoutPermissionTouchesOnlyTheUsersSettings) {
  SetText(setting_id::kOwnerName2, u"Mori");
  SetText(setting_id::kOwnerCode, u"42");
  SetText(setting_id::kUserCode, u"CODE");
  SetText(setting_id::kUserCodePassword, u"1234");
  SetNumber(setting_id::kSaveToFileOn, kSettingTypeUInt16, 1);
  SetText(setting_id::kOutputFolder, u"C:\\Out");
  SetText(setting_id::kOwnerName1, u"Owner");
  SetNumber(setting_id::kMonochromeBlackOption, kSettingTypeUInt8, 1);
  HWND page = OpenDevicePage(0);
  pk::ui::ClickItem(page, kDeviceResetButton);
  for (WORD id : {setting_id::kOwnerName2, setting_id::kOwnerCode, setting_id::kUserCode, setting_id::kUserCodePassword,
                  setting_id::kOutputFolder})
    EXPECT_EQ(Text(id), u"") << id;
  EXPECT_EQ(Number(setting_id::kSaveToFileOn), 0);
  EXPECT_EQ(Text(setting_id::kOwnerName1), u"Owner");
  // The setting was written as a single byte, so only the low byte is compared.
  EXPECT_EQ(Number(setting_id::kMonochromeBlackOption) & 0xFF, 1);
  EXPECT_EQ(GetFocus(), GetDlgItem(page, kDeviceResetButton));
  // The list line must be rewritten along with the setting, or the page would go on showing saving
  // as on.
  EXPECT_EQ(pk::ui::Lines(GetDlgItem(page, kDeviceList))[16].text, u"Save to file\tOff");
}

}  // namespace
}  // namespace pk::test
