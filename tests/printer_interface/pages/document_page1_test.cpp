// Document page 1 and its four paper dialogs from their templates: the rows
// against the templates, the mode entry button by the model's entry modes,
// the hidden feed button that opens its dialog when the page order becomes 9,
// the checks before a dialog opens, the unit switch and range labels of the
// paper size dialog, the feed options and hints of the paper feed dialog and
// the media hint.
#include <gtest/gtest.h>

#include "document_pages_fixture.h"
#include "models/model_fixture.h"
#include "platform/gdi/screen_bitmaps.h"
#include "printer_interface/pages/document_page1.h"
#include "printer_interface/pages/mode_entry_dialog.h"
#include "printer_interface/pages/preview_controls.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// Ties a dialog's template, page id, procedure and row table together, so a test can open and
// check a dialog from its page id alone. A new dialog needs one more entry in kDialogs to join the
// row test below.
struct Dialog {
  UINT templateId;
  INT pageId;
  DLGPROC procedure;
  const ControlRow* (*rows)(UINT*);
};
const Dialog kDialogs[] = {
    {kPaperHandlingTemplate, kPaperHandlingPageId, &PaperHandlingDialogProcedure, &PaperHandlingDialogRows},
    {kPaperSizeTemplate, kPaperSizePageId, &PaperSizeDialogProcedure, &PaperSizeDialogRows},
    {kPaperFeedTemplate, kPaperFeedPageId, &PaperFeedDialogProcedure, &PaperFeedDialogRows},
    {kMediaTemplate, kMediaPageId, &MediaDialogProcedure, &MediaDialogRows},
};

// Shown by its own style: the pages and dialogs of the tests are not on screen.
bool Shown(HWND window) { return window && (pk::ui::Style(window) & WS_VISIBLE) != 0; }

// Looks a dialog up by page id and returns a reference into the constant table, so the result
// stays valid. An id that is not in the table yields the first entry, the paper handling dialog.
const Dialog& DialogOf(INT pageId) {
  for (const Dialog& d : kDialogs)
    if (d.pageId == pageId) return d;
  return kDialogs[0];
}

class DocumentPage1Test : public DocumentPagesTest {
 protected:
  HWND OpenPage1() { return OpenTop(kPage1Template, &DocumentPage1Procedure); }
  // A dialog made modeless on the sheet (it activates itself).
  HWND OpenDialog(INT pageId) {
    // Called for its effect: sheet_ is null after Restart, and the dialog gets that pointer as its
    // creation parameter below.
    Sheet();
    const Dialog& d = DialogOf(pageId);
    HWND dialog = CreateDialogParamW(GetResourceModule(), MAKEINTRESOURCEW(d.templateId), frame_, d.procedure,
                                     reinterpret_cast<LPARAM>(sheet_));
    EXPECT_NE(dialog, nullptr) << d.templateId;
    // Recorded so that Restart can destroy the window, and so that a test can reach the last
    // opened dialog through pages_.back().
    if (dialog) pages_.push_back(dialog);
    return dialog;
  }
  std::u16string Resource(UINT id) {
    // The buffer starts zeroed, so an id without a string gives an empty result instead of
    // garbage. Text beyond 255 characters would be cut off.
    WCHAR text[256] = {};
    LoadStringW(GetResourceModule(), id, text, 256);
    return std::u16string(text);
  }
  // The settings as a fresh sheet would start from them.
  void Restart() {
    // Windows go before the sheet context because they were created with a pointer to it. IsWindow
    // skips those already destroyed. The null sheet_ makes the next open start on a new context;
    // buffers_ is not reset here, so a test that needs certain settings writes them after this
    // call.
    for (HWND page : pages_)
      if (IsWindow(page)) DestroyWindow(page);
    pages_.clear();
    if (sheet_) FreeSheetContext(sheet_);
    sheet_ = nullptr;
  }
};

