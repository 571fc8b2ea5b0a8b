// The property-page framework on headless dialogs: dispatch of messages to
// page operations and rows, the row caches and constraint records through a
// page's life, labels and read-only pages, changes through the conflict
// engine, and the shared page helpers.
#include <cstring>
#include <string>
#include <tuple>

#include "page_harness.h"
#include "platform/gdi/screen_bitmaps.h"
#include "platform/ui/user.h"
#include "platform/ui/win_commdlg.h"
#include "platform/ui/win_paint.h"
#include "platform/win/base/win_seams.h"
#include "settings/conflict_actions/conflict_actions.h"
#include "settings/services/form_matching.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// What the test rows saw, and what they answer.
struct RowLog {
  // Kept in the order of arrival, so tests can check the sequence of rows and messages as well as
  // their number.
  std::vector<std::pair<INT, UINT>> calls;  // (control id, message)
  // Row 1001 has the first place to itself; rows 1002 and 1003 share the second.
  LRESULT killActiveAnswer[2] = {0, 0};
  LRESULT validateAnswer[3] = {0, 0, 0};  // rows 1001-1003
  bool changeOnCommand = false;           // a command reports a change of the copies
  std::vector<WORD> refreshIds;           // the list the last refresh named
  int count(UINT message) const {
    int n = 0;
    for (const auto& c : calls) n += c.second == message;
    return n;
  }
};
// Global because the row handler gets no pointer to the test. SetUp replaces it, so answers and
// calls don't carry over.
RowLog gLog;

// Logs the message before answering it, so a call counts even when its answer ends the round.
// Messages without a scripted answer return 0.
LRESULT LoggingRow(HandlerContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow* row, const void*) {
  gLog.calls.emplace_back(row->controlId, message);
  if (message == PSN_KILLACTIVE) return gLog.killActiveAnswer[row->controlId == 1001 ? 0 : 1];
  // The control id is the index, 1001 giving 0. A row with this handler must therefore have an id
  // from 1001 to 1003.
  if (message == kMsgValidate) return gLog.validateAnswer[row->controlId - 1001];
  if (message == WM_COMMAND && gLog.changeOnCommand) {
    const WORD copies = setting_id::kDmCopies;
    // Reporting takes both steps: the id goes into the context's list and the flag says that the
    // copies changed. The framework answers with a refresh that carries this list.
    AppendChangedIds(context, &copies, 1);
    SetContextChangedFlag(context, 1);
  }
  if (message == kMsgRefresh) {
    gLog.refreshIds.clear();
    // The list ends with a zero id and may be null, when the refresh names nothing. An earlier
    // list was cleared first, so the log holds the last one.
    for (const WORD* id = reinterpret_cast<const WORD*>(lParam); id && *id; ++id) gLog.refreshIds.push_back(*id);
  }
  // The state a generic kind would give its control.
  if (message == PSN_SETACTIVE || message == kMsgRefresh)
    SetControlState(GetDlgItem(context->window, row->controlId), GetCurrentItemStatus(context, row));
  return 0;
}

// Orientation is bound by two rows, this one and the first item of the two-item row, so its choice
// list is used twice on an activated page.
constexpr RowItem kOrientation[] = {{setting_id::kDmOrientation, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr RowItem kCopies[] = {{setting_id::kDmCopies, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr RowItem kTwoItems[] = {{setting_id::kDmOrientation, kItemEvaluateAll},
                                 {setting_id::kDmDuplex, kItemEvaluateAll}};
constexpr RowItem kQuality[] = {{setting_id::kLabelFontHeight, 0}};
// Attached to row 1004, which therefore stays enabled on a read-only sheet.
constexpr BYTE kKeep = kRowKeepOnReadOnly;

// Four rows with 1 + 1 + 2 + 1 = 5 items. The last row has no handler, so a message sent to the
// rows is logged three times and not four.
const ControlRow kTestRows[] = {
    {1001, 1, kOrientation, 2, LoggingRow, nullptr, 2001, 460, nullptr},
    {1002, 1, kCopies, 4, LoggingRow, nullptr, 2002, kNoControl, nullptr},
    {1003, 2, kTwoItems, 2, LoggingRow, nullptr, 2003, kNoControl, nullptr},
    {1004, 1, kQuality, 1, nullptr, nullptr, kNoControl, kNoControl, &kKeep},
};
// Control 1575 belongs to no row; it is listed here to be disabled with the others on a read-only
// sheet. The list ends with kNoControl.
constexpr INT kFurther[] = {1575, kNoControl};
constexpr INT kNoHelp[] = {0, 0};
PageControlSet gTestSet{kTestRows, 4, 1234, kNoHelp, kFurther, 0};
// Uses the first two rows of the same table, so the sub-dialog and the top page work on the same
// orientation and copies settings.
PageControlSet gSubSet{kTestRows, 2, 9999, kNoHelp, kFurther, 0};
const PageInfo kTestInfo{520, nullptr, 0, kNoControl, nullptr, 0, 0};
// Page 14 has no page information of its own because it opens as a dialog and not as a page of the
// sheet.
const PageEntry kTestPages[] = {{0, &gTestSet, &kTestInfo}, {14, &gSubSet, nullptr}};

class PageFrameworkTest : public PageHarness {
 protected:
  // The two control sets are globals that tests and the framework alter. They must be put back
  // before a page opens, or a test would find the marks or the help table of the one before.
  void SetUp() override {
    PageHarness::SetUp();
    gLog = RowLog{};
    gTestSet.needsInit = 0;
    gTestSet.whatsThis = kNoHelp;
    gSubSet.needsInit = 0;
  }
  // A permission of 0 makes the sheet read-only. Opening doesn't activate the page; a test that
  // needs row caches sends PSN_SETACTIVE itself.
  HWND OpenTestSheet(INT permission = 1) {
    MakeSheet(kTestPages, 2, permission);
    return OpenPage(0, kDialogTopPage);
  }
  // Leaves a help file found by the library alone and otherwise sets one, so the help tests don't
  // depend on the driver having its own.
  void GiveHelpFile() {
    if (ReadDriverHelpFile(sheet_->state)) return;
    const std::u16string path = u"C:\\help\\driver.hlp";
    // The memory comes zeroed and has room for one unit more than the path, so copying the letters
    // alone leaves a terminated string. It belongs to the sheet's state afterwards.
    sheet_->state->helpFile = static_cast<WCHAR*>(GlobalAlloc(GPTR, (path.size() + 1) * 2));
    std::memcpy(sheet_->state->helpFile, path.c_str(), path.size() * 2);
  }
  // Writes a number in the setting's own type and size.
  void WriteNumber(WORD id, int64_t value) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t current = 0;
    // Asked first for the type and size, so that one helper serves settings of different widths.
    ASSERT_EQ(GetSettingValue(id, sheet_->working.devMode, sheet_->working.settings, &type, &size, &current), 0) << id;
    // The setting takes the first bytes of this number. With the low byte first, 3 written with
    // size 2 gives 03 00, and a negative number keeps its low bits.
    uint64_t bytes = static_cast<uint64_t>(value);
    ASSERT_EQ(SetSettingValue(id, sheet_->working.devMode, sheet_->working.settings, type, size, &bytes), 0) << id;
  }
  int64_t ReadNumber(WORD id) {
    SettingValueType type = 0;
    UINT size = 0;
    uint64_t v = 0;
    GetSettingValue(id, sheet_->working.devMode, sheet_->working.settings, &type, &size, &v);
    // The value arrives in zeroed 64 bits, so a signed 16-bit setting has to be narrowed to get
    // its sign back: 0xFFFF reads as -1.
    return type == kSettingTypeInt16 ? static_cast<int16_t>(v) : static_cast<int64_t>(v);
  }
};

TEST_F(PageFrameworkTest, MessagesReachTheirOperationsOrAreNotHandled) {
  NMHDR header{};
  struct Case {
    UINT message;
    UINT code;
    INT operation;
  };
  // The notification code is compared by its low 16 bits, so a code with 0xABCD above them still
  // reaches operation 2. The answer -1 means that no operation takes the message.
  for (const Case& c : {Case{WM_COMMAND, 0, 0}, Case{WM_NOTIFY, PSN_SETACTIVE, 2},
                        Case{WM_NOTIFY, 0xABCD0000u | (PSN_SETACTIVE & 0xFFFF), 2}, Case{WM_NOTIFY, PSN_APPLY, 5},
                        Case{WM_NOTIFY, PSN_QUERYCANCEL, -1}, Case{WM_NOTIFY, 0, -1}, Case{WM_SETFONT, 0, -1},
                        Case{kMsgShowWarnings, 0, 22}, Case{kMsgRowPrivate2, 0, 21}}) {
    header.code = c.code;
    EXPECT_EQ(TranslatePageMessage(c.message, 0, reinterpret_cast<LPARAM>(&header)), c.operation)
        << c.message << " " << c.code;
  }
  // The dialog kind has a say too: a command finds no handler for kind 2, and a modal dialog has
  // its own start.
  EXPECT_EQ(GetPageMessageHandler(WM_COMMAND, 0, 0, 2), nullptr);
  EXPECT_EQ(GetPageMessageHandler(WM_INITDIALOG, 0, 0, kDialogModal), &ModalDialogInitDialog);

  HWND page = OpenTestSheet();
  EXPECT_EQ(Notify(page, PSN_QUERYCANCEL), FALSE);
  EXPECT_EQ(SendMessageW(page, WM_SETFONT, 0, 0), FALSE);
  // Opening the page doesn't make it the active one.
  EXPECT_EQ(GetActivePageId(sheet_->state), -1);
  // The upper half of the code is foreign here as well, yet the page is activated and its three
  // handler rows are called.
  Notify(page, 0x7F000000u | (PSN_SETACTIVE & 0xFFFF));
  EXPECT_EQ(GetActivePageId(sheet_->state), 0);
  EXPECT_EQ(gLog.count(PSN_SETACTIVE), 3);

  // A child dialog takes the sheet from its creation parameter and builds
  // its caches without being activated.
  HWND child = OpenPage(14, kDialogChild);
  EXPECT_EQ(GetWindowSheet(child), sheet_);
  HandlerContext context = ContextOf(child, 14);
  EXPECT_NE(FindRowCache(&context, &kTestRows[0]), nullptr);
  // The count is still that of the first page, so the child's caches were not built by an
  // activation.
  EXPECT_EQ(gLog.count(PSN_SETACTIVE), 3);
}

LRESULT gButtonRow = 0;
LRESULT PushButtonKind(HandlerContext*, UINT message, WPARAM, LPARAM, const ControlRow* row, const void* params) {
  // Packs the control and its action into one number: control 1092 with action 1 gives 10921.
  if (message == WM_COMMAND) gButtonRow = row->controlId * 10 + static_cast<const PushButtonParams*>(params)->action;
  return 0;
}

TEST_F(PageFrameworkTest, ActivationTakesTheUnitFromTheSheetUnitSetting) {
  HWND page = OpenTestSheet();
  // Goes 1, 0, 1 so that a change in both directions is seen and a value left from the round
  // before can't pass.
  for (uint16_t unit : {1, 0, 1}) {
    ASSERT_EQ(SetSettingValue(setting_id::kSheetUnit, sheet_->working.devMode, sheet_->working.settings,
                              kSettingTypeUInt16, 2, &unit),
              0);
    Notify(page, PSN_SETACTIVE);
    EXPECT_EQ(sheet_->state->unit, unit);
  }
  // Starts at 99 to show that the query really writes the page id, which is 0 here.
  UINT id = 99;
  SendMessageW(page, kMsgPageIdQuery, 0, reinterpret_cast<LPARAM>(&id));
  EXPECT_EQ(id, 0u);
}

TEST_F(PageFrameworkTest, CommandsFindTheirRowThenTheCommonPushButtons) {
  HWND page = OpenTestSheet();
  // The handler is set for a whole kind and not for this page, so it has to be taken out again
  // before the test ends.
  SetGenericRowHandler(kKindPushButton, PushButtonKind);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1092, BN_CLICKED), 0);
  EXPECT_EQ(gButtonRow, 10921);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1090, BN_CLICKED), 0);
  // 1090 * 10 + 3: neither button is in the page's rows, so the common buttons supplied the row
  // and its action.
  EXPECT_EQ(gButtonRow, 10903);
  SetGenericRowHandler(kKindPushButton, nullptr);
  gLog.calls.clear();
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1002, 0), 0);
  // A command goes to its own row alone, unlike the messages that are passed to the rows in turn.
  ASSERT_EQ(gLog.calls.size(), 1u);
  EXPECT_EQ(gLog.calls[0].first, 1002);
  // A control of no row is not handled.
  HandlerContext context = ContextOf(page, 0);
  // The answer 1 tells that neither a row nor a common button took the control.
  EXPECT_EQ(RowMessageHandler(&context, WM_COMMAND, 4711, 0), 1);
}

