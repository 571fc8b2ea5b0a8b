// The mode entry dialog on the default printer and on writer-made models: its
// template, the fields and caption of each mode, the title by the model's
// options, the document name's rules, and the checks of the copies and the
// code with their warnings.
#include <gtest/gtest.h>

#include "mode_entry_fixture.h"

namespace pk::test {
namespace {

// Drives the mode entry dialog through real windows and compares what its controls show, what the
// settings hold and which message boxes came up. Most tests first write the sheet's working
// settings, because the dialog takes its start state from them as it opens, then act on a control
// by typing, focus or a notification and read back through Stored and Text. The sheet outlives a
// destroyed dialog, so a setting written for one case stays until another case overwrites it.
// Recorded message boxes add up during a test, which is why a count is taken just before an action
// and NewCalls drops the older ones.
bool Suits(HWND control, UINT kind) {
  const std::u16string cls = pk::ui::ClassName(control);
  switch (kind) {
    case kKindComboBox: return cls == u"ComboBox";
    case kKindEdit: return cls == u"Edit";
    case kKindStateFollower:
    case kKindChoiceText: return cls == u"Static";
    // A kind the switch does not name fails its row, so a new kind in the dialog's table needs its
    // window class here.
    default: return false;
  }
}

TEST_F(ModeEntryTest, EveryRowFindsASuitableControlAndEveryBoundSettingHasChoices) {
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  UINT count = 0;
  const ControlRow* rows = ModeDialogRows(&count);
  EXPECT_EQ(count, 11u);
  // The same rows are reached twice, straight from the dialog's table and through the sheet by
  // page id, and both ways must give the same count.
  EXPECT_EQ(static_cast<INT>(count), GetPageRowCount(sheet_->state, kModePageId));
  EXPECT_EQ(GetPageControlSet(sheet_->state, kModePageId)->helpContext, 9999u);
  for (UINT i = 0; i < count; ++i) {
    const ControlRow& row = rows[i];
    HWND control = GetDlgItem(dialog, row.controlId);
    // Stops the test at a missing control, since Suits would otherwise ask a null window for its
    // class.
    ASSERT_NE(control, nullptr) << row.controlId;
    EXPECT_TRUE(Suits(control, row.kind)) << row.controlId << " kind " << row.kind;
    // kNoControl marks a row without a label, for which a lookup would find nothing and fail.
    if (row.labelId != kNoControl) {
      EXPECT_NE(GetDlgItem(dialog, row.labelId), nullptr) << row.labelId;
    }
    for (INT k = 0; k < row.itemCount; ++k) {
      // Items with ids from kFirstUiId up are not looked up; those below it must have a choice
      // list in the sheet.
      if (row.items[k].id >= kFirstUiId) continue;
      EXPECT_NE(FindPageChoiceList(sheet_, row.items[k].id), nullptr)
          << "control " << row.controlId << " setting " << row.items[k].id;
    }
  }
  // The labels the mode shows and hides with the user code and password.
  for (INT id : {kModeUserCodeLabel, kModePasswordLabel, 1092, 1091}) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
  // Labels of the rows: the feature's name, the access key, the separator.
  EXPECT_EQ(Text(dialog, kModeComboLabel), u"Print mode(&R):");
  EXPECT_EQ(Text(dialog, kModeCountLabel), u"Copies(&C):");
  EXPECT_EQ(Text(dialog, kModeCodeLabel), u"Code(&O):");
  EXPECT_EQ(Text(dialog, kModeNameLabel), u"Document name(&H):");
  // The combo lists the modes by name; the description shows the current one's.
  EXPECT_EQ(pk::ui::Lines(GetDlgItem(dialog, kModeCombo)).size(), 4u);
  // No mode was written before opening, so this is the description of the mode in the default
  // settings.
  EXPECT_EQ(Text(dialog, kModeDescription), u"The document prints at once.");
}

TEST_F(ModeEntryTest, EachModeShowsItsEntryFields) {
  struct Case {
    uint32_t mode;
    bool user, password;
  };
  // Mode 1 asks for user code and password, mode 2 for the user code alone, modes 0 and 3 for
  // neither.
  for (const Case& c : {Case{0, false, false}, Case{1, true, true}, Case{2, true, false}, Case{3, false, false}}) {
    SCOPED_TRACE(c.mode);
    Sheet(0);
    // Sheet has to come first: SetNumber writes to the sheet's working settings when there is a
    // sheet and to the fixture's buffers otherwise.
    SetNumber(setting_id::kPrintMode, c.mode);
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    for (INT id : {kModeUserCodeBox, kModeUserCodeLabel}) {
      // Gone is not the opposite of Shown. A control that is visible but disabled fails both, so
      // asking both catches a dialog that changes just one of the two states.
      EXPECT_EQ(Shown(dialog, id), c.user) << id;
      EXPECT_EQ(Gone(dialog, id), !c.user) << id;
    }
    for (INT id : {kModePasswordBox, kModePasswordLabel}) {
      EXPECT_EQ(Shown(dialog, id), c.password) << id;
      EXPECT_EQ(Gone(dialog, id), !c.password) << id;
    }
    DestroyWindow(dialog);
  }
}

// The sheet frame's procedure: counts PSM_CHANGED from the dialog.
int gFrameChanged = 0;
// A plain function, because the window keeps a bare procedure pointer, so the count has to live
// outside it. Returning FALSE leaves the messages to the default handling.
INT_PTR CountingFrameProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == PSM_CHANGED) ++gFrameChanged;
  return FALSE;
}