// Runs the same checks over page 1 and the four dialogs, opened side by side on one sheet. The row
// count must match what the sheet state holds for the page, and what a row names must exist: its
// control and label in the template, its settings in the choice lists.
TEST_F(DocumentPage1Test, EveryRowFindsItsControlAndEveryBoundSettingHasChoices) {
  struct Case {
    UINT templateId;
    INT pageId;
    const ControlRow* (*rows)(UINT*);
    UINT help;
  };
  // Page 1 stands apart from kDialogs because it is opened by OpenPage1 and has its own help
  // context, 1100, where the four dialogs share 9999.
  std::vector<Case> cases{{kPage1Template, 1, &DocumentPage1Rows, 1100}};
  for (const Dialog& d : kDialogs) cases.push_back({d.templateId, d.pageId, d.rows, 9999});
  for (const Case& c : cases) {
    HWND dialog = c.pageId == 1 ? OpenPage1() : OpenDialog(c.pageId);
    ASSERT_NE(dialog, nullptr);
    UINT count = 0;
    const ControlRow* rows = c.rows(&count);
    EXPECT_EQ(static_cast<INT>(count), GetPageRowCount(sheet_->state, c.pageId));
    EXPECT_EQ(GetPageControlSet(sheet_->state, c.pageId)->helpContext, c.help);
    int bound = 0;
    for (UINT i = 0; i < count; ++i) {
      const ControlRow& row = rows[i];
      // A row without a control has no window to look up; it carries the page's bound settings.
      // The count after the loop demands exactly one such row, so a second one or a missing one
      // fails.
      if (row.controlId == kNoControl) {
        EXPECT_EQ(row.itemCount, kDocumentBoundCount);
        ++bound;
        continue;
      }
      EXPECT_NE(GetDlgItem(dialog, row.controlId), nullptr) << c.templateId << " control " << row.controlId;
      if (row.labelId != kNoControl) {
        EXPECT_NE(GetDlgItem(dialog, row.labelId), nullptr) << c.templateId << " label " << row.labelId;
      }
      for (INT k = 0; k < row.itemCount; ++k) {
        // Ids from kFirstUiId upward are left out of the lookup, so no choice list is demanded for
        // them.
        if (row.items[k].id >= kFirstUiId) continue;
        EXPECT_NE(FindPageChoiceList(sheet_, row.items[k].id), nullptr)
            << c.templateId << " control " << row.controlId << " setting " << row.items[k].id;
      }
    }
    EXPECT_EQ(bound, 1) << c.templateId;
    // The list has no count and ends with kNoControl, so an array without that end mark would send
    // this loop past its last element.
    for (const INT* f = GetPageControlSet(sheet_->state, c.pageId)->furtherControls; *f != kNoControl; ++f)
      EXPECT_NE(GetDlgItem(dialog, *f), nullptr) << c.templateId << " further " << *f;
  }
  // Passing null shows that the count is optional. The index is fixed: inserting or moving a row
  // before 17 in the page's table makes this check look at another row.
  EXPECT_EQ(DocumentPage1Rows(nullptr)[17].itemCount, 26);
  // The read-only group boxes of the paper size and paper feed dialogs.
  const INT* size = GetPageControlSet(sheet_->state, kPaperSizePageId)->furtherControls;
  EXPECT_EQ(size[0], 1200);
  const INT* feed = GetPageControlSet(sheet_->state, kPaperFeedPageId)->furtherControls;
  EXPECT_EQ(feed[0], 1522);
  EXPECT_EQ(feed[1], 1523);
}

// Bits 0x80 and 0x100 of the model options decide the caption, and with neither of them the button
// is hidden and disabled. The last case, 0x60, sets two other bits to show that they do not bring
// the button up.
TEST_F(DocumentPage1Test, TheModeEntryButtonIsNamedByTheEntryModesOfTheModel) {
  struct Case {
    DWORD options;
    const char16_t* text;  // null: hidden
  };
  for (const Case& c : {Case{0x180, u"Mode Entry(&N)..."}, Case{0x80, u"User Code Entry(&N)..."},
                        Case{0x100, u"Job Code Entry(&N)..."}, Case{0x60, nullptr}}) {
    // Each case needs a new sheet, with the options written after the sheet exists and before the
    // page opens, since the caption is checked straight after opening without a further
    // notification.
    Restart();
    Sheet()->state->modelOptions = c.options;
    HWND page = OpenPage1();
    ASSERT_NE(page, nullptr);
    HWND button = GetDlgItem(page, 1005);
    EXPECT_EQ(Shown(button), c.text != nullptr) << c.options;
    EXPECT_EQ(pk::ui::Enabled(button), c.text != nullptr) << c.options;
    if (c.text) {
      EXPECT_EQ(pk::ui::Text(button), c.text) << c.options;
      // The three strings joined.
      EXPECT_EQ(pk::ui::Text(button), Resource(c.options == 0x180  ? 474
                                               : c.options == 0x80 ? 475
                                                                   : 476) +
                                          Resource(415) + Resource(477));
    }
  }
  // The default printer offers both.
  Restart();
  HWND page = OpenPage1();
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, 1005)), u"Mode Entry(&N)...");
  Snapshot(page, "document_page1");
}

// Writing the setting does not count as telling the page, so each change is followed by a trigger.
// The picture's state is checked after the three ways it is worked out: opening the page,
// PSN_SETACTIVE and ReevaluatePage.
TEST_F(DocumentPage1Test, ThePjlPictureIsEnabledOnlyWithPjlOutput) {
  SetNumber(setting_id::kPjlOutput, 0);
  HWND page = OpenPage1();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(pk::ui::Enabled(GetDlgItem(page, 1762)));
  SetNumber(setting_id::kPjlOutput, 1);
  Notify(page, PSN_SETACTIVE);
  EXPECT_TRUE(pk::ui::Enabled(GetDlgItem(page, 1762)));
  SetNumber(setting_id::kPjlOutput, 0);
  HandlerContext context = ContextOf(page, 1);
  // A null list names no changed setting, and the page must still bring the picture up to date.
  ReevaluatePage(&context, nullptr);
  EXPECT_FALSE(pk::ui::Enabled(GetDlgItem(page, 1762)));
}