// The calls a page makes to compstui.
struct SheetCall {
  // Function and arguments as passed to compstui; the tests look at the number of calls as much as
  // at their content.
  UINT function;
  LPARAM first, second;
};
std::vector<SheetCall> gSheetCalls;
LONG_PTR RecordSheetCall(HANDLE, UINT function, LPARAM first, LPARAM second) {
  gSheetCalls.push_back({function, first, second});
  // Answers as a call that succeeded.
  return 1;
}

// The sheet frame's procedure: counts PSM_CHANGED from the pages.
int gSheetChanged = 0;
// Put in as the frame's dialog procedure by the test below, because the pages send PSM_CHANGED to
// the frame.
INT_PTR SheetFrameProc(HWND, UINT message, WPARAM, LPARAM) {
  if (message == PSM_CHANGED) ++gSheetChanged;
  return FALSE;
}

TEST_F(PageFrameworkTest, ARowReportingAChangeGetsThePageReevaluated) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  // The frame's procedure is changed for this test and taken away at its end.
  SetWindowLongPtrW(frame_, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&SheetFrameProc));
  gSheetChanged = 0;
  gLog.calls.clear();
  // The handler reports nothing this time, so neither a refresh nor a notice to the sheet may
  // follow.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1002, 0), 0);
  EXPECT_EQ(gLog.count(kMsgRefresh), 0);
  EXPECT_EQ(gSheetChanged, 0);
  // Taken before the reported change; the list built for the refresh must be freed again by the
  // time the message returns.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  gLog.changeOnCommand = true;
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1002, 0), 0);
  // The three rows with a handler are refreshed, not just the one that reported, because a change
  // may alter the status of other settings.
  EXPECT_EQ(gLog.count(kMsgRefresh), 3);
  EXPECT_EQ(gLog.refreshIds, std::vector<WORD>{setting_id::kDmCopies});
  EXPECT_EQ(gSheetChanged, 1);
  // The list went with the message.
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
  SetWindowLongPtrW(frame_, DWLP_DLGPROC, 0);
}

TEST_F(PageFrameworkTest, RowsAnswerInTurnAndValidationStopsAtTheFirstObjection) {
  HWND page = OpenTestSheet();
  HandlerContext context = ContextOf(page, 0);
  gLog.validateAnswer[1] = 5;
  gLog.validateAnswer[2] = 7;
  gLog.calls.clear();
  // The rows would answer 0, 5 and 7. The first answer that isn't 0 ends the round, so the third
  // row isn't called and two calls are logged.
  EXPECT_EQ(CallRowHandlers(&context, kMsgValidate, 0, 0, 0), 5);
  EXPECT_EQ(gLog.calls.size(), 2u);
  gLog.killActiveAnswer[0] = 1;
  gLog.killActiveAnswer[1] = 4;
  // The last argument is the neutral answer. The rows give 1, 4 and 4; with 0 as neutral the last
  // differing one is 4.
  EXPECT_EQ(CallRowHandlers(&context, PSN_KILLACTIVE, 0, 0, 0), 4);  // the last that differs
  // With 4 as neutral the two later rows don't count, and the 1 of the first row remains.
  EXPECT_EQ(CallRowHandlers(&context, PSN_KILLACTIVE, 0, 0, 4), 1);
  // The broadcasts reach every row with a handler.
  gLog.calls.clear();
  SendMessageW(page, WM_PAINT, 0, 0);
  SendMessageW(page, WM_PALETTECHANGED, 0, 0);
  EXPECT_EQ(gLog.count(WM_PAINT), 3);
  EXPECT_EQ(gLog.count(WM_PALETTECHANGED), 3);
}