TEST_F(ModeEntryTest, AModeChosenInTheComboBringsEverythingThatFollowsItAtOnce) {
  // With all three bits set, modes 1 to 3 have a caption of their own, so a caption that did not
  // follow the choice would show.
  const DWORD options = kModeOptionFirst | kModeOptionSecond | kModeOptionThird;
  Sheet(options);
  SetNumber(setting_id::kPrintMode, 1);
  HWND dialog = Open(options);
  ASSERT_NE(dialog, nullptr);
  HWND combo = GetDlgItem(dialog, kModeCombo);
  HWND name = GetDlgItem(dialog, kModeNameBox);
  // Starts with the password box on view, so that finding it gone after the choice proves a
  // change.
  ASSERT_TRUE(Shown(dialog, kModePasswordBox));
  // Installed after Open and with the count set to zero, so messages sent while the dialog was
  // opening do not count.
  SetWindowLongPtrW(frame_, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&CountingFrameProc));
  gFrameChanged = 0;
  // No activation in between: the choice alone brings the rest of the dialog.
  struct Case {
    int mode;
    bool user, password;
    UINT caption;
    std::u16string description;
    LRESULT limit;
  };
  for (const Case& c :
       {Case{2, true, false, kModeCaptionSecond, u"The document prints once your job code is entered at the printer.",
             12},
        Case{3, false, false, kModeCaptionThird, u"The document is kept in the printer's document box.", 24}}) {
    SCOPED_TRACE(c.mode);
    // Taken anew for each choice: fields, caption, description and limit all change, yet the sheet
    // may hear of it exactly once.
    const int before = gFrameChanged;
    // The list position chosen is also the mode's value, as the read below confirms.
    ASSERT_TRUE(pk::ui::Select(combo, c.mode));
    uint64_t mode = 0;
    // Reads the setting through the page's handler context, so the check covers the stored mode
    // and not just the combo's selection.
    HandlerContext context = ContextOf(dialog, kModePageId);
    ASSERT_TRUE(ReadPageSetting(&context, setting_id::kPrintMode, &mode));
    EXPECT_EQ(mode, static_cast<uint64_t>(c.mode));
    for (INT id : {kModeUserCodeBox, kModeUserCodeLabel}) {
      EXPECT_EQ(Shown(dialog, id), c.user) << id;
      EXPECT_EQ(Gone(dialog, id), !c.user) << id;
    }
    for (INT id : {kModePasswordBox, kModePasswordLabel}) EXPECT_TRUE(Gone(dialog, id)) << id;
    EXPECT_EQ(Text(dialog, kModeCaption), Resource(c.caption));
    EXPECT_EQ(Text(dialog, kModeDescription), c.description);
    // Both choices use the same option word, so the limit comes from the mode: 12 for mode 2, 24
    // for mode 3.
    EXPECT_EQ(SendMessageW(name, EM_GETLIMITTEXT, 0, 0), c.limit);
    // The sheet hears of the change.
    EXPECT_EQ(gFrameChanged, before + 1);
  }
  // The mode chosen again changes nothing, and the sheet hears nothing.
  const int before = gFrameChanged;
  ASSERT_TRUE(pk::ui::Select(combo, 3));
  EXPECT_EQ(gFrameChanged, before);
  EXPECT_EQ(Text(dialog, kModeCaption), Resource(kModeCaptionThird));
  SetWindowLongPtrW(frame_, DWLP_DLGPROC, 0);
}