TEST_F(DocumentPage1Test, APageOrderOfNineOpensTheFeedDialogOnce) {
  HWND page = OpenPage1();
  ASSERT_NE(page, nullptr);
  HWND button = GetDlgItem(page, 1003);
  EXPECT_FALSE(Shown(button));
  EXPECT_FALSE(pk::ui::Enabled(button));
  int opened = 0;
  // Clicking 1092, the OK button, ends the modal dialog. Without it the ReevaluatePage call that
  // opened the dialog would not return.
  auto script = [&](HWND dialog) {
    ++opened;
    Snapshot(dialog, "paper_feed_dialog");
    pk::ui::ClickItem(dialog, 1092);
  };
  // Lists of changed settings end with a 0 id, which is why a single change takes two elements.
  WORD changed[] = {setting_id::kPositionSource1, 0};
  WORD others[] = {setting_id::kDmPaperSize, 0};
  struct Case {
    uint32_t order;
    WORD* ids;
    int opens;
  };
  // Opening takes both an order of 9 and the order's own id in the changed list. Order 5 with that
  // id opens nothing, and neither does order 9 when only the paper size is reported as changed.
  // The cases share one page, so 9 in the third case must not reopen the dialog by itself.
  for (const Case& c : {Case{9, changed, 1}, Case{5, changed, 0}, Case{9, others, 0}, Case{0, changed, 0}}) {
    SetNumber(setting_id::kPositionSource1, c.order);
    opened = 0;
    // Without a script a dialog that opens ends at once as a script failure.
    if (c.opens) pk::ui::QueueDialogScript(kPaperFeedTemplate, script);
    HandlerContext context = ContextOf(page, 1);
    ReevaluatePage(&context, c.ids);
    EXPECT_EQ(opened, c.opens) << c.order << " " << c.ids[0];
    EXPECT_FALSE(Shown(button));
  }
}

// The Staple and Punch lists write the staple and punch positions and the
// position codes the job's feed follows; the fax's choices 377 and 379, which
// the model also calls staple and punch, stay as they were.
TEST_F(DocumentPage1Test, TheStapleAndPunchListsWriteThePositionsTheJobFeedsBy) {
  // Orientation and pages per sheet are fixed before the page opens, so the expected positions
  // below do not lean on the printer's defaults.
  SetNumber(setting_id::kDmOrientation, 1);
  SetNumber(setting_id::kPagesPerSheet, 1);
  HWND page = OpenPage1();
  ASSERT_NE(page, nullptr);
  struct Case {
    INT control;
    const char16_t* choice;
    WORD position, code;
    int64_t value, codeValue;
  };
  constexpr WORD kStaple = setting_id::kPositionSource1, kPunch = setting_id::kPositionSource2;
  constexpr WORD kStapleCode = setting_id::kPositionCode1, kPunchCode = setting_id::kPositionCode2;
  // One choice writes two settings: "Top left" must give position 2 and code 0x103. Staple and
  // punch number their positions differently but share codes, so "top" is 3 for the staple and 2
  // for the punch, both with 0x101. Each group ends with "None" to show that position and code
  // both return to 0.
  const Case cases[] = {
      {1018, u"Two at the left", kStaple, kStapleCode, 1, 0x303},
      {1018, u"Top left", kStaple, kStapleCode, 2, 0x103},
      {1018, u"Two at the top", kStaple, kStapleCode, 3, 0x101},
      {1018, u"Top right", kStaple, kStapleCode, 4, 0x104},
      {1018, u"Two at the right", kStaple, kStapleCode, 5, 0x404},
      {1018, u"Bottom right", kStaple, kStapleCode, 6, 0x204},
      {1018, u"Two at the bottom", kStaple, kStapleCode, 7, 0x202},
      {1018, u"Bottom left", kStaple, kStapleCode, 8, 0x203},
      {1018, u"By the paper's feed", kStaple, kStapleCode, 9, 0x606},
      {1018, u"None", kStaple, kStapleCode, 0, 0},
      {1019, u"Left", kPunch, kPunchCode, 1, 0x303},
      {1019, u"Top", kPunch, kPunchCode, 2, 0x101},
      {1019, u"Right", kPunch, kPunchCode, 3, 0x404},
      {1019, u"Bottom", kPunch, kPunchCode, 4, 0x202},
      {1019, u"By the paper's feed", kPunch, kPunchCode, 5, 0x606},
      {1019, u"None", kPunch, kPunchCode, 0, 0},
  };
  // Read once before the loop, so a change made by an early case is still caught by the later ones
  // instead of becoming the new reference.
  const int64_t coverKind = Number(setting_id::kFaxCoverKind), oneJob = Number(setting_id::kFaxAsOneJob);
  for (const Case& c : cases) {
    // A staple position by the paper's feed opens the feed dialog.
    if (c.position == kStaple && c.value == 9)
      pk::ui::QueueDialogScript(kPaperFeedTemplate, [](HWND dialog) { pk::ui::ClickItem(dialog, 1092); });
    // Checked before the choice is made: the list must already be bound to the position setting,
    // or the selection would write somewhere else.
    EXPECT_EQ(CurrentSetting(page, 1, c.control), c.position) << c.control;
    ASSERT_TRUE(pk::ui::SelectText(GetDlgItem(page, c.control), c.choice)) << c.control;
    EXPECT_EQ(Number(c.position), c.value) << c.control;
    EXPECT_EQ(Number(c.code), c.codeValue) << c.control << " " << c.value;
    EXPECT_EQ(Text(page, c.control), c.choice);
    EXPECT_EQ(Number(setting_id::kFaxCoverKind), coverKind) << c.control << " " << c.value;
    EXPECT_EQ(Number(setting_id::kFaxAsOneJob), oneJob) << c.control << " " << c.value;
  }
  // The lists show the positions as they stand.
  SetNumber(kStaple, 2);
  SetNumber(kPunch, 4);
  Restart();
  // Written again after the restart, so the page opened next starts from 2 and 4. These are the
  // second staple position and the fourth punch position of the table above.
  SetNumber(kStaple, 2);
  SetNumber(kPunch, 4);
  page = OpenPage1();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, 1018), u"Top left");
  EXPECT_EQ(Text(page, 1019), u"Bottom");
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

