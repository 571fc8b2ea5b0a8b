// Document page 16: the sample text, the live sample on the page, the stamp
// comparison when the page opens, the stamp record of the nine settings, and
// the stamp text's character check.
#include "page16_fixture.h"

namespace pk::test {
namespace {

using pk::ui::Click;

// The buffer starts full of '#', so an expected empty sample matches only if the formatter itself
// writes a terminator at the first character. The returned string ends at that terminator.
std::u16string Sample(INT textFlag, const std::u16string& text, INT dateFlag, INT timeFlag) {
  WCHAR out[kStampSampleChars + 1];
  std::fill(std::begin(out), std::end(out), u'#');
  FormatStampTextSample(textFlag, text.c_str(), dateFlag, timeFlag, out);
  return out;
}

// The cut can fall inside the date: 60 letters leave room for four more characters, which gives
// "(25/". With 64 letters nothing of the date fits. The space stands only between date and time,
// never after the text.
TEST_F(Page16Test, TheSampleJoinsTextDateAndTimeAndIsCutAt64Characters) {
  const std::u16string long64(64, u'A');
  const std::u16string long60(60, u'B');
  struct Case {
    INT text;
    std::u16string stamp;
    INT date, time;
    std::u16string expected;
  } cases[] = {
      {0, u"DRAFT", 1, 1, u"(25/11/03 14:05)"},
      {1, u"DRAFT", 1, 0, u"DRAFT(25/11/03)"},
      {1, u"DRAFT", 0, 1, u"DRAFT(14:05)"},
      {1, u"DRAFT", 0, 0, u"DRAFT"},
      {0, u"DRAFT", 0, 0, u""},
      {1, long64, 1, 0, long64},
      {1, long60, 1, 1, long60 + u"(25/"},
      {2, u"DRAFT", 2, 0, u""},  // only a flag of 1 counts
  };
  // The length of the expected text is printed on failure to tell the cases apart.
  for (const Case& c : cases) EXPECT_EQ(Sample(c.text, c.stamp, c.date, c.time), c.expected) << c.expected.size();
  // The year is taken modulo 100, every part with two digits.
  pk::seams::SetClock(SYSTEMTIME{2104, 1, 0, 9, 7, 3, 0, 0}, 1000);
  // SYSTEMTIME holds the day of the week between month and day, so 2104, 1, 0, 9, 7, 3 means 9
  // January at 07:03. 2104 modulo 100 is 4, shown as "04".
  EXPECT_EQ(Sample(0, u"", 1, 1), u"(04/01/09 07:03)");
}

// Each click goes through the page's own controls, so the test covers both the stored setting and
// the redrawn sample. The later part calls the handler directly to separate the messages that
// redraw from those that do not.
TEST_F(Page16Test, ThePageShowsTheSampleAndFollowsEachChangeOfItsSettings) {
  HWND page = OpenStampPage();
  ASSERT_NE(page, nullptr);
  HWND sample = GetDlgItem(page, kStampSampleControl);
  EXPECT_TRUE(pk::seams::MessageBoxCalls().empty());
  // No part is switched on yet, so the sample is empty although the clock has a time to show.
  EXPECT_EQ(pk::ui::Text(sample), u"");
  Click(GetDlgItem(page, kStampPrintDateControl));
  EXPECT_EQ(Number(setting_id::kLabelDateOn), 1u);
  EXPECT_EQ(pk::ui::Text(sample), u"(25/11/03)");
  Click(GetDlgItem(page, kStampPrintTimeControl));
  EXPECT_EQ(pk::ui::Text(sample), u"(25/11/03 14:05)");
  Click(GetDlgItem(page, kStampPrintTextControl));
  // The text is typed after its check box is set, so the sample must follow an edit as well as a
  // click.
  pk::ui::Replace(GetDlgItem(page, kStampTextControl), u"DRAFT");
  EXPECT_EQ(Text(setting_id::kLabelText), u"DRAFT");
  EXPECT_EQ(pk::ui::Text(sample), u"DRAFT(25/11/03 14:05)");
  Click(GetDlgItem(page, kStampPrintDateControl));
  EXPECT_EQ(pk::ui::Text(sample), u"DRAFT(14:05)");

  // The refresh after a change elsewhere shows the sample again; other
  // messages leave it.
  pk::seams::SetClock(SYSTEMTIME{2025, 11, 1, 3, 14, 6, 0, 0}, 2000);
  HandlerContext context = ContextOf(page, kStampPageId);
  const ControlRow* row = FindRowByControlId(context.rows, context.rowCount, kStampSampleControl);
  ASSERT_NE(row, nullptr);
  // The clock already says 14:06. The sample staying at 14:05 shows that WM_COMMAND does not
  // format it again.
  EXPECT_EQ(StampTextSampleHandler(&context, WM_COMMAND, 0, 0, row, nullptr), 0);
  EXPECT_EQ(pk::ui::Text(sample), u"DRAFT(14:05)");
  // The refresh reads the clock anew, and only the minute changes. The handler's result is 0 for
  // both messages, so only the sample's text tells them apart.
  EXPECT_EQ(StampTextSampleHandler(&context, kMsgRefresh, 0, 0, row, nullptr), 0);
  EXPECT_EQ(pk::ui::Text(sample), u"DRAFT(14:06)");
  // Without the sample control there is nothing to show.
  DestroyWindow(sample);
  EXPECT_EQ(ShowStampTextSample(&context), 0);
}

TEST_F(Page16Test, RowsShowTheirSettingsAndLabels) {
  // The settings are written before the page opens, so the controls must take their first state
  // from them and not from a user action.
  SetNumber(setting_id::kLabelCorner, 0x301);
  SetNumber(setting_id::kStampTextOn, 1);
  SetText(setting_id::kLabelText, u"COPY");
  HWND page = OpenStampPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, kStampPositionControl)), u"Top right");
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(page, kStampPrintTextControl)), BST_CHECKED);
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(page, kStampPrintDateControl)), BST_UNCHECKED);
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, kStampTextControl)), u"COPY");
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, kStampSampleControl)), u"COPY");
  // Labels: the setting's title, the row's string and, but for check boxes, ":".
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, 1763)), u"Stamp position" + ResourceString(402) + u":");
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, 5160)), u"Stamp text" + ResourceString(408) + u":");
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, kStampPrintTimeControl)), u"Print the time" + ResourceString(413));
  pk::ui::SelectText(GetDlgItem(page, kStampPositionControl), u"Bottom left");
  // Choosing a line writes the value that belongs to it: "Bottom left" stores 0x103, where 0x301
  // was shown as "Top right".
  EXPECT_EQ(Number(setting_id::kLabelCorner), 0x103u);
}