TEST_F(PageFrameworkTest, CancelRefillsTheRowsAndTellsTheSheetOnlyAfterAnApply) {
  HWND page = OpenTestSheet();
  gSheetCalls.clear();
  sheet_->state->pfnComPropSheet = RecordSheetCall;
  Notify(page, PSN_SETACTIVE);
  // Clears the calls of the activation, so the six counted below belong to the cancel alone.
  gLog.calls.clear();
  Notify(page, PSN_RESET);
  // Nothing was applied yet, so the sheet's result is left alone.
  EXPECT_TRUE(gSheetCalls.empty());
  // Three rows times two messages: the refill goes through the rows first, then the reset starts
  // at the fourth call.
  ASSERT_EQ(gLog.calls.size(), 6u);
  EXPECT_EQ(gLog.calls[0].second, kMsgRefill);
  EXPECT_EQ(gLog.calls[3].second, static_cast<UINT>(PSN_RESET));
  HandlerContext context = ContextOf(page, 0);
  // A cancel drops the row caches, so the page needs another activation before it can be used
  // again.
  EXPECT_EQ(FindRowCache(&context, &kTestRows[0]), nullptr);

  Notify(page, PSN_SETACTIVE);
  Notify(page, PSN_APPLY);
  ASSERT_EQ(gSheetCalls.size(), 1u);
  Notify(page, PSN_SETACTIVE);
  // After an apply a cancel has to report CPSUI_OK, because the applied values stand although the
  // sheet is cancelled.
  Notify(page, PSN_RESET);
  ASSERT_EQ(gSheetCalls.size(), 2u);
  EXPECT_EQ(gSheetCalls[1].function, static_cast<UINT>(CPSFUNC_SET_RESULT));
  EXPECT_EQ(gSheetCalls[1].second, CPSUI_OK);
}

TEST_F(PageFrameworkTest, AKillActiveRefusalKeepsThePageAndActivatesItAgain) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  gLog.calls.clear();
  // Later rows answering 0 must not cover up the refusal, which is why 0 is the neutral answer for
  // this message.
  gLog.killActiveAnswer[0] = 1;  // the first row refuses, the later ones accept
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 1);
  // The page stays in front, so its three handler rows are activated again; an accepted change of
  // page does without that.
  EXPECT_EQ(gLog.count(PSN_SETACTIVE), 3);
  gLog.calls.clear();
  gLog.killActiveAnswer[0] = 0;
  EXPECT_EQ(Notify(page, PSN_KILLACTIVE), 0);
  EXPECT_EQ(gLog.count(PSN_SETACTIVE), 0);
}

TEST_F(PageFrameworkTest, ApplyFreesTheCachesAndTheNextActivationBuildsThemAnew) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 0);
  ASSERT_NE(FindRowCache(&context, &kTestRows[0]), nullptr);
  EXPECT_EQ(FindChoiceListUses(sheet_, setting_id::kDmOrientation), 2);  // rows 1001 and 1003
  Notify(page, PSN_APPLY);
  // An apply undoes what the activation built: the cache, both uses of the choice list and, with
  // the last use, the constraint record.
  EXPECT_EQ(FindRowCache(&context, &kTestRows[0]), nullptr);
  EXPECT_EQ(FindChoiceListUses(sheet_, setting_id::kDmOrientation), 0);
  EXPECT_EQ(FindConstraintRecord(sheet_, setting_id::kDmOrientation), nullptr);
  // This mark in the set tells the next activation to build the page anew, which then clears it.
  EXPECT_EQ(gTestSet.needsInit, 1u);
  EXPECT_EQ(sheet_->state->appliedFlag, 1);
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(gTestSet.needsInit, 0u);
  EXPECT_NE(FindRowCache(&context, &kTestRows[0]), nullptr);
  EXPECT_EQ(FindChoiceListUses(sheet_, setting_id::kDmOrientation), 2);
  // The rebuilt cache is consistent in itself: its stored index is the one found by looking up its
  // value in the new list.
  EXPECT_EQ(GetCurrentChoiceIndex(&context, &kTestRows[0]),
            FindChoiceIndex(FindPageChoiceList(sheet_, setting_id::kDmOrientation),
                            &GetCurrentItemSlot(&context, &kTestRows[0])->value));
}

TEST_F(PageFrameworkTest, CancelAfterAConfirmedSubDialogRestoresItsValues) {
  OpenTestSheet();
  const int16_t initial = Read16(sheet_->working.devMode, sheet_->working.settings, setting_id::kDmOrientation);
  // Picks the other orientation, so the test works with either starting value.
  const int16_t confirmed = initial == 1 ? 2 : 1;
  // The sub-dialog edits a copy of the sheet's values, and the sheet sees nothing of them until
  // the dialog is applied.
  SheetContext* copy = CopyFor(sheet_);
  HWND dialog = OpenPage(14, kDialogModal, copy);
  ASSERT_EQ(SetSettingValue(setting_id::kDmOrientation, copy->working.devMode, copy->working.settings,
                            kSettingTypeInt16, 2, &confirmed),
            0);
  Notify(dialog, PSN_APPLY);
  // Confirming the dialog also moves the values the sheet falls back to, not just the working
  // ones.
  EXPECT_EQ(Read16(sheet_->applied.devMode, sheet_->applied.settings, setting_id::kDmOrientation), confirmed);
  // The user changes the page once more, then cancels the sheet.
  const int16_t later = initial;
  // This write goes to the working copies alone, so the applied copies still hold the confirmed
  // value for the cancel to restore.
  SetSettingValue(setting_id::kDmOrientation, sheet_->working.devMode, sheet_->working.settings, kSettingTypeInt16, 2,
                  &later);
  sheet_->state->applyDone = 0;
  Notify(pages_[0], PSN_RESET);
  EXPECT_EQ(Read16(sheet_->working.devMode, sheet_->working.settings, setting_id::kDmOrientation), confirmed);
}

TEST_F(PageFrameworkTest, ASheetWithoutPrinterSettingsAppliesAndCancels) {
  // The last argument leaves out the printer's settings, so the sheet has a device mode and null
  // in place of the settings. Apply and cancel must both cope with the null.
  MakeSheet(kTestPages, 2, 1, false);
  HWND page = OpenPage(0, kDialogTopPage);
  Notify(page, PSN_SETACTIVE);
  Notify(page, PSN_APPLY);
  // The device mode is still applied when there are no settings to copy along with it.
  EXPECT_NE(sheet_->applied.devMode, nullptr);
  EXPECT_EQ(sheet_->applied.settings, nullptr);
  sheet_->state->applyDone = 0;
  Notify(page, PSN_RESET);
  EXPECT_EQ(sheet_->working.settings, nullptr);
}

TEST_F(PageFrameworkTest, AReadOnlySheetKeepsOptionRowsAndDisablesTheRest) {
  HWND page = OpenTestSheet(0);
  Notify(page, PSN_SETACTIVE);
  // Row 1004 carries the keep flag. The others cover the three kinds of control that get disabled:
  // a row, a common push button and a further control.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1004)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1001)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1092)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1575)));
}

TEST_F(PageFrameworkTest, TheFurtherControlOfPageTwoIsDisabledOnAReadOnlySheet) {
  INT count = 0;
  // Takes the library's own page list in place of the test's two pages, so the control sets
  // checked are the real ones.
  const PageEntry* list = GetPageList(&count);
  MakeSheet(list, count, 0);
  HWND page = OpenPage(2, kDialogTopPage);
  Notify(page, PSN_SETACTIVE);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1575)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1091)));
  EXPECT_EQ(GetPageControlSet(sheet_->state, 2)->helpContext, 1200u);
  EXPECT_EQ(GetPageControlSet(sheet_->state, 14)->helpContext, 2000u);
  EXPECT_EQ(GetPageControlSet(sheet_->state, 17)->helpContext, 9999u);
}