TEST_F(ModeEntryTest, TheCaptionFollowsTheModeWhenTheModelOffersIt) {
  struct Case {
    uint32_t mode;
    DWORD options;
    UINT caption;  // 0: the template's text stays
  };
  const DWORD all = kModeOptionFirst | kModeOptionSecond | kModeOptionThird;
  // A mode has a caption only with its own option bit: mode 1 with the first bit gives string 479,
  // but with the second bit alone it keeps the template's text. Mode 0 has none even with all bits
  // set.
  for (const Case& c :
       {Case{1, all, 479}, Case{2, all, 480}, Case{3, all, 4724}, Case{0, all, 0}, Case{1, kModeOptionSecond, 0},
        Case{2, kModeOptionFirst, 0}, Case{3, kModeOptionFirst, 0}, Case{1, kModeOptionFirst, 479}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.options);
    Sheet(c.options);
    SetNumber(setting_id::kPrintMode, c.mode);
    HWND dialog = Open(c.options);
    ASSERT_NE(dialog, nullptr);
    // The caption control is empty in the template, so a case with 0 expects an empty text.
    EXPECT_EQ(Text(dialog, kModeCaption), c.caption ? Resource(c.caption) : u"");
    DestroyWindow(dialog);
  }
}

TEST_F(ModeEntryTest, TheTitleFollowsTheModelOptions) {
  const DWORD a = kModeOptionFirst, b = kModeOptionSecond, c = kModeOptionThird;
  struct Case {
    DWORD options;
    UINT title;
  };
  // The title goes by the exact combination of the three bits, not by the first one found: the
  // first alone gives 475 and the first two 474, but the first and third together give 0. More
  // bits beside the full set, as in the last case, change nothing.
  for (const Case& t : {Case{a | b | c, 4725}, Case{a | b, 474}, Case{a, 475}, Case{b, 476}, Case{0, 0}, Case{c, 0},
                        Case{a | c, 0}, Case{b | c, 0}, Case{a | b | c | 0x7F, 4725}}) {
    EXPECT_EQ(ModeDialogTitleId(t.options), t.title) << t.options;
  }
  // On models that carry the option word.
  struct Model {
    DWORD options;
    std::u16string title;
  };
  // Where ModeDialogTitleId gives 0, as for the first and third bits, the dialog keeps the title
  // of its template.
  const std::u16string templateTitle = u"Mode Entry";
  for (const Model& m : {Model{a | b | c, Resource(4725)}, Model{a, Resource(475)}, Model{b, Resource(476)},
                         Model{a | c, templateTitle}}) {
    ddd::ModelWriter w = SmallWriter();
    w.SetField(26, {m.options});
    UseModel(w);
    // kModelWord keeps Sheet from writing an option word of its own, so the value checked next can
    // only be the one the model carries in field 26.
    HWND dialog = Open(kModelWord);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(sheet_->state->modelOptions, m.options);
    EXPECT_EQ(pk::ui::Text(dialog), m.title) << m.options;
    DestroyWindow(dialog);
    // The dialog works on this context, so it is destroyed first. Sheet makes a new one only while
    // sheet_ is null; without the reset the next case would still see the word of the model before
    // it.
    FreeSheetContext(sheet_);
    sheet_ = nullptr;
  }
  // Resource gives an empty text for a missing string, which an empty title would match, so at
  // least one of the titles is shown to have text.
  EXPECT_FALSE(Resource(475).empty());
  EXPECT_NE(Resource(4725), Resource(474));
}