TEST_F(Page16Test, AReadOnlySheetDisablesTheRowsAndTheStampGroup) {
  HWND page = OpenStampPage(0);
  ASSERT_NE(page, nullptr);
  // A control outside the three rows is checked too, as disabling the rows alone would not grey
  // the whole group.
  for (INT id : {kStampPositionControl, kStampPrintTextControl, kStampTextControl, 1364})
    EXPECT_FALSE(pk::ui::Enabled(GetDlgItem(page, id))) << id;
}

// ---- The stamp comparison when the page opens ------------------------------------------------------

TEST_F(Page16Test, AnEmptyStampNameIsNotCompared) {
  SetText(setting_id::kStampNameField, u"");
  // The text belongs to no stored stamp. If the empty name were looked up, this text could be
  // replaced or a stamp added, and the checks below look for both.
  SetText(setting_id::kLabelText, u"Unsaved");
  DWORD before = 0;
  ASSERT_EQ(CountStoredStamps(printer_, &before, model_), kStampOk);
  ASSERT_NE(OpenStampPage(), nullptr);
  EXPECT_TRUE(Boxes().empty());
  DWORD after = 0;
  CountStoredStamps(printer_, &after, model_);
  // The store must not grow either: a nameless stamp is neither compared nor saved.
  EXPECT_EQ(after, before);
  EXPECT_EQ(Text(setting_id::kLabelText), u"Unsaved");
}

TEST_F(Page16Test, AStampStoredWithTheSameValuesOpensWithoutAMessage) {
  const StampRecord mine = MakeStamp(u"Mine", u"MINE", RGB(0, 0, 255));
  ASSERT_EQ(SaveStampRecord(printer_, &mine, model_), kStampOk);
  // The working settings get exactly what was just stored, so the name is found and no value
  // differs. This is the one case with a name that opens silently.
  PutWorking(mine);
  ASSERT_NE(OpenStampPage(), nullptr);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(SameRecord(Working(), mine));
}