// The top pages of the list: template, title, sub-dialog sets, help context
// and the further controls of a read-only page.
TEST_F(PageFrameworkTest, ThePageListNamesEveryPageAndItsSubDialogSets) {
  struct Case {
    INT page;
    UINT templateId;
    INT title;
    std::vector<INT> subs;
    UINT help;
    INT further;
    WORD number;
  };
  // Page 16 stands here twice with one template and one set of sub-dialogs; the forms differ in
  // their title and in the number of the last column.
  const Case cases[] = {
      {0, 520, kNoControl, {14, 7, 15, 27, 28, 29, 30}, 1000, kNoControl, 0},
      {1, 521, kNoControl, {9, 13, 19, 20, 21}, 1100, kNoControl, 1},
      {2, 505, kNoControl, {10, 12, 25, 26}, 1200, 1575, 2},
      {16, 524, 481, {17, 18, 24}, 1300, 1364, 16},
      {16, 524, kNoControl, {17, 18, 24}, 1300, 1364, 524},  // the untitled variant
      {4, 501, kNoControl, {22, 23}, 1400, 1057, 4},
      {6, 515, kNoControl, {}, 1500, kNoControl, 6},
      {8, 539, kNoControl, {}, 9999, kNoControl, 8},
  };
  INT count = 0;
  const PageEntry* list = GetPageList(&count);
  const PageInfo* infos[16] = {};
  // The list also has entries for sub-dialogs; those without page information are not collected,
  // which leaves eight.
  ASSERT_EQ(CollectPageInfos(list, count, infos, 16), 8);
  const PageControlSet* page16 = nullptr;
  for (size_t i = 0; i < 8; ++i) {
    const Case& c = cases[i];
    const PageInfo* info = infos[i];
    EXPECT_EQ(info->pageId, static_cast<UINT>(c.page)) << i;
    EXPECT_EQ(info->templateId, c.templateId) << i;
    EXPECT_EQ(info->titleId, c.title) << i;
    EXPECT_EQ(info->further, c.number) << i;
    std::vector<INT> subs;
    for (WORD s = 0; s < info->subDialogCount; ++s) {
      subs.push_back(info->subDialogs[s].pageId);
      // The sub-dialog entries name page ids with no information attached.
      EXPECT_EQ(info->subDialogs[s].info, nullptr);
    }
    EXPECT_EQ(subs, c.subs) << i;
    const PageEntry* entry = nullptr;
    // Looks the entry up by the address of its information, because the page id 16 would fit two
    // entries.
    for (INT e = 0; e < count; ++e)
      if (list[e].info == info) entry = &list[e];
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->set->helpContext, c.help) << i;
    EXPECT_EQ(entry->set->furtherControls[0], c.further) << i;
    if (c.page == 16) {
      // Both forms of page 16 drive the one control set.
      if (page16) {
        EXPECT_EQ(entry->set, page16);
      }
      page16 = entry->set;
    }
  }
  // A page's procedure reaches every form of it.
  const DLGPROC procedure = &PageHarness::PageProc;
  SetPageProcedure(16, procedure);
  CollectPageInfos(list, count, infos, 16);
  EXPECT_EQ(infos[3]->procedure, procedure);
  EXPECT_EQ(infos[4]->procedure, procedure);
  EXPECT_NE(infos[2]->procedure, procedure);  // page 2 keeps its own
  // The page list is shared by the tests, so the procedure is taken out again.
  SetPageProcedure(16, nullptr);

  MakeSheet(list, count);
  EXPECT_EQ(GetPageControlSet(sheet_->state, 16), page16);
  // Ids with no control set, -1 among them, give null and don't stop the lookup.
  for (INT id : {3, 5, 11, 31, -1}) EXPECT_EQ(GetPageControlSet(sheet_->state, id), nullptr) << id;
}

TEST_F(PageFrameworkTest, ConstraintStatusesDecideControlsAndLabels) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 0);
  const SettingChoiceList* list = FindPageChoiceList(sheet_, setting_id::kDmOrientation);
  ASSERT_NE(list, nullptr);
  WCHAR part[16] = {};
  // The label of row 1001 is made of three parts: the title of the setting, the string 460 named
  // in the row, and a colon.
  LoadStringW(GetPagesResourceModule(), 460, part, 16);
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, 2001)), std::u16string(list->title) + part + u":");

  // The status is set by hand, without an evaluation, to test the display alone. The refresh makes
  // the rows read it.
  SetConstraintStatus(sheet_, setting_id::kDmOrientation, kConflictStatusDisabled);
  CallRowHandlers(&context, kMsgRefresh, 0, 0, 0);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 1001)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1001)));
  SetConstraintStatus(sheet_, setting_id::kDmOrientation, kConflictStatusHidden);
  CallRowHandlers(&context, kMsgRefresh, 0, 0, 0);
  // Controls follow through their row handlers, but labels are handled by a call of their own and
  // would stay visible without it.
  UpdateRowLabels(&context, FALSE);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 1001)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, 2001)));
}

TEST_F(PageFrameworkTest, ATwoItemRowMovesToTheItemWhoseSettingIsFree) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 0);
  ASSERT_NE(FindConstraintRecord(sheet_, setting_id::kDmDuplex), nullptr);
  // Starts at orientation, which is then disabled while duplex is free, so the selection has a
  // reason to move from index 0 to 1.
  SetRowCurrentIndex(&context, &kTestRows[2], 0);
  SetConstraintStatus(sheet_, setting_id::kDmOrientation, kConflictStatusDisabled);
  SetConstraintStatus(sheet_, setting_id::kDmDuplex, kConflictStatusFree);
  SelectCurrentItems(&context);
  EXPECT_EQ(GetRowCurrentIndex(&context, &kTestRows[2]), 1);
}

// A model whose orientation feature has a name of 300 characters.
ddd::ModelWriter LongTitleWriter() {
  ddd::ModelWriter w;
  w.modelName = "Long title";
  const uint16_t portrait = w.AddOption(14, ddd::Text::Plain("Portrait"), 0, 0, ddd::Value::I16(1));
  const uint16_t landscape = w.AddOption(14, ddd::Text::Plain("Landscape"), 0, 0, ddd::Value::I16(2));
  w.AddFeature(4, setting_id::kDmOrientation, ddd::Text::Plain(std::string(300, 'T')), 1, 1, {portrait, landscape});
  // Duplex uses the same two options again, so the model has a choice list for both items of row
  // 1003.
  w.AddFeature(4, setting_id::kDmDuplex, ddd::Text::Plain("Duplex"), 1, 1, {portrait, landscape});
  return w;
}

TEST_F(PageFrameworkTest, ALabelOfAnOverlongTitleKeepsItsText) {
  UseModel(LongTitleWriter());
  HWND page = OpenTestSheet();
  const SettingChoiceList* list = FindPageChoiceList(sheet_, setting_id::kDmOrientation);
  ASSERT_NE(list, nullptr);
  // The list keeps the title in full, so it is the making of the label that has to deal with its
  // length.
  ASSERT_EQ(std::u16string(list->title).size(), 300u);
  // A known text beforehand shows that the label isn't given a shortened title but is left
  // unchanged.
  SetWindowTextW(GetDlgItem(page, 2001), u"before");
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, 2001)), u"before");
}