TEST_F(ModeEntryTest, TheDocumentNameTakesTwelveSingleByteCharactersWithoutTheWideOption) {
  pk::seams::SetCodePages(932, 932);
  struct Case {
    uint32_t mode;
    DWORD options;
    LRESULT limit;
    bool doubleBytes;
  };
  // The longer limit comes with double-byte characters, either by the wide name option or by mode
  // 3, which needs no option. Mode 2 with the first option stays at 12.
  for (const Case& c : {Case{0, 0, 12, false}, Case{1, 0, 12, false}, Case{2, kModeOptionFirst, 12, false},
                        Case{0, kModeOptionWideName, 24, true}, Case{3, 0, 24, true}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.options);
    Sheet(c.options);
    SetNumber(setting_id::kPrintMode, c.mode);
    SetText(setting_id::kModeText, u"Name");
    HWND dialog = Open(c.options);
    ASSERT_NE(dialog, nullptr);
    HWND box = GetDlgItem(dialog, kModeNameBox);
    EXPECT_EQ(SendMessageW(box, EM_GETLIMITTEXT, 0, 0), c.limit);
    // Typing stops at the limit.
    pk::ui::Replace(box, u"");
    pk::ui::Type(box, u"abcdefghijklmnopqrstuvwxyz0123");
    // Of the 30 characters typed, a limit of 12 keeps the letters up to l and one of 24 those up
    // to x. The focus has not moved, so the setting follows the typing.
    EXPECT_EQ(Stored(setting_id::kModeText), std::u16string(u"abcdefghijklmnopqrstuvwxyz0123").substr(0, c.limit));
    // A double-byte character is refused where the name takes none: the
    // warning, and the user stays in the box.
    pk::ui::Replace(box, u"Memo\u3042");
    const size_t before = pk::seams::MessageBoxCalls().size();
    // A nonzero answer to PSN_KILLACTIVE keeps the page active, which is expected just where
    // double-byte characters are not taken.
    EXPECT_EQ(Notify(dialog, PSN_KILLACTIVE) != 0, !c.doubleBytes);
    const auto calls = NewCalls(before);
    if (!c.doubleBytes) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].text, Formatted(445, 0, 24));
      EXPECT_EQ(GetFocus(), box);
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(Stored(setting_id::kModeText), u"Memo\u3042");
    }
    DestroyWindow(dialog);
  }
  // The stored mode takes no empty name and says so with its own message
  // when the dialog is confirmed.
  Sheet(0);
  SetNumber(setting_id::kPrintMode, 3);
  HWND dialog = Open(0);
  ASSERT_NE(dialog, nullptr);
  pk::ui::Replace(GetDlgItem(dialog, kModeNameBox), u"");
  const size_t before = pk::seams::MessageBoxCalls().size();
  HandlerContext context = ContextOf(dialog, kModePageId);
  // Calls the validation directly instead of clicking OK, so its nonzero refusal can be read while
  // the dialog stays open.
  EXPECT_NE(CallRowHandlers(&context, kMsgValidate, 0, 0, 0), 0);
  const auto calls = NewCalls(before);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, Resource(4723));
  // The edit parameters of each case.
  EXPECT_EQ(ModeTextParams(0, FALSE, 0)->maxLength, 24u);
  EXPECT_EQ(ModeTextParams(3, TRUE, kModeOptionWideName)->flags, 0x102);
  EXPECT_EQ(ModeTextParams(1, TRUE, 0)->flags, 0x202);
}

TEST_F(ModeEntryTest, CopiesOutsideOneToFiveHundredAreRefusedWithTheirRange) {
  Sheet(0);
  // A value in range that differs from every refused entry, so it is easy to recognise when it
  // comes back into the box.
  SetText(setting_id::kModeNumberText, u"7");
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  HWND box = GetDlgItem(dialog, kModeCountBox), other = GetDlgItem(dialog, kModeCodeBox);
  const std::u16string warning = Formatted(kModeCountRangeString, u"Copies", 1, 500);
  for (const char16_t* refused : {u"0", u"501", u"-5"}) {
    // The trace shows the length of the entry, 1, 3 or 2, which is enough to tell the three apart.
    SCOPED_TRACE(std::u16string(refused).size());
    // The box must have the focus before its text changes, because it is the move to the other box
    // that runs the check.
    pk::ui::Focus(box);
    pk::ui::Replace(box, refused);
    const size_t before = pk::seams::MessageBoxCalls().size();
    pk::ui::Focus(other);
    const auto calls = NewCalls(before);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, warning);
    EXPECT_EQ(calls[0].caption, u"Printer Settings");
    // The mask keeps the icon bits of the message box style and drops the button bits.
    EXPECT_EQ(calls[0].style & 0xF0, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(Stored(setting_id::kModeNumberText), u"7");
    // After a refusal the stored value goes back into the box, so the user returns to 7 and not to
    // the refused text.
    EXPECT_EQ(pk::ui::Text(box), u"7");
    EXPECT_EQ(GetFocus(), box);
  }
  // 500 and 1 pass the check.
  for (const char16_t* passed : {u"500", u"1"}) {
    pk::ui::Focus(box);
    pk::ui::Replace(box, passed);
    const size_t before = pk::seams::MessageBoxCalls().size();
    pk::ui::Focus(other);
    EXPECT_TRUE(NewCalls(before).empty());
    EXPECT_EQ(Stored(setting_id::kModeNumberText), passed);
  }
  // An empty box passes this check; the box's own rules refuse it on OK.
  HandlerContext context = ContextOf(dialog, kModePageId);
  // The check is called directly from here on, since a focus loss would show its message and the
  // stored value but not its return value.
  const ControlRow* row = FindRowByControlId(context.rows, context.rowCount, kModeCountBox);
  pk::ui::Replace(box, u"");
  EXPECT_EQ(CheckNumberEntry(&context, row, box), 1);
  const size_t beforeEmpty = pk::seams::MessageBoxCalls().size();
  EXPECT_NE(CallRowHandlers(&context, kMsgValidate, 0, 0, 0), 0);
  const auto empty = NewCalls(beforeEmpty);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].text, Resource(4726));
  // Text that is no number fails without a message.
  const size_t before = pk::seams::MessageBoxCalls().size();
  SetWindowTextW(box, u"1x");
  EXPECT_EQ(CheckNumberEntry(&context, row, box), 0);
  // A disabled box applies the same test and shows nothing.
  SetWindowTextW(box, u"600");
  EnableWindow(box, FALSE);
  EXPECT_EQ(CheckNumberEntry(&context, row, box), 0);
  // The count was taken before both entries, so this covers the text that is no number as well as
  // the disabled box.
  EXPECT_TRUE(NewCalls(before).empty());
}