TEST_F(Page16Test, AStoredStampWithOtherValuesIsReloadedOnCancelAndReplacedOnOk) {
  const StampRecord stored = MakeStamp(u"Mine", u"STORED", RGB(255, 0, 0));
  StampRecord working = MakeStamp(u"Mine", u"WORKING", RGB(0, 0, 255));
  // The position differs along with text and colour, so a reload that restores only the text would
  // fail the comparison of whole records.
  working.position = 0x202;
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    // The stored stamp is written again in each round, so both answers start from the same
    // difference.
    ASSERT_EQ(SaveStampRecord(printer_, &stored, model_), kStampOk);
    PutWorking(working);
    // The answer has to wait in the queue before the page opens, because the question is asked
    // while it opens.
    pk::seams::QueueMessageBoxAnswer(answer);
    ASSERT_NE(OpenStampPage(), nullptr);
    // The recorded calls add up over the rounds: one after Cancel, two after OK. The newest is
    // therefore taken from the back.
    ASSERT_EQ(pk::seams::MessageBoxCalls().size(), answer == IDCANCEL ? 1u : 2u);
    const auto box = pk::seams::MessageBoxCalls().back();
    EXPECT_EQ(box.text, ResourceString(kStampDiffersMessage));
    EXPECT_EQ(box.caption, ResourceString(kWarningCaptionString));
    EXPECT_EQ(box.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
    if (answer == IDCANCEL) {
      // All nine settings, name and text included, take the stored stamp.
      EXPECT_TRUE(SameRecord(Working(), stored));
      EXPECT_EQ(Text(setting_id::kLabelText), u"STORED");
      // The edit control must show the reloaded text as well. If it kept "WORKING", the page would
      // disagree with the settings behind it.
      EXPECT_EQ(pk::ui::Text(GetDlgItem(pages_.back(), kStampTextControl)), u"STORED");
    } else {
      EXPECT_TRUE(SameRecord(Working(), working));
      // OK keeps the working values and writes them to the store under the same name, so both
      // sides agree afterwards.
      EXPECT_TRUE(SameRecord(Stored(u"Mine"), working));
    }
    // The next round starts from a fresh sheet.
    DestroyWindow(pages_.back());
    // The window goes before the sheet it shows. Clearing the pointer keeps the next round from
    // using the freed sheet.
    FreeSheetContext(sheet_);
    sheet_ = nullptr;
  }
}

TEST_F(Page16Test, ANewStampNameIsStoredWhileThereIsRoom) {
  const StampRecord fresh = MakeStamp(u"Fresh", u"FRESH", RGB(0, 128, 0));
  PutWorking(fresh);
  pk::seams::QueueMessageBoxAnswer(IDOK);
  ASSERT_NE(OpenStampPage(), nullptr);
  ASSERT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].text, ResourceString(kStampStoredMessage));
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].style, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  // The stamp can be found in the store after the page has opened, so it was saved by opening
  // alone. The message only reports it and offers no choice.
  EXPECT_EQ(IsStampRecordStored(printer_, &fresh, model_), kStampOk);
  EXPECT_TRUE(SameRecord(Working(), fresh));
}

TEST_F(Page16Test, ANewStampNameWithThirtyTwoStoredTakesTheDefaultStampWithoutNameAndText) {
  DWORD count = 0;
  ASSERT_EQ(CountStoredStamps(printer_, &count, model_), kStampOk);
  // The loop begins at the present count, since the store need not be empty, and fills it to the
  // limit. The letter comes from n, so no two names are alike and no save replaces an earlier one.
  for (DWORD n = count; n < kMaxStoredStamps; ++n) {
    const std::u16string name = u"Kept " + std::u16string(1, static_cast<char16_t>(u'A' + n));
    const StampRecord kept = MakeStamp(name, u"KEPT", RGB(1, 2, 3));
    ASSERT_EQ(SaveStampRecord(printer_, &kept, model_), kStampOk) << n;
  }
  PutWorking(MakeStamp(u"One too many", u"EXTRA", RGB(9, 9, 9)));
  pk::seams::QueueMessageBoxAnswer(IDOK);
  ASSERT_NE(OpenStampPage(), nullptr);
  ASSERT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].text, ResourceString(kStampNoRoomMessage));
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].style, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  StampRecord expected{};
  LoadBuiltInStamp(&expected, &kDefaultStamp);
  // The name and text arrays are cleared to their full length, not just at the first character, so
  // no rest of the default stamp's strings is left in the expected record.
  std::fill(std::begin(expected.name), std::end(expected.name), u'\0');
  std::fill(std::begin(expected.text), std::end(expected.text), u'\0');
  EXPECT_TRUE(SameRecord(Working(), expected));
  EXPECT_EQ(Text(setting_id::kStampNameField), u"");
  // The store is still full and still refuses the name, so opening the page neither saved the
  // extra stamp nor removed another to make room.
  EXPECT_EQ(CanAddStamp(printer_, u"One too many", model_), kStampStoreFull);
}