TEST_F(PageFrameworkTest, ResetToDefaultsListsEveryBoundItemAndRowsFollowEachOther) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 0);
  INT count = 0;
  WORD* ids = nullptr;
  ASSERT_EQ(ResetPageToDefaults(&context, context.devMode, context.settings, &count, &ids), 1);
  // One for each item of the table, 1 + 1 + 2 + 1, with orientation counted for both rows that
  // bind it.
  EXPECT_EQ(count, 5);
  // The ids are 16-bit numbers ended by a zero, so they can be compared as a string. They follow
  // the rows: 7, 12, then 7 and 16 of the two-item row, then 0x132.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ids)), std::u16string(u"\x7\xC\x7\x10\x132"));
  GlobalFree(ids);

  SetRowCurrentIndex(&context, &kTestRows[2], 1);
  // Row 1003 shares orientation with control 1001 and moves to that item. Control 1002 holds
  // copies, which the row doesn't have, so the next call answers 0.
  EXPECT_EQ(SyncRowToControl(page, &context, &kTestRows[2], 0, 1001), 1);
  EXPECT_EQ(GetRowCurrentIndex(&context, &kTestRows[2]), 0);
  EXPECT_EQ(SyncRowToControl(page, &context, &kTestRows[2], 0, 1002), 0);
}

TEST_F(PageFrameworkTest, RowsWithoutAControlKeepCachesOfTheirOwn) {
  HWND page = OpenTestSheet();
  HandlerContext context = ContextOf(page, 0);
  const RowItem first{setting_id::kDmOrientation, 0};
  const RowItem second{setting_id::kDmDuplex, 0};
  // Both rows have kNoControl as their id, so the control id can't tell their caches apart.
  const ControlRow rows[] = {{kNoControl, 1, &first, 0, nullptr, nullptr, kNoControl, kNoControl, nullptr},
                             {kNoControl, 1, &second, 0, nullptr, nullptr, kNoControl, kNoControl, nullptr}};
  RowValueCache* a = CreateRowCache(&context, &rows[0]);
  RowValueCache* b = CreateRowCache(&context, &rows[1]);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Had the second row been given the first one's cache, orientation would stand here.
  EXPECT_EQ(b->slots[0].settingId, setting_id::kDmDuplex);
  // The rows are local to this test, so their caches are removed while the rows still exist.
  RemoveRowCache(&context, &rows[0]);
  RemoveRowCache(&context, &rows[1]);
}

TEST_F(PageFrameworkTest, RowValueRanges) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 0);
  struct Case {
    WORD id;
    LONG low, high;
  };
  for (const Case& c : {Case{setting_id::kLabelFontHeight, 7, 600}, Case{setting_id::kSecondFontHeight, 5, 24},
                        Case{setting_id::kPassedOn385, 50, 240}}) {
    // A row made for this round binds the setting under test; its cache is created and removed
    // within the round because the range is asked through it.
    const RowItem item{c.id, 0};
    const ControlRow row{1004, 1, &item, 1, nullptr, nullptr, kNoControl, kNoControl, nullptr};
    CreateRowCache(&context, &row);
    LONG low = 0, high = 0;
    EXPECT_EQ(GetRowValueRange(&context, &row, &low, &high), 1) << c.id;
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
    RemoveRowCache(&context, &row);
  }
  // Copies are a kind-4 list on the default model: its first two choices.
  const SettingChoiceList* copies = FindPageChoiceList(sheet_, setting_id::kDmCopies);
  ASSERT_NE(copies, nullptr);
  // In a list of this kind the first two choices are not values to pick from but the lower and the
  // upper bound.
  ASSERT_EQ(copies->kind, 4);
  ASSERT_GE(copies->count, 2);
  LONG low = 0, high = 0;
  EXPECT_EQ(GetRowValueRange(&context, &kTestRows[1], &low, &high), 1);
  // The stored value is narrowed to 16 bits and widened again so that a negative bound would keep
  // its sign.
  EXPECT_EQ(low, static_cast<LONG>(static_cast<int16_t>(copies->items[0].value)));
  EXPECT_EQ(high, static_cast<LONG>(static_cast<int16_t>(copies->items[1].value)));
}

// The OS version is taken once per process run of the library, so each
// version has a case of its own.
class MeasureItemTest : public PageFrameworkTest,
                        public ::testing::WithParamInterface<std::tuple<int, int, int, int>> {};

TEST_P(MeasureItemTest, MeasuredItemsAreFifteenScaledToTheScreen) {
  const auto [major, minor, dpi, height] = GetParam();
  // Must come before the sheet is opened, since the library asks for the version once and keeps
  // the answer.
  pk::seams::SetOsVersion(major, minor);
  pk::seams::SetScreenResolution(dpi);
  HWND page = OpenTestSheet();
  MEASUREITEMSTRUCT measure{};
  EXPECT_EQ(SendMessageW(page, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)), FALSE);
  EXPECT_EQ(measure.itemHeight, static_cast<UINT>(height));
  // The resolution is shared by the tests, so the usual 96 is put back.
  pk::seams::SetScreenResolution(96);
}
// At 144 dots 15 * 144 / 96 = 22.5, cut to 22. Version 5.1 at the same resolution keeps 15, so
// there the screen doesn't count.
INSTANTIATE_TEST_SUITE_P(Versions, MeasureItemTest,
                         ::testing::Values(std::make_tuple(6, 0, 96, 15), std::make_tuple(6, 0, 144, 22),
                                           std::make_tuple(5, 1, 144, 15)));

TEST_F(PageFrameworkTest, TheWarningListIsShownOnceAtTheFirstErase) {
  HWND page = OpenTestSheet();
  for (int i = 0; i < 2; ++i) {
    const std::u16string text = i ? u"second" : u"first";
    // The texts are allocated like the library's own, zeroed and with room for the terminator,
    // because the sheet's state takes them over.
    sheet_->state->warnings[i] = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * 2));
    std::memcpy(sheet_->state->warnings[i], text.c_str(), text.size() * 2);
  }
  const size_t before = pk::seams::MessageBoxCalls().size();
  SendMessageW(page, WM_ERASEBKGND, 0, 0);
  // The second erase comes before the messages are pumped, while the showing is still waiting, and
  // must not ask for it again.
  SendMessageW(page, WM_ERASEBKGND, 0, 0);
  PumpMessages();
  const auto calls = pk::seams::MessageBoxCalls();
  // Two boxes, one for each text, although there were two erases.
  ASSERT_EQ(calls.size(), before + 2);
  for (size_t i = before; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].caption, u"Printer Settings");
    EXPECT_EQ(calls[i].style, static_cast<UINT>(MB_ICONWARNING));
  }
  EXPECT_EQ(calls[before].text, u"first");
  // The list was shown already, so a later erase brings no further box even after pumping.
  SendMessageW(page, WM_ERASEBKGND, 0, 0);
  PumpMessages();
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), before + 2);
}

TEST_F(PageFrameworkTest, HelpOpensTheSetsContextAndNothingForUnlistedControls) {
  HWND page = OpenTestSheet();
  GiveHelpFile();
  const size_t before = pk::ui::ShellCalls().size();
  Notify(page, PSN_HELP);
  auto calls = pk::ui::ShellCalls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().call, "WinHelpW");
  EXPECT_EQ(calls.back().command, static_cast<UINT>(HELP_CONTEXT));
  // 1234 is the help context of the test's own control set, so the page asks by its set and not by
  // a fixed number.
  EXPECT_EQ(calls.back().data, 1234u);
  EXPECT_EQ(calls.back().file, std::u16string(sheet_->state->helpFile));
  // The what's-this tables are empty: F1 on a control asks for nothing.
  HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 1001, GetDlgItem(page, 1001), 0, {}};
  // The table of this set starts with its closing pair, so control 1001 isn't found and no help
  // call is made.
  SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(pk::ui::ShellCalls().size(), before + 1);
}