// Follows a dialog's round trip: a page button opens it, the script acts inside it, and the page
// afterwards shows what OK (1092) wrote or what Cancel (1091) left. Buttons 1004 and 1006 lead to
// the same media dialog, so only the first takes a snapshot.
TEST_F(DocumentPage1Test, TheButtonsOpenTheirDialogsAndOkWritesBack) {
  HWND page = OpenPage1();
  ASSERT_NE(page, nullptr);
  struct Case {
    INT button;
    UINT templateId;
    const char* snapshot;
  };
  for (const Case& c : {Case{1004, kMediaTemplate, "media_dialog"}, Case{1006, kMediaTemplate, nullptr},
                        Case{1001, kPaperHandlingTemplate, "paper_handling_dialog"},
                        Case{1002, kPaperSizeTemplate, "paper_size_dialog"}}) {
    bool ran = false;
    // The script has to be queued before the click, because the click returns only after the modal
    // dialog has closed. For the same reason the script may capture these locals by reference.
    pk::ui::QueueDialogScript(c.templateId, [&](HWND dialog) {
      ran = true;
      if (c.snapshot) Snapshot(dialog, c.snapshot);
      pk::ui::ClickItem(dialog, 1092);
    });
    pk::ui::Click(GetDlgItem(page, c.button));
    EXPECT_TRUE(ran) << c.button;
  }
  // The mode entry button opens the mode entry dialog.
  bool modeOpened = false;
  pk::ui::QueueDialogScript(kModeTemplate, [&](HWND dialog) {
    modeOpened = true;
    Snapshot(dialog, "mode_entry_dialog");
    pk::ui::ClickItem(dialog, 1091);
  });
  pk::ui::Click(GetDlgItem(page, 1005));
  EXPECT_TRUE(modeOpened);
  // A change made in the media dialog reaches the page.
  pk::ui::QueueDialogScript(kMediaTemplate, [&](HWND dialog) {
    ASSERT_TRUE(pk::ui::SelectText(GetDlgItem(dialog, 1562), u"Thick paper"));
    pk::ui::ClickItem(dialog, 1092);
  });
  pk::ui::Click(GetDlgItem(page, 1004));
  // "Thick paper" is media value 3. Both the setting and the page's own text are checked, since OK
  // could store the value and still leave the page showing the old one.
  EXPECT_EQ(Number(setting_id::kPjlMediaType), 3);
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, 1017)), u"Thick paper");
  // Cancel keeps what the page had.
  pk::ui::QueueDialogScript(kMediaTemplate, [&](HWND dialog) {
    ASSERT_TRUE(pk::ui::SelectText(GetDlgItem(dialog, 1562), u"Tracing paper"));
    pk::ui::ClickItem(dialog, 1091);
  });
  pk::ui::Click(GetDlgItem(page, 1004));
  // Still 3 from the previous dialog: the selection of "Tracing paper" was real inside the dialog,
  // and Cancel must drop it.
  EXPECT_EQ(Number(setting_id::kPjlMediaType), 3);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