// ---- The stamp record ------------------------------------------------------------------------------

TEST_F(Page16Test, BuildingAndApplyingTheSameRecordLeavesTheWorkingDevModeByteForByte) {
  PutWorking(MakeStamp(u"Round", u"ROUND TRIP", RGB(12, 34, 56)));
  Sheet();
  // The record is built from the settings and then stored, so applying it by name has to bring
  // back exactly the bytes it came from.
  StampRecord record = Working();
  ASSERT_EQ(SaveStampRecord(printer_, &record, model_), kStampOk);
  // The copy is taken before the page opens. Opening must therefore leave these 4700 bytes alone
  // too, not only the apply.
  const std::vector<uint8_t> before(static_cast<uint8_t*>(DevMode()), static_cast<uint8_t*>(DevMode()) + 4700);
  HWND window = OpenPage(kStampPageId, kDialogTopPage);
  EXPECT_EQ(ApplyStampRecord(u"Round", window, kStampApplyWhole, model_, DevMode(), Settings()), kStampApplyDone);
  const std::vector<uint8_t> after(static_cast<uint8_t*>(DevMode()), static_cast<uint8_t*>(DevMode()) + 4700);
  EXPECT_EQ(before, after);
  // The record's fields mirror the settings.
  EXPECT_EQ(std::u16string(record.text), u"ROUND TRIP");
  EXPECT_EQ(record.color, RGB(12, 34, 56));
  // Position, frame and font height are not passed to MakeStamp above. They are the values it
  // fills in by itself.
  EXPECT_EQ(record.position, 0x301);
  EXPECT_EQ(record.frame, 1);
  EXPECT_EQ(record.font.lfHeight, 48);
}

TEST_F(Page16Test, ApplyingAStampAnswersItsFailures) {
  Sheet();
  HWND window = OpenPage(kStampPageId, kDialogTopPage);
  // An empty name is no name: the built-in default stamp, name and text kept.
  EXPECT_EQ(ApplyStampRecord(u"", window, kStampApplyWhole, model_, DevMode(), Settings()), kStampApplyDone);
  // Here the default stamp keeps its name and text, unlike the case of a full store, where both
  // are emptied.
  StampRecord expected{};
  LoadBuiltInStamp(&expected, &kDefaultStamp);
  EXPECT_TRUE(SameRecord(Working(), expected));
  // A name that is not in the store has its own answer, so a caller can tell a missing stamp from
  // a failed apply.
  EXPECT_EQ(ApplyStampRecord(u"Never stored", window, kStampApplyWhole, model_, DevMode(), Settings()),
            kStampApplyNoRecord);
  // Without a DEVMODE and settings block there is nothing to write to, which is answered as a
  // failure.
  EXPECT_EQ(ApplyStampRecord(nullptr, window, kStampApplyEmptied, model_, nullptr, nullptr), kStampApplyFailed);
  StampRecord record{};
  // A missing DEVMODE or a missing target record gives 0, the answer for no record built.
  EXPECT_EQ(BuildStampRecord(model_, nullptr, Settings(), &record), 0);
  EXPECT_EQ(BuildStampRecord(model_, DevMode(), Settings(), nullptr), 0);
}

// ---- The stamp text's characters ---------------------------------------------------------------------