TEST_F(PageFrameworkTest, ContextMenuAndF1OnAListedControlAskForTheWhatsThisTable) {
  // Pairs of a control id and its help topic, closed by two zeros. It is static because the global
  // set keeps pointing at it after the test's body has ended.
  static constexpr INT kWhatsThis[] = {1001, 7001, 0, 0};
  gTestSet.whatsThis = kWhatsThis;
  HWND page = OpenTestSheet();
  GiveHelpFile();
  HWND listed = GetDlgItem(page, 1001);
  HWND unlisted = GetDlgItem(page, 1002);
  // The two controls are set apart, 100 to 120 and 150 to 170 across, so the points 105 and 155
  // each fall inside one of them.
  MoveWindow(listed, 100, 100, 20, 20, FALSE);
  MoveWindow(unlisted, 150, 100, 20, 20, FALSE);
  // A right click: wParam the window clicked, lParam the point on the screen.
  // The page's procedure answers TRUE whether or not help was asked for.
  auto rightClick = [page](HWND control, LONG x) {
    POINT point{x, 105};
    ClientToScreen(page, &point);
    // Calls the page's procedure directly so that its own answer can be seen.
    return RunPageProcedure(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), MAKELPARAM(point.x, point.y), 0,
                            kDialogTopPage);
  };
  const size_t before = pk::ui::ShellCalls().size();
  EXPECT_EQ(rightClick(unlisted, 155), TRUE);
  // The point lies on the page beside the controls, and the window clicked is the page itself.
  EXPECT_EQ(rightClick(page, 5), TRUE);
  EXPECT_EQ(pk::ui::ShellCalls().size(), before);

  EXPECT_EQ(rightClick(listed, 105), TRUE);
  auto calls = pk::ui::ShellCalls();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back().call, "WinHelpW");
  // The help call is made for the control and not for the page, with the table passed along so
  // that help can find the topic by the control's id.
  EXPECT_EQ(calls.back().owner, listed);
  EXPECT_EQ(calls.back().command, static_cast<UINT>(HELP_CONTEXTMENU));
  EXPECT_EQ(calls.back().data, reinterpret_cast<ULONG_PTR>(kWhatsThis));
  EXPECT_EQ(calls.back().file, std::u16string(sheet_->state->helpFile));

  HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 1001, listed, 0, {}};
  EXPECT_EQ(RunPageProcedure(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info), 0, kDialogTopPage), TRUE);
  calls = pk::ui::ShellCalls();
  ASSERT_EQ(calls.size(), before + 2);
  EXPECT_EQ(calls.back().owner, listed);
  // F1 uses the same table and owner as the right click but another command.
  EXPECT_EQ(calls.back().command, static_cast<UINT>(HELP_WM_HELP));
  EXPECT_EQ(calls.back().data, reinterpret_cast<ULONG_PTR>(kWhatsThis));

  // Without a help file nothing is asked.
  GlobalFree(sheet_->state->helpFile);
  // Cleared after the free, so the sheet's later clean-up doesn't find the old address.
  sheet_->state->helpFile = nullptr;
  EXPECT_EQ(rightClick(listed, 105), TRUE);
  EXPECT_EQ(pk::ui::ShellCalls().size(), before + 2);
}

// ---- Changes ---------------------------------------------------------------------------------

INT gInner = 0;
// A constraint pass has no argument for the test's own data, so the nested one finds the page
// context here.
HandlerContext* gChangeContext = nullptr;
WORD NestedPass(DWORD, HWND, const SettingsContext* context, const SettingValueRef* valueRef, WORD** ids, WORD* count,
                ConstraintResult*) {
  // Works on a copy of the slot, so the nested attempt can't disturb the one the outer change is
  // using.
  ItemSlot slot = *GetCurrentItemSlot(gChangeContext, &kTestRows[1]);
  const int16_t other = 3;
  // Comes while the outer change is still under way and before its value is written, which is the
  // moment the busy flag has to cover.
  gInner = TryChangeSetting(gChangeContext, &kTestRows[1], &slot, &other, nullptr);
  // Does the work of a real pass: it writes the wanted value, lists the setting as changed and
  // reports that it was written.
  SetSettingValue(valueRef->id, context->devMode, context->settings, valueRef->valueType, 2, valueRef->value);
  AddSettingIdToList(valueRef->id, kIdListRoom, ids, count);
  return kActionWritten;
}

TEST_F(PageFrameworkTest, ANestedChangeAnswersTwoAtOnceAndTheBusyFlagClears) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 0);
  gChangeContext = &context;
  ItemSlot* slot = GetCurrentItemSlot(&context, &kTestRows[1]);
  ASSERT_NE(slot, nullptr);
  if (!FindPageChoiceList(sheet_, setting_id::kDmCopies)) GTEST_SKIP() << "copies have no choice list on this model";
  // Put in place for the whole library, so it has to be removed before the test ends.
  SetPageConstraintPass(NestedPass);
  const int16_t same = static_cast<int16_t>(slot->value);
  // Asking for the value already held gives 3 and doesn't reach the pass.
  EXPECT_EQ(TryChangeSetting(&context, &kTestRows[1], slot, &same, nullptr), 3);
  // Picks a number that differs from the current one, or the call would answer 3 again and the
  // nested change would not be tried.
  const int16_t two = same == 2 ? 4 : 2;
  gInner = 0;
  EXPECT_EQ(TryChangeSetting(&context, &kTestRows[1], slot, &two, nullptr), 2);
  // The nested change also answers 2, but its value 3 isn't written: the copies end at the outer
  // value.
  EXPECT_EQ(gInner, 2);
  EXPECT_EQ(sheet_->state->changeBusy, 0);
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kDmCopies), two);
  SetPageConstraintPass(nullptr);
}

WORD ListingPass(DWORD, HWND, const SettingsContext* context, const SettingValueRef* valueRef, WORD** ids, WORD* count,
                 ConstraintResult*) {
  SetSettingValue(valueRef->id, context->devMode, context->settings, valueRef->valueType, 2, valueRef->value);
  AddSettingIdToList(valueRef->id, kIdListRoom, ids, count);
  // The value decides whether another setting is touched: 5 lists the scale as well, other values
  // list the changed setting alone.
  if (*static_cast<const int16_t*>(valueRef->value) == 5)
    AddSettingIdToList(setting_id::kDmScale, kIdListRoom, ids, count);
  return kActionWritten;
}

TEST_F(PageFrameworkTest, AChangeThatTouchedOtherSettingsAnswersOneWithItsList) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 0);
  if (!FindPageChoiceList(sheet_, setting_id::kDmCopies)) GTEST_SKIP() << "copies have no choice list on this model";
  SetPageConstraintPass(ListingPass);
  ItemSlot* slot = GetCurrentItemSlot(&context, &kTestRows[1]);
  ASSERT_NE(slot, nullptr);
  WORD* list = nullptr;
  const int16_t five = 5;
  // The scale is in the list besides the copies, so the answer is 1 and the caller gets a list to
  // free.
  EXPECT_EQ(TryChangeSetting(&context, &kTestRows[1], slot, &five, &list), 1);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsSettingInChangedList(list, setting_id::kDmScale));
  GlobalFree(list);
  list = nullptr;
  // The slot must hold the 5 just written before the next change is compared with it.
  RefreshItemValues(&context);
  const int16_t four = 4;
  // Only the setting itself changed, so the answer is 2 and no list is handed out.
  EXPECT_EQ(TryChangeSetting(&context, &kTestRows[1], slot, &four, &list), 2);
  EXPECT_EQ(list, nullptr);
  SetPageConstraintPass(nullptr);
}

TEST_F(PageFrameworkTest, ApplyOnATopPageSetsTheSheetResultOnce) {
  HWND page = OpenTestSheet();
  gSheetCalls.clear();
  sheet_->state->pfnComPropSheet = RecordSheetCall;
  // A recognisable number in place of the page's handle; it has to come back as the first argument
  // of the result call.
  sheet_->state->pageHandles[0] = 0x55;
  Notify(page, PSN_SETACTIVE);
  Notify(page, PSN_APPLY);
  // The sheet sends an apply to its pages in turn. The applyDone mark of the first one keeps the
  // second from setting the result again.
  Notify(page, PSN_APPLY);  // a second page of the same notification
  ASSERT_EQ(gSheetCalls.size(), 1u);
  EXPECT_EQ(gSheetCalls[0].function, static_cast<UINT>(CPSFUNC_SET_RESULT));
  EXPECT_EQ(gSheetCalls[0].first, 0x55);
  EXPECT_EQ(gSheetCalls[0].second, CPSUI_OK);
  EXPECT_EQ(sheet_->state->applyDone, 1);
  EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT), 1);
}