// Inserted sheets that the model forbids as they stand: the paper handling
// button warns and opens nothing.
ddd::ModelWriter ForbiddenInsertsWriter() {
  using ddd::Text;
  using ddd::Value;
  // Built from the bottom up, because each step needs the ids returned by the one before: the
  // constraint's id goes into the options and the feature, and the options' ids go into the
  // feature. The constraint joins inserted sheets switched on with portrait orientation and is
  // attached to the "On" option and not to "Off".
  ddd::ModelWriter w;
  w.modelName = "Forbidden inserts";
  const ddd::Condition inserts{0, 1, setting_id::kAddedSheets, Value::Flag(true)};
  const ddd::Condition portrait{0, 1, setting_id::kDmOrientation, Value::I16(1)};
  const uint16_t forbidden =
      w.AddConstraint(7, inserts, 7, Text::Plain("Inserted sheets"), {ddd::Chained{portrait, 3}}, {});
  const uint16_t portraitOption = w.AddOption(14, Text::Plain("Portrait"), 0, 0, Value::I16(1));
  const uint16_t landscapeOption = w.AddOption(14, Text::Plain("Landscape"), 0, 0, Value::I16(2));
  w.AddFeature(4, setting_id::kDmOrientation, Text::Plain("Orientation"), 1, 1, {portraitOption, landscapeOption});
  const uint16_t on = w.AddOption(14, Text::Plain("On"), 0, 0, Value::Flag(true), 0, {forbidden});
  const uint16_t off = w.AddOption(14, Text::Plain("Off"), 0, 0, Value::Flag(false));
  w.AddFeature(4, setting_id::kAddedSheets, Text::Plain("Inserted sheets"), 1, 1, {on, off}, 0, {forbidden});
  return w;
}

TEST_F(DocumentPage1Test, AForbiddenInsertedSheetsSettingKeepsThePaperHandlingDialogClosed) {
  UseModel(ForbiddenInsertsWriter());
  HWND page = OpenPage1();
  ASSERT_NE(page, nullptr);
  // This model offers no entry mode.
  EXPECT_FALSE(Shown(GetDlgItem(page, 1005)));
  // The recorded calls add up over time, so the test compares with the count before the click
  // instead of expecting exactly one call.
  const size_t before = seams::MessageBoxCalls().size();
  seams::QueueMessageBoxAnswer(IDOK);
  bool opened = false;
  // One script serves both clicks. The first click must leave it unused in the queue, and the
  // second, made after the inserted sheets are switched off, takes it.
  pk::ui::QueueDialogScript(kPaperHandlingTemplate, [&](HWND dialog) {
    opened = true;
    pk::ui::ClickItem(dialog, 1091);
  });
  // No setting is written before this click, so the warning rests on the values the model itself
  // starts with.
  pk::ui::Click(GetDlgItem(page, 1001));
  EXPECT_FALSE(opened);
  const auto calls = seams::MessageBoxCalls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_NE(calls.back().text.find(u"cannot change because of"), std::u16string::npos);
  // Off, the dialog opens.
  SetNumber(setting_id::kAddedSheets, 0);
  Notify(page, PSN_SETACTIVE);
  pk::ui::Click(GetDlgItem(page, 1001));
  EXPECT_TRUE(opened);
}

// Covers both directions of the unit switch and then a dialog that starts in inches. Radio 1757
// stands for unit 0, millimetres, and 1758 for unit 1, inches; the unit words 1208 and 1209 and
// the range labels 1207 and 1210 have to change with them.
TEST_F(DocumentPage1Test, PaperSizeRangesAndUnitsFollowTheUnitRadios) {
  HWND dialog = OpenDialog(kPaperSizePageId);
  ASSERT_NE(dialog, nullptr);
  // Millimetres: the choice list's bounds shown as the box converts them.
  EXPECT_EQ(Text(dialog, 1207), u"(1 to 50 mm)");
  EXPECT_EQ(Text(dialog, 1210), u"(0 to 50 mm)");
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(dialog, 1757)), BST_CHECKED);
  for (int id : {1208, 1209}) EXPECT_EQ(Text(dialog, id), u"mm");
  // No page notification follows the click: the sheet's unit, the words and the ranges must be
  // current as soon as it returns.
  pk::ui::Click(GetDlgItem(dialog, 1758));
  EXPECT_EQ(sheet_->state->unit, 1);
  for (int id : {1208, 1209}) EXPECT_EQ(Text(dialog, id), Resource(461)) << id;
  // Inches: the list minimum of 1 mm in hundredths of an inch up to 0.19.
  EXPECT_EQ(Text(dialog, 1207), u"(0.04 to 0.19 in)");
  EXPECT_EQ(Text(dialog, 1210), u"(0.00 to 0.19 in)");
  // Going back has to give the same "1 to 50" as at the start, so the bounds must not be derived
  // from the rounded inch figures shown in between.
  pk::ui::Click(GetDlgItem(dialog, 1757));
  EXPECT_EQ(sheet_->state->unit, 0);
  for (int id : {1208, 1209}) EXPECT_EQ(Text(dialog, id), Resource(460)) << id;
  EXPECT_EQ(Text(dialog, 1207), u"(1 to 50 mm)");

  // Opened in inches, the inch radio and words are there from the start.
  Restart();
  // Written after Restart and before the dialog opens, so the dialog takes the unit from the
  // setting and not from a click on a radio.
  SetNumber(setting_id::kSheetUnit, 1);
  dialog = OpenDialog(kPaperSizePageId);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(dialog, 1758)), BST_CHECKED);
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(dialog, 1757)), BST_UNCHECKED);
  for (int id : {1208, 1209}) EXPECT_EQ(Text(dialog, id), u"in");
  EXPECT_EQ(Text(dialog, 1207), u"(0.04 to 0.19 in)");
}