TEST_F(Page16Test, AStampTextWithADoubleQuoteIsRefusedAtKillActive) {
  HWND page = OpenStampPage();
  ASSERT_NE(page, nullptr);
  HWND box = GetDlgItem(page, kStampTextControl);
  // 63 letters and one quote make exactly 64 characters. The length is within the limit, so only
  // the quote can be the reason for the refusal.
  std::u16string quoted(63, u'Q');
  quoted.insert(10, u"\"");
  ASSERT_EQ(quoted.size(), 64u);
  pk::ui::Replace(box, quoted);
  pk::seams::QueueMessageBoxAnswer(IDOK);
  // A result other than 0 for PSN_KILLACTIVE keeps the property sheet on this page, so the user
  // can correct the text.
  EXPECT_NE(Notify(page, PSN_KILLACTIVE), 0);
  ASSERT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].text, ResourceString(kStampTextCharsMessage));
  EXPECT_EQ(pk::seams::MessageBoxCalls()[0].caption, ResourceString(kWarningCaptionString));
  // 64 characters without the quote pass.
  pk::ui::Replace(box, std::u16string(64, u'Q'));
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 0);
  // The count stays at one: the corrected text passes without a second message.
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), 1u);
  EXPECT_EQ(Text(setting_id::kLabelText), std::u16string(64, u'Q'));
}

// Every text the label prints is taken, in the Western and the Japanese code
// pages: accented letters as well as kanji, up to 64 characters of either. A
// longer text is refused with its length, not with a word on its characters.
TEST_F(Page16Test, AStampTextTakesEveryPrintedLetterAndARefusalNamesItsLength) {
  for (UINT codePage : {1252u, 932u}) {
    SCOPED_TRACE(codePage);
    // The code page is set before the page opens, so opening, typing and checking all run under
    // it.
    pk::seams::SetCodePages(codePage, codePage);
    HWND page = OpenStampPage();
    ASSERT_NE(page, nullptr);
    HWND box = GetDlgItem(page, kStampTextControl);
    // Message box calls from the first code page are still recorded in the second round, so the
    // checks compare with this starting count.
    const size_t boxes = pk::seams::MessageBoxCalls().size();
    // 64 kanji take 128 bytes in code page 932 and cannot be written in 1252 at all. They pass in
    // both, so the limit counts UTF-16 characters, not bytes of the code page.
    for (const std::u16string& text : {std::u16string(u"Caf\u00E9"), std::u16string(u"na\u00EFve \u00D1and\u00FA"),
                                       std::u16string(u"\u793E\u5916\u79D8"), std::u16string(64, u'\u79D8')}) {
      pk::ui::Replace(box, text);
      EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 0);
      EXPECT_EQ(Text(setting_id::kLabelText), text);
    }
    EXPECT_EQ(pk::seams::MessageBoxCalls().size(), boxes);
    // Typing stops at 64 characters; a text set from outside does not.
    SetWindowTextW(box, std::u16string(65, u'e').c_str());
    pk::seams::QueueMessageBoxAnswer(IDOK);
    EXPECT_NE(Notify(page, PSN_KILLACTIVE), 0);
    ASSERT_EQ(pk::seams::MessageBoxCalls().size(), boxes + 1);
    // The message names the actual length, 65, and the limit, 64, so it cannot be confused with
    // the one about characters.
    EXPECT_EQ(pk::seams::MessageBoxCalls().back().text, u"The stamp text has 65 characters; it takes at most 64.");
    DestroyWindow(page);
  }
}

TEST_F(Page16Test, AStampTextOfDoubleByteCharactersPasses) {
  pk::seams::SetCodePages(932, 932);
  HWND page = OpenStampPage();
  ASSERT_NE(page, nullptr);
  HWND box = GetDlgItem(page, kStampTextControl);
  // With the space and "COPY" this is 9 characters but 13 bytes in code page 932.
  const std::u16string text = u"\u627F\u8A8D\u6E08\u307F COPY";  // four double-byte characters
  pk::ui::Replace(box, text);
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Text(setting_id::kLabelText), text);
  // The double quote stays refused beside them.
  pk::ui::Replace(box, u"\u627F\u8A8D\"");
  pk::seams::QueueMessageBoxAnswer(IDOK);
  EXPECT_NE(Notify(page, PSN_KILLACTIVE), 0);
  // Comparing the whole list shows that the refusal brings one message only, and that it is the
  // one about characters.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{ResourceString(kStampTextCharsMessage)});
}

}  // namespace
}  // namespace pk::test