// Each public field that apply brings in line with its private twin, alone:
// the writes before the apply, then the field and the value it must hold.
TEST_F(PageFrameworkTest, ApplyBringsEachPublicFieldInLineWithItsPrivateSetting) {
  struct Case {
    const char* what;
    std::vector<std::pair<WORD, int64_t>> writes;
    WORD field;
    int64_t expected;
  };
  // A case gives the private settings first and then, mostly, a public value that differs from the
  // expected one, so an apply that did nothing would be noticed.
  const Case cases[] = {
      {"TrueType option follows its private twin",
       {{setting_id::kTrueTypeOption, 1}, {setting_id::kDmTTOption, 3}},
       setting_id::kDmTTOption,
       1},
      {"TrueType option follows its private twin off",
       {{setting_id::kTrueTypeOption, 0}, {setting_id::kDmTTOption, 1}},
       setting_id::kDmTTOption,
       3},
      {"option mask of the first values",
       {{setting_id::kOptionGroupMode, 0}, {setting_id::kOptionGroup0, 1}},
       setting_id::kOptionGroupMask,
       7},
      {"option mask by group",
       {{setting_id::kOptionGroupMode, 1}, {setting_id::kOptionGroup6, 1}},
       setting_id::kOptionGroupMask,
       2},
      {"option mask of nothing", {{setting_id::kOptionGroupMode, 1}}, setting_id::kOptionGroupMask, 0},
      {"paper source to dmDefaultSource",
       {{setting_id::kPaperSourceSyncOff, 1}, {setting_id::kPaperSource, 7}, {setting_id::kDmDefaultSource, 1}},
       setting_id::kDmDefaultSource,
       7},
      {"paper source 0x102 is not copied",
       {{setting_id::kPaperSourceSyncOff, 1}, {setting_id::kPaperSource, 0x102}, {setting_id::kDmDefaultSource, 1}},
       setting_id::kDmDefaultSource,
       1},
      {"paper source copy not allowed",
       {{setting_id::kPaperSourceSyncOff, 0}, {setting_id::kPaperSource, 7}, {setting_id::kDmDefaultSource, 1}},
       setting_id::kDmDefaultSource,
       1},
      {"ICM method of matching 3",
       {{setting_id::kColourIcmMode, 3}, {setting_id::kDmICMMethod, 1}},
       setting_id::kDmICMMethod,
       2},
      {"ICM method otherwise",
       {{setting_id::kColourIcmMode, 1}, {setting_id::kDmICMMethod, 2}},
       setting_id::kDmICMMethod,
       1},
      {"colour of colour mode 1", {{setting_id::kColourMode, 1}, {setting_id::kDmColor, 2}}, setting_id::kDmColor, 1},
      {"colour otherwise", {{setting_id::kColourMode, 2}, {setting_id::kDmColor, 1}}, setting_id::kDmColor, 2},
  };
  HWND page = OpenTestSheet();
  for (const Case& c : cases) {
    // The option groups are consecutive ids. They are cleared in each round because the mask is
    // built from them and the writes of an earlier case would still be there.
    for (WORD group = setting_id::kOptionGroup0; group <= setting_id::kOptionGroup11; ++group) WriteNumber(group, 0);
    for (const auto& [id, value] : c.writes) WriteNumber(id, value);
    // Lets the next apply run in full; with the mark left from the round before it would be taken
    // as done.
    sheet_->state->applyDone = 0;
    Notify(page, PSN_APPLY);
    EXPECT_EQ(ReadNumber(c.field), c.expected) << c.what;
    // The applied copies must hold the field too, so it is brought in line before the values are
    // taken over.
    EXPECT_EQ(Read16(sheet_->applied.devMode, sheet_->applied.settings, c.field), static_cast<int16_t>(c.expected))
        << c.what;
  }
  // The form name follows a built-in paper.
  WriteNumber(setting_id::kDmPaperSize, 9);
  const WCHAR* letter = u"Letter";
  // A text setting is written through the address of a pointer. The size 14 is six letters and the
  // terminator, 7 units of 2 bytes.
  ASSERT_EQ(SetSettingValue(setting_id::kDmFormName, sheet_->working.devMode, sheet_->working.settings,
                            kSettingTypeText, 14, &letter),
            0);
  sheet_->state->applyDone = 0;
  Notify(page, PSN_APPLY);
  // The expected name is asked of the printer and not written down here. The string is the
  // caller's to free.
  WCHAR* formName = GetFormName(printer_, 9);
  ASSERT_NE(formName, nullptr);
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t address = 0;
  ASSERT_EQ(GetSettingValue(setting_id::kDmFormName, sheet_->working.devMode, sheet_->working.settings, &type, &size,
                            &address),
            0);
  // Reading a text setting gives the address of the string, not its characters.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(address)), std::u16string(formName));
  GlobalFree(formName);
}

TEST_F(PageFrameworkTest, APageSetUpAgainAfterApplyTakesThePaperCodeOfItsForm) {
  FORM_INFO_1W* forms = nullptr;
  DWORD builtIn = 0;
  // Needed just for the number of built-in forms; the list itself is freed at once.
  ASSERT_EQ(EnumPrinterForms(printer_, &forms, nullptr, &builtIn), kFormOk);
  GlobalFree(forms);
  // A user form named like a paper of the model.
  FORM_INFO_1W form{FORM_USER, const_cast<LPWSTR>(u"User defined size 2"), {100000, 150000}, {0, 0, 100000, 150000}};
  ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<const BYTE*>(&form)));
  // Forms are counted from 1 with the built-in ones first, so the form just added is the next
  // after them.
  const int16_t number = static_cast<int16_t>(builtIn + 1);
  WORD code = 0;
  ASSERT_EQ(FormIndexToPaperCode(printer_, static_cast<DWORD>(number), &code), kFormOk);
  // The test depends on the two being different, or a number left as it is would look like one
  // that was converted.
  ASSERT_NE(code, static_cast<WORD>(number));

  HWND page = OpenTestSheet();
  // Set up at its dialog's start: the number stays as it is.
  WriteNumber(setting_id::kDmPaperSize, number);
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(ReadNumber(setting_id::kDmPaperSize), number);
  // The apply marks the page for a new set-up; the activation after it converts the form's number
  // into the paper code, which the first activation didn't.
  Notify(page, PSN_APPLY);
  WriteNumber(setting_id::kDmPaperSize, number);
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(ReadNumber(setting_id::kDmPaperSize), static_cast<int16_t>(code));
  // A built-in form's number is its code; a number of no form stays.
  for (int16_t other : {int16_t{9}, static_cast<int16_t>(builtIn + 40)}) {
    // An apply is needed in each round, since without it the next activation would not set the
    // page up again and would prove nothing.
    Notify(page, PSN_APPLY);
    WriteNumber(setting_id::kDmPaperSize, other);
    Notify(page, PSN_SETACTIVE);
    EXPECT_EQ(ReadNumber(setting_id::kDmPaperSize), other);
  }
}

TEST_F(PageFrameworkTest, AValueOutsideAListsChoicesIsRefusedWithoutAsking) {
  HWND page = OpenTestSheet();
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 0);
  ItemSlot* slot = GetCurrentItemSlot(&context, &kTestRows[0]);
  ASSERT_NE(slot, nullptr);
  // No orientation choice has this value, so the change ends at the list and the conflict engine
  // isn't asked.
  const int16_t foreign = 77;
  const size_t boxes = pk::seams::MessageBoxCalls().size();
  EXPECT_EQ(TryChangeSetting(&context, &kTestRows[0], slot, &foreign, nullptr), -1);
  EXPECT_EQ(pk::seams::MessageBoxCalls().size(), boxes);
  // A missing context gets the same answer as a refused value.
  EXPECT_EQ(TryChangeSetting(nullptr, &kTestRows[0], slot, &foreign, nullptr), -1);
}

// ---- Shared helpers -------------------------------------------------------------------------