// The three option controls need bits 0x20 and 0x40 together, so 0x60 shows them while either bit
// alone does not. Hiding the windows is not enough: settings 342 and 343 must also report the
// hidden status, which other code can ask for without looking at the dialog.
TEST_F(DocumentPage1Test, FeedOptionsNeedBothOptionBitsAndCountAsHiddenWithoutThem) {
  struct Case {
    DWORD options;
    bool shown;
  };
  for (const Case& c : {Case{0x60, true}, Case{0x20, false}, Case{0x40, false}, Case{0, false}}) {
    Restart();
    Sheet()->state->modelOptions = c.options;
    HWND dialog = OpenDialog(kPaperFeedPageId);
    ASSERT_NE(dialog, nullptr);
    for (int id : {1532, 1521, 1531}) EXPECT_EQ(Shown(GetDlgItem(dialog, id)), c.shown) << c.options << id;
    for (WORD id : {setting_id::kPassedOn342, setting_id::kPassedOn343}) {
      if (c.shown) EXPECT_NE(GetConstraintStatus(sheet_, id), kConflictStatusHidden) << c.options << " " << id;
      else EXPECT_EQ(GetConstraintStatus(sheet_, id), kConflictStatusHidden) << c.options << " " << id;
    }
    // Not one of the optional controls: it stays visible in the four cases, so hiding must not
    // spread to the rest of the dialog.
    EXPECT_TRUE(Shown(GetDlgItem(dialog, 1520)));
  }
}

TEST_F(DocumentPage1Test, TheFeedHintFollowsPaperOrientationAndFeedDirection) {
  // The choice of string alone.
  struct Case {
    int16_t paper, orientation;
    uint32_t feed;
    DWORD options;
    INT id;
  };
  // Option bit 0x20 swaps 442 for 749 and 443 for 750. A paper that has hints but meets neither
  // pairing gets 441, as A4 portrait with feed 1 does. kNoControl comes back for a paper without
  // hints (1 or 11), and for an orientation or feed value of 3.
  for (const Case& c : {Case{9, 1, 2, 0x20, 749}, Case{9, 1, 2, 0, 442}, Case{8, 2, 1, 0, 443},
                        Case{8, 2, 1, 0x20, 750}, Case{9, 1, 1, 0, 441}, Case{13, 2, 2, 0, 441},
                        Case{12, 2, 1, 0x20, 750}, Case{12, 1, 2, 0, 441}, Case{1, 1, 2, 0x20, kNoControl},
                        Case{11, 2, 1, 0, kNoControl}, Case{9, 3, 1, 0, kNoControl}, Case{9, 1, 3, 0, kNoControl}})
    EXPECT_EQ(FeedHintString(c.paper, c.orientation, c.feed, c.options), c.id)
        << c.paper << " " << c.orientation << " " << c.feed << " " << c.options;

  // On the dialog: A4 portrait fed side first, then A3 landscape top first,
  // then a paper without a hint, with and without option bit 32.
  struct Shown {
    uint32_t paper, orientation, feed;
    DWORD options;
    UINT id;  // 0: no hint
  };
  // Bit 0x40 is set in every case here, so 0x60 and 0x40 differ just in bit 0x20, which picks the
  // string. An id of 0 stands for an empty hint text.
  for (const Shown& s : {Shown{9, 1, 2, 0x60, 749}, Shown{9, 1, 2, 0x40, 442}, Shown{8, 2, 1, 0x40, 443},
                         Shown{8, 2, 1, 0x60, 750}, Shown{1, 1, 2, 0x60, 0}}) {
    Restart();
    SetNumber(setting_id::kDmPaperSize, s.paper);
    SetNumber(setting_id::kDmOrientation, s.orientation);
    SetNumber(setting_id::kFeedHintMode, s.feed);
    Sheet()->state->modelOptions = s.options;
    HWND dialog = OpenDialog(kPaperFeedPageId);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Text(dialog, 1524), s.id ? Resource(s.id) : u"") << s.paper << " " << s.options;
  }
  // A hint goes away when the paper changes to one without.
  HWND dialog = pages_.back();
  // The dialog is the one from the last case, with portrait, feed 2 and options 0x60 still in
  // force. Changing the paper from 1 to 9 therefore gives exactly the first case again, string
  // 749.
  SetNumber(setting_id::kDmPaperSize, 9);
  Notify(dialog, PSN_SETACTIVE);
  EXPECT_EQ(Text(dialog, 1524), Resource(749));
  SetNumber(setting_id::kDmPaperSize, 1);
  HandlerContext context = ContextOf(dialog, kPaperFeedPageId);
  WORD changed[] = {setting_id::kDmPaperSize, 0};
  // The hint was set through PSN_SETACTIVE and is now cleared through a list that names only the
  // paper size, so both update paths have to reach it.
  ReevaluatePage(&context, changed);
  EXPECT_EQ(Text(dialog, 1524), u"");
}