TEST_F(ModeEntryTest, OkIsRefusedWhileTheCopiesAreOutOfRange) {
  // Comes before RunModal, whose Sheet call makes the sheet if there is none; until then SetText
  // writes to the fixture's buffers.
  SetText(setting_id::kModeNumberText, u"2");
  // Set by the script. If the script never ran, its checks would be skipped without a failure, so
  // the flag is tested afterwards.
  bool ran = false;
  const INT_PTR answer = RunModal(0, [&](HWND dialog) {
    ran = true;
    HWND box = GetDlgItem(dialog, kModeCountBox);
    // Changes the text without a focus loss, and the click below is sent as a bare command, so the
    // validation of OK is the first to see 501.
    SetWindowTextW(box, u"501");
    // Validation refuses it: the dialog stays, the stored value comes back.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1092, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 1092)));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(pk::ui::Text(box), u"2");
    pk::ui::Replace(box, u"500");
    // The refusal must leave the dialog usable: with 500 in the box the same button now closes it,
    // and RunModal returns.
    pk::ui::ClickItem(dialog, 1092);
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(answer, 1);
  const auto calls = pk::seams::MessageBoxCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].text, Formatted(kModeCountRangeString, u"Copies", 1, 500));
  // The dialog ran on the sheet from CopyFor, while Stored reads sheet_, so the accepted 500 has
  // reached the page's own sheet.
  EXPECT_EQ(Stored(setting_id::kModeNumberText), u"500");
}

TEST_F(ModeEntryTest, TheCodeTakesAllFourDigitsOrNone) {
  Sheet(0);
  SetText(setting_id::kModeDigitsText, u"4321");
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  HWND box = GetDlgItem(dialog, kModeCodeBox), other = GetDlgItem(dialog, kModeCountBox);
  const std::u16string warning = Formatted(735, u"Code", 4);
  // Three digits: refused at focus loss, not taken, the focus comes back.
  pk::ui::Focus(box);
  pk::ui::Replace(box, u"123");
  pk::ui::Focus(other);
  // No count is taken first: nothing up to here may show a message, so the whole list must be this
  // one warning.
  auto calls = pk::seams::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, warning);
  EXPECT_EQ(calls[0].style & 0xF0, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(Stored(setting_id::kModeDigitsText), u"4321");
  EXPECT_EQ(GetFocus(), box);
  // Empty and four digits are taken.
  for (const char16_t* taken : {u"", u"0042"}) {
    pk::ui::Focus(box);
    pk::ui::Replace(box, taken);
    const size_t before = pk::seams::MessageBoxCalls().size();
    pk::ui::Focus(other);
    EXPECT_TRUE(NewCalls(before).empty());
    // The code is kept as text, so 0042 comes back with its leading zeros.
    EXPECT_EQ(Stored(setting_id::kModeDigitsText), taken);
  }
  // Four characters that are not all digits are refused when the dialog is
  // left, with the same message.
  pk::ui::Focus(box);
  // Four characters pass a test of length alone, so the letter is what gets this refused. The
  // focus stays in the box, and the check runs from the notification below.
  pk::ui::Replace(box, u"12a4");
  const size_t before = pk::seams::MessageBoxCalls().size();
  EXPECT_NE(Notify(dialog, PSN_KILLACTIVE), 0);
  calls = NewCalls(before);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, warning);
  EXPECT_EQ(Stored(setting_id::kModeDigitsText), u"0042");

  HandlerContext context = ContextOf(dialog, kModePageId);
  const ControlRow* row = FindRowByControlId(context.rows, context.rowCount, kModeCodeBox);
  SetWindowTextW(box, u"12");
  // Enabled, a short code was refused with a warning, as 123 above. Disabled, the check answers 3,
  // which differs from the 1 for a complete code.
  EnableWindow(box, FALSE);
  EXPECT_EQ(CheckFullLengthEntry(&context, row, box), 3);
  EnableWindow(box, TRUE);
  SetWindowTextW(box, u"1234");
  EXPECT_EQ(CheckFullLengthEntry(&context, row, box), 1);
}