TEST_F(PageFrameworkTest, AppendedIdsKeepDuplicatesAndAnEmptyAppendCopiesTheList) {
  // An empty context is enough, because the list of ids is the part of it in use here.
  HandlerContext context{};
  const WORD ids[] = {setting_id::kDmOrientation, setting_id::kDmPaperSize};
  ASSERT_EQ(AppendChangedIds(&context, ids, 2), 1);
  ASSERT_EQ(AppendChangedIds(&context, ids, 1), 1);
  const WORD* before = context.changedIds;
  ASSERT_EQ(AppendChangedIds(&context, ids, 0), 1);
  // Even an append of nothing puts a new block in place of the old one, so an address taken before
  // an append must not be used after it.
  EXPECT_NE(context.changedIds, before);
  // Orientation 7, paper size 8 and orientation again, in the order they were added.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(context.changedIds)), std::u16string(u"\x7\x8\x7"));
  GlobalFree(context.changedIds);
  pk::seams::FailNthAllocation(1);
  context.changedIds = nullptr;
  // The very next allocation fails: the answer is 0 and the context still has no list.
  EXPECT_EQ(AppendChangedIds(&context, ids, 1), 0);
  EXPECT_EQ(context.changedIds, nullptr);
}

TEST_F(PageFrameworkTest, JoinedResourceStrings) {
  WCHAR out[kJoinedTextChars] = {};
  WCHAR first[128] = {};
  LoadStringW(GetPagesResourceModule(), 265, first, 128);
  ASSERT_EQ(JoinResourceStrings(GetPagesResourceModule(), out, 265, kNoControl, kNoControl), 1);
  EXPECT_EQ(std::u16string(out), std::u16string(first));
  // String 466 is a colon, so naming it as second and third part shows that both are added in
  // turn.
  ASSERT_EQ(JoinResourceStrings(GetPagesResourceModule(), out, 265, 466, 466), 1);
  EXPECT_EQ(std::u16string(out), std::u16string(first) + u"::");
  // The name of the mode entry stands alone; a second part keeps 15 characters.
  ASSERT_EQ(JoinResourceStrings(GetPagesResourceModule(), out, 474, kNoControl, kNoControl), 1);
  EXPECT_EQ(std::u16string(out), u"Mode Entry");
  WCHAR margins[128] = {};
  // The string has to be longer than 15 characters, or the cut checked below would not show.
  ASSERT_GT(LoadStringW(GetPagesResourceModule(), 711, margins, 128), 15);
  ASSERT_EQ(JoinResourceStrings(GetPagesResourceModule(), out, 474, 711, 4799), 1);
  EXPECT_EQ(std::u16string(out), u"Mode Entry" + std::u16string(margins, 15));
}

TEST_F(PageFrameworkTest, ARebuiltChoiceListIsFreshWithOneUse) {
  HWND page = OpenTestSheet();
  // Only row 1001 keeps its use of the orientation.
  HandlerContext context = ContextOf(page, 0);
  ReleaseChoiceList(sheet_, setting_id::kDmOrientation);
  DropConstraintRecord(sheet_, setting_id::kDmOrientation);
  // The release above was made by hand on behalf of row 1003. Clearing its mark keeps the row from
  // giving back the same use a second time when its cache goes.
  GetItemSlot(&context, &kTestRows[2], 0)->listHeld = 0;
  ASSERT_EQ(FindChoiceListUses(sheet_, setting_id::kDmOrientation), 1);
  ASSERT_EQ(RebuildChoiceList(page, 0, setting_id::kDmOrientation), 1);
  // The rebuilt list starts its count again with the one row that still holds it, and its
  // constraint record has as many entries as the list has choices.
  EXPECT_EQ(FindChoiceListUses(sheet_, setting_id::kDmOrientation), 1);
  ASSERT_NE(FindConstraintRecord(sheet_, setting_id::kDmOrientation), nullptr);
  EXPECT_EQ(FindConstraintRecord(sheet_, setting_id::kDmOrientation)->count,
            FindPageChoiceList(sheet_, setting_id::kDmOrientation)->count);
  // The sheet has no page 3, so there is nothing to rebuild for.
  EXPECT_EQ(RebuildChoiceList(page, 3, setting_id::kDmOrientation), 0);
}

TEST_F(PageFrameworkTest, FavouritesStateAccessors) {
  HWND page = OpenTestSheet();
  // Any address that isn't null will do, since the test just compares the pointer it gets back.
  auto* record = reinterpret_cast<FavoritesState*>(&gLog);
  EXPECT_EQ(SetSheetFavoritesState(nullptr, record), 0);
  EXPECT_EQ(SetSheetFavoritesState(sheet_->state, nullptr), 0);
  EXPECT_EQ(SetSheetFavoritesState(sheet_->state, record), 1);
  EXPECT_EQ(GetSheetFavoritesState(sheet_->state), record);
  EXPECT_EQ(GetWindowFavoritesState(page), record);
  // The frame window carries no sheet, unlike the page, so the lookup ends in null.
  EXPECT_EQ(GetWindowFavoritesState(frame_), nullptr);
}

TEST_F(PageFrameworkTest, NothingIsLeftAfterApplyAndDestroy) {
  // The counts are taken before the sheet exists, so the sheet itself has to be given back in full
  // as well.
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T bitmaps = pk::seams::LiveBitmaps();
  {
    HWND page = OpenTestSheet();
    Notify(page, PSN_SETACTIVE);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(1001, 0), 0);
    MEASUREITEMSTRUCT measure{};
    SendMessageW(page, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
    // A sub-dialog on its copy, confirmed, and a picture control's bitmaps.
    SheetContext* copy = CopyFor(sheet_);
    HWND dialog = OpenPage(14, kDialogModal, copy);
    Notify(dialog, PSN_APPLY);
    DestroyWindow(dialog);
    // The state takes over both bitmaps; the count at the end holds only if it deletes them.
    ASSERT_EQ(
        AddControlResource(sheet_->state, 1001, CreateBitmap(8, 8, 1, 1, nullptr), CreateBitmap(8, 8, 1, 32, nullptr)),
        1);
    // The dialog's apply came first, so the mark is cleared to make the page's own apply run in
    // full.
    sheet_->state->applyDone = 0;
    Notify(page, PSN_APPLY);
    HWND control = GetDlgItem(page, 1001);
    DestroyWindow(page);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_FALSE(IsWindow(control));
    EXPECT_FALSE(IsWindow(dialog));
    // The copy goes before the sheet it was made from.
    FreeSheetContextCopy(copy);
    // The fixture's own lists are emptied, and the sheet pointer is nulled below, so that its
    // clean-up doesn't free the same things again.
    copies_.clear();
    FreeSheetContext(sheet_);
    sheet_ = nullptr;
  }
  EXPECT_EQ(pk::seams::GlobalLiveBlocks(), blocks);
  EXPECT_EQ(pk::seams::LiveBitmaps(), bitmaps);
  EXPECT_EQ(pk::seams::LiveWindowDcs(), 0u);
  EXPECT_EQ(pk::seams::LiveMemoryDcs(), 0u);
}

TEST(SheetStateTest, ModelOptionsAndUnit) {
  SheetState state{};
  // 0x280 is 0x200 + 0x80, so the test for 0x200 finds its bit and the one for 0x100 doesn't.
  state.modelOptions = 0x280;
  EXPECT_EQ(TestModelOption(&state, 0x200), 1);
  EXPECT_EQ(TestModelOption(&state, 0x100), 0);
  EXPECT_EQ(TestModelOption(nullptr, 0x200), 0);
  SetSheetUnit(&state, 1);
  EXPECT_EQ(state.unit, 1);
  SetSheetUnit(&state, 7);
  // 7 is not taken over as a unit; the state falls back to 0 and doesn't keep the 1 set before.
  EXPECT_EQ(state.unit, 0);
  EXPECT_EQ(SelectTextBySize(u"x", 23, nullptr, 23), 0);
  const WCHAR* out = nullptr;
  EXPECT_EQ(SelectTextBySize(u"x", 4, &out, 4), 1);
  EXPECT_NE(out, nullptr);
}

}  // namespace
}  // namespace pk::test