// Three papers: A4 free, A3 refused with a warning and A5 hidden while
// portrait.
ddd::ModelWriter RestrictedPapersWriter() {
  using ddd::Text;
  using ddd::Value;
  ddd::ModelWriter w;
  w.modelName = "Restricted papers";
  // Shared by both constraints, so changing the orientation alone releases A3 and A5 together.
  const ddd::Condition portrait{0, 1, setting_id::kDmOrientation, Value::I16(1)};
  const uint16_t refused = w.AddConstraint(7, ddd::Condition{0, 1, setting_id::kDmPaperSize, Value::I16(8)},
                                           kConflictStatusRefuse, Text::Plain("A3"), {ddd::Chained{portrait, 3}}, {});
  const uint16_t hidden = w.AddConstraint(7, ddd::Condition{0, 1, setting_id::kDmPaperSize, Value::I16(11)},
                                          kConflictStatusHidden, Text::Plain("A5"), {ddd::Chained{portrait, 3}}, {});
  const uint16_t portraitOption = w.AddOption(14, Text::Plain("Portrait"), 0, 0, Value::I16(1));
  const uint16_t landscapeOption = w.AddOption(14, Text::Plain("Landscape"), 0, 0, Value::I16(2));
  w.AddFeature(4, setting_id::kDmOrientation, Text::Plain("Orientation"), 1, 1, {portraitOption, landscapeOption});
  const uint16_t a4 = w.AddOption(14, Text::Plain("A4"), 0, 0, Value::I16(9));
  const uint16_t a3 = w.AddOption(14, Text::Plain("A3"), 0, 0, Value::I16(8), 0, {refused});
  const uint16_t a5 = w.AddOption(14, Text::Plain("A5"), 0, 0, Value::I16(11), 0, {hidden});
  // The order of the options fixes the choice indexes used by the test: 0 is A4, 1 is A3 and 2 is
  // A5.
  w.AddFeature(4, setting_id::kDmPaperSize, Text::Plain("Paper size"), 1, 1, {a4, a3, a5}, 0, {refused, hidden});
  return w;
}

// The ink of one line of an owner-drawn combo as its dialog draws it.
struct LineInk {
  int grey = 0, dark = 0;
};
// Draws one line without a visible window: it sends the dialog the WM_DRAWITEM message that the
// combo would cause, aimed at a bitmap in memory, and counts the colours left there.
LineInk DrawnLine(HWND dialog, int controlId, int line) {
  HWND combo = GetDlgItem(dialog, controlId);
  HDC screen = GetDC(combo);
  HDC memory = CreateCompatibleDC(screen);
  // Made from the window's device context and not from the memory one, which starts with a
  // monochrome bitmap and would give another monochrome one, losing the difference between grey
  // and dark text.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 16);
  HGDIOBJ old = SelectObject(memory, bitmap);
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(line), 0);
  // The item state is 0, so no disabled flag is passed along. Grey ink can therefore come only
  // from the dialog's own knowledge of the paper's status.
  DRAWITEMSTRUCT item{ODT_COMBOBOX, static_cast<UINT>(controlId), static_cast<UINT>(line),     ODA_DRAWENTIRE, 0, combo,
                      memory,       RECT{0, 0, 120, 16},          static_cast<ULONG_PTR>(data)};
  SendMessageW(dialog, WM_DRAWITEM, static_cast<WPARAM>(controlId), reinterpret_cast<LPARAM>(&item));
  // The bitmap must leave the device context before its pixels are read and before it is deleted;
  // GDI does not support either on a selected bitmap.
  SelectObject(memory, old);
  pk::gdi::Pixels pixels;
  EXPECT_TRUE(pk::gdi::ReadBitmapPixels(bitmap, &pixels));
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(combo, screen);
  LineInk ink;
  for (COLORREF c : pixels.colour) {
    ink.grey += c == GetSysColor(COLOR_GRAYTEXT);
    ink.dark += c == GetSysColor(COLOR_WINDOWTEXT);
  }
  return ink;
}

std::vector<std::u16string> LineTexts(HWND combo) {
  std::vector<std::u16string> texts;
  for (const pk::ui::Line& line : pk::ui::Lines(combo)) texts.push_back(line.text);
  return texts;
}