// A box refused at a focus loss, with a second focus loss while its warning
// is up: one warning at a time, and the refused text is not taken.
struct NestedLossRow {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char16_t* code;  // the stored code before (and the code sheet), or none
  INT box;
  WORD setting;
  const char16_t* entered;
  const char16_t* stored;
};

class NestedFocusLossTest : public ModeEntryTest, public ::testing::WithParamInterface<NestedLossRow> {};

TEST_P(NestedFocusLossTest, WarnsOnceAndTakesNothing) {
  const NestedLossRow& r = GetParam();
  // Without a code nothing is written, and Open makes the sheet with its default settings, where
  // the copies are 1.
  if (r.code) {
    Sheet(0);
    SetText(setting_id::kModeDigitsText, r.code);
  }
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  HWND box = GetDlgItem(dialog, r.box);
  // The handler is a plain function pointer, so what it needs travels through its data pointer.
  // This object lives in the test body; TearDown removes the handler before the harness's own
  // TearDown runs.
  struct Nested {
    HWND dialog, box;
    INT id;
    int depth = 0;
  } nested{dialog, box, r.box};
  pk::seams::SetMessageBoxHandler(
      [](const pk::seams::MessageBoxCall&, void* data) {
        auto* n = static_cast<Nested*>(data);
        // Only the first warning sends the second focus loss. The count goes from 0 to 1 before
        // the message is sent, so a dialog that warned again would be counted and not loop
        // forever.
        if (n->depth++ == 0)
          SendMessageW(n->dialog, WM_COMMAND, MAKEWPARAM(n->id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(n->box));
        return IDOK;
      },
      &nested);
  SetWindowTextW(box, r.entered);
  // Sent directly instead of moving the focus, so the box gets exactly one loss from here and the
  // nested one from the handler.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(r.box, EN_KILLFOCUS), reinterpret_cast<LPARAM>(box));
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
  EXPECT_EQ(Stored(r.setting), r.stored);
}

// Copies of 0 lie below the range and leave the default 1; a code of 12 has two of its four digits
// and leaves 9999.
INSTANTIATE_TEST_SUITE_P(
    Boxes, NestedFocusLossTest,
    ::testing::Values(NestedLossRow{"Copies", nullptr, kModeCountBox, setting_id::kModeNumberText, u"0", u"1"},
                      NestedLossRow{"Code", u"9999", kModeCodeBox, setting_id::kModeDigitsText, u"12", u"9999"}),
    [](const ::testing::TestParamInfo<NestedLossRow>& info) { return std::string(info.param.name); });

TEST_F(ModeEntryTest, SnapshotOfTheUserCodeMode) {
  const DWORD all = kModeOptionFirst | kModeOptionSecond | kModeOptionThird;
  // All three options and mode 1 put both entry fields and a caption on view, the fullest state of
  // the dialog.
  Sheet(all);
  SetNumber(setting_id::kPrintMode, 1);
  SetText(setting_id::kUserCode, u"U1234");
  HWND dialog = Open(all);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(dialog, kModeUserCodeBox), u"U1234");
  // Snapshot tests that the picture can be written and is a well-formed PNG; it compares it with
  // no stored picture.
  Snapshot(dialog, "mode_entry_dialog");
}

}  // namespace
}  // namespace pk::test