// Follows one list through three situations: a free paper current, a forbidden paper current, and
// a change of orientation that frees them all. In each, the status, the drawing and the effect of
// a selection have to agree.
TEST_F(DocumentPage1Test, ThePaperListOfTheFeedDialogShowsEveryPaperWithTheNotAllowedOnesDisabled) {
  UseModel(RestrictedPapersWriter());
  HWND dialog = OpenDialog(kPaperFeedPageId);
  ASSERT_NE(dialog, nullptr);
  HWND combo = GetDlgItem(dialog, 1529);
  const SettingChoiceList* papers = FindPageChoiceList(sheet_, setting_id::kDmPaperSize);
  ASSERT_NE(papers, nullptr);
  ASSERT_EQ(papers->count, 3);
  // Refused and hidden alike become disabled; the free paper stays free.
  EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmPaperSize, 0), kConflictStatusFree);
  EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmPaperSize, 1), kConflictStatusDisabled);
  EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmPaperSize, 2), kConflictStatusDisabled);
  // Every paper is listed in choice order, the disabled ones drawn grey.
  const std::vector<std::u16string> all{u"A4", u"A3", u"A5"};
  EXPECT_EQ(LineTexts(combo), all);
  EXPECT_EQ(pk::ui::Selection(combo), 0);
  for (int line = 0; line < 3; ++line) {
    const LineInk ink = DrawnLine(dialog, 1529, line);
    EXPECT_EQ(ink.grey > 0, line != 0) << line;
    EXPECT_EQ(ink.dark > 0, line == 0) << line;
  }
  // A disabled paper cannot be chosen: the setting and the selection stay,
  // and the list keeps every paper after opening and closing.
  for (int line : {1, 2}) {
    EXPECT_TRUE(pk::ui::Select(combo, line));
    EXPECT_EQ(Number(setting_id::kDmPaperSize), 9) << line;
    EXPECT_EQ(pk::ui::Selection(combo), 0) << line;
    EXPECT_EQ(LineTexts(combo), all) << line;
  }
  // A current paper that is not allowed stays selected (and grey); an
  // allowed one is still chosen.
  SetNumber(setting_id::kDmPaperSize, 8);
  Notify(dialog, PSN_SETACTIVE);
  EXPECT_EQ(pk::ui::Selection(combo), 1);
  EXPECT_GT(DrawnLine(dialog, 1529, 1).grey, 0);
  EXPECT_TRUE(pk::ui::SelectText(combo, u"A5"));
  EXPECT_EQ(Number(setting_id::kDmPaperSize), 8);
  EXPECT_EQ(pk::ui::Selection(combo), 1);
  EXPECT_TRUE(pk::ui::SelectText(combo, u"A4"));
  EXPECT_EQ(Number(setting_id::kDmPaperSize), 9);
  EXPECT_EQ(pk::ui::Selection(combo), 0);
  EXPECT_EQ(LineTexts(combo), all);
  // Landscape lifts both rules: every paper is free and drawn in plain ink.
  SetNumber(setting_id::kDmOrientation, 2);
  Notify(dialog, PSN_SETACTIVE);
  for (INT i = 0; i < 3; ++i) EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmPaperSize, i), kConflictStatusFree) << i;
  EXPECT_EQ(DrawnLine(dialog, 1529, 1).grey, 0);
  EXPECT_TRUE(pk::ui::SelectText(combo, u"A3"));
  EXPECT_EQ(Number(setting_id::kDmPaperSize), 8);
  EXPECT_EQ(pk::ui::Selection(combo), 1);
}

// The first case shows the hint, and the next four each change one value of it to make the hint go
// away: duplex 1, weight 0, density 3 or media 4. The last case shows that duplex 3 and media 12
// also qualify.
TEST_F(DocumentPage1Test, TheMediaHintShowsForHeavyDenseMediaPrintedOneSided) {
  struct Case {
    uint32_t weight, density;
    int16_t duplex;
    uint32_t media;
    bool shown;
  };
  for (const Case& c : {Case{1, 4, 2, 3, true}, Case{1, 4, 1, 3, false}, Case{0, 4, 2, 3, false},
                        Case{1, 3, 2, 3, false}, Case{1, 4, 2, 4, false}, Case{1, 4, 3, 12, true}}) {
    Restart();
    SetNumber(setting_id::kPjlPaperSizeMode, c.weight);
    SetNumber(setting_id::kPassedOn333, c.density);
    SetNumber(setting_id::kDmDuplex, static_cast<uint16_t>(c.duplex));
    SetNumber(setting_id::kPjlMediaType, c.media);
    HWND dialog = OpenDialog(kMediaPageId);
    ASSERT_NE(dialog, nullptr);
    // The two controls form one hint and must appear and disappear together.
    for (int id : {1572, 1573})
      EXPECT_EQ(Shown(GetDlgItem(dialog, id)), c.shown)
          << id << " " << c.weight << " " << c.density << " " << c.duplex << " " << c.media;
  }
}

}  // namespace
}  // namespace pk::test
