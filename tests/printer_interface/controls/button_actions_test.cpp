// The push-button kind and its actions: sub-dialogs on a copy of the
// settings, restoring a page's defaults, help, documents and the state of a
// button.
#include <cstring>

#include "controls_fixture.h"
#include "platform/win/base/win_memory.h"
#include "settings/access/setting_names.h"
#include "settings/access/devmode_layout.h"

namespace pk::test {
namespace {

// Drives push buttons on headless pages and checks what a click, or a direct call of a handler,
// leaves in the working settings, the controls and the recorded shell and message-box calls.
// Starting values are set before the page is opened, so that the sheet begins with them.
// Sub-dialogs are modal, so their script and the message-box answers are queued ahead of the click
// or call that needs them. The sub-dialog tests share one template, whose rows the test class
// supplies through the page entry numbered 14.
constexpr RowItem kCheckItem[] = {{kCheck, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr RowItem kRadioItem[] = {{kRadio, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr RowItem kStatusesItem[] = {{kStatuses, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr RowItem kStatesItem[] = {{kStates, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr ListControlParams kChoices{kListModeChoices, 0, 0, 0, nullptr, nullptr};

// The 14 must match the second entry of the fixture's entries_, which points at subSet_; that is
// how the dialog gets its rows.
INT_PTR SubDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, 14, kDialogModal);
}
constexpr SubDialogEntry kSubEntry[] = {{9701, &SubDialogProc, 14, 0}};
constexpr SubDialogSpec kSubDialog{kSubEntry, 1, kNoControl, 0, 0};
// Differs from kSubDialog in its last two values: they turn on the check made before opening and
// name kStates as the setting checked.
constexpr SubDialogSpec kCheckedSubDialog{kSubEntry, 1, kNoControl, 1, kStates};
// The second member is an untyped block whose meaning depends on the action: a SubDialogSpec here,
// an INT for documents, null for help. A mismatched pair would still compile.
constexpr ButtonAction kOpenSub{kActionSubDialog, &kSubDialog};
constexpr ButtonAction kOpenCheckedSub{kActionSubDialog, &kCheckedSubDialog};

class ButtonActionsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // entries_ already holds the address of subSet_, so filling it here is enough, provided it
    // happens before a test opens the dialog.
    subSet_ = PageControlSet{kSubRows, 2, 77, kNoHelp, kNoFurther, 0};
  }
  static constexpr BYTE kLowerCase[] = {'a', 'z', 0};
  static constexpr CharacterRules kLowerCaseRules{kLowerCase, nullptr, nullptr, nullptr, 425};
  // The limit of 8 matches the model's 0 to 8 bytes for kText. The check waits for validation, so
  // a bad text is refused at OK and not while it is typed.
  static constexpr EditControlParams kMemoEdit{kEditText, 8, &kLowerCaseRules, nullptr, kEditCheckAtValidate};
  // An edit row takes the address of a pointer to its parameters, whereas a combo box row takes
  // the parameters' own address. The pointer therefore needs static storage too.
  static constexpr const EditControlParams* kMemoEditRef = &kMemoEdit;
  static constexpr RowItem kTextItem[] = {{kText, kItemEvaluateAll | kItemEvaluateCurrent}};
  // Static because subSet_ keeps only a pointer to the rows. Row() is not constexpr, hence inline
  // const here.
  static inline const ControlRow kSubRows[] = {Row(7330, kCheckItem, kKindCheckBox, nullptr),
                                               Row(7331, kTextItem, kKindEdit, &kMemoEditRef)};
};

TEST_F(ButtonActionsTest, ASubDialogClosedWithOkWritesItsCopyBackAndCancelLeavesThePage) {
  // Static so that the rows outlive the test body: the fixture's set_ keeps the pointer, and
  // TearDown runs after the body has returned. The button has no setting, so it passes null items
  // with a count of 0.
  static const ControlRow rows[] = {Row(5001, nullptr, kKindPushButton, &kOpenSub, 0),
                                    Row(5002, kCheckItem, kKindCheckBox, nullptr)};
  HWND page = OpenRows(rows, 2);
  EXPECT_EQ(Number(kCheck), 0);
  bool shown = false;
  // The script runs before the click on 5001 returns, so capturing the local by reference is
  // sound. It ticks the box and then leaves through 1091, the cancel button; 1092 is OK.
  pk::ui::QueueDialogScript(9701, [&](HWND dialog) {
    // The dialog works on the page's values.
    shown = pk::ui::CheckState(GetDlgItem(dialog, 7330)) == BST_UNCHECKED;
    pk::ui::Click(GetDlgItem(dialog, 7330));
    pk::ui::ClickItem(dialog, 1091);
  });
  pk::ui::ClickItem(page, 5001);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Number(kCheck), 0);
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(page, 5002)), BST_UNCHECKED);

  pk::ui::QueueDialogScript(9701, [](HWND dialog) {
    pk::ui::Click(GetDlgItem(dialog, 7330));
    pk::ui::ClickItem(dialog, 1092);
  });
  pk::ui::ClickItem(page, 5001);
  EXPECT_EQ(Number(kCheck), 1);
  // The page was activated again with the dialog's values.
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(page, 5002)), BST_CHECKED);
  EXPECT_EQ(GetFocus(), GetDlgItem(page, 5001));
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

constexpr RowItem kLengthItem[] = {{kLength, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr EditUnitRecord kWhole{0, 0};
// Checking at kill-active leaves the typed number pending in the control until the page gives up
// activation, which is the state the next test needs. Five characters are enough for the model's
// maximum of 20000.
constexpr EditControlParams kNumberEdit{kEditNumber, 5, nullptr, &kWhole, kEditCheckAtKillActive};
constexpr const EditControlParams* kNumberEditRef = &kNumberEdit;

TEST_F(ButtonActionsTest, AValueTypedBeforeASubDialogOpensSurvivesTheDialog) {
  static const ControlRow rows[] = {Row(5001, nullptr, kKindPushButton, &kOpenSub, 0),
                                    Row(5003, kLengthItem, kKindEdit, &kNumberEditRef)};
  HWND page = OpenRows(rows, 2);
  pk::ui::Replace(GetDlgItem(page, 5003), u"150");  // typed, not yet committed
  // The page gives it up as the dialog opens: written with the partner's
  // resolution, which the dialog's copy must hold.
  pk::ui::QueueDialogScript(9701, [](HWND dialog) {
    // Ticking moves kCheck to On. Off would conflict here, because writing kLength has set
    // kPartner to B.
    pk::ui::Click(GetDlgItem(dialog, 7330));
    pk::ui::ClickItem(dialog, 1092);
  });
  pk::ui::ClickItem(page, 5001);
  // Had the copy been taken before the edit was committed, OK would have written the old length
  // and partner back over 150 and 1.
  EXPECT_EQ(Number(kLength), 150);
  EXPECT_EQ(Number(kPartner), 1);
  EXPECT_EQ(Number(kCheck), 1);
  EXPECT_EQ(pk::ui::Text(GetDlgItem(page, 5003)), u"150");
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

TEST_F(ButtonActionsTest, OkOfASubDialogWhoseRowRefusesKeepsTheDialogOpen) {
  static const ControlRow rows[] = {Row(5001, nullptr, kKindPushButton, &kOpenSub, 0)};
  HWND page = OpenRows(rows, 1);
  bool stayed = false;
  pk::ui::QueueDialogScript(9701, [&](HWND dialog) {
    pk::ui::Click(GetDlgItem(dialog, 7330));
    pk::ui::Replace(GetDlgItem(dialog, 7331), u"ab1");
    pk::seams::QueueMessageBoxAnswer(IDOK);
    pk::ui::ClickItem(dialog, 1092);
    // Both halves matter: the window must survive OK, and exactly one message must have been shown
    // for the refused "ab1".
    stayed = IsWindow(dialog) && pk::seams::MessageBoxCalls().size() == 1;
    // The dialog is still open after the refusal, so the script has to cancel it for the click on
    // 5001 to return. Cancelling also drops the tick made in the copy, which is why kCheck stays
    // 0.
    pk::ui::ClickItem(dialog, 1091);
  });
  pk::ui::ClickItem(page, 5001);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Number(kCheck), 0);
  EXPECT_EQ(Stored(kText), u"memo");
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

TEST_F(ButtonActionsTest, ASubDialogWithTheCheckFlagOpensNothingWhenTheChangeIsRefused) {
  static const ControlRow rows[] = {Row(5001, nullptr, kKindPushButton, &kOpenCheckedSub, 0)};
  SetNumber(kStates, 7);  // forbidden while portrait
  HWND page = OpenRows(rows, 1);
  HandlerContext context = Context(page);
  pk::seams::QueueMessageBoxAnswer(IDOK);
  // The result is 1 whether or not a dialog opens, so the script failures are what tell the two
  // cases apart.
  EXPECT_EQ(OpenSubDialog(&context, &rows[0], &kCheckedSubDialog), 1);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());  // no dialog was made
  // Without the conflict the dialog opens.
  SetNumber(setting_id::kDmOrientation, 2);
  pk::ui::QueueDialogScript(9701, [](HWND dialog) { pk::ui::ClickItem(dialog, 1092); });
  EXPECT_EQ(OpenSubDialog(&context, &rows[0], &kCheckedSubDialog), 1);
  EXPECT_TRUE(pk::ui::ScriptFailures().empty());
}

constexpr ButtonAction kHelp{kActionHelp, nullptr};
// kNoControl in place of a string number selects the document named in the model's header, which
// ControlsWriter sets to C:\Docs\manual.pdf.
constexpr INT kHeaderDocument = kNoControl;
constexpr INT kStringDocument = 461;
constexpr ButtonAction kOpenHeaderDocument{kActionDocument, &kHeaderDocument};
constexpr ButtonAction kOpenStringDocument{kActionDocument, &kStringDocument};

TEST_F(ButtonActionsTest, HelpAndDocumentsGoToTheShell) {
  static const ControlRow rows[] = {Row(5101, nullptr, kKindPushButton, &kHelp, 0),
                                    Row(5102, nullptr, kKindPushButton, &kOpenHeaderDocument, 0),
                                    Row(5103, nullptr, kKindPushButton, &kOpenStringDocument, 0)};
  HWND page = OpenRows(rows, 3);
  const char16_t help[] = u"C:\\Help\\driver.hlp";
  // GPTR memory is fixed, so the returned handle is itself the pointer. The size counts the
  // terminator: 18 characters and the null make 38 bytes.
  sheet_->state->helpFile = static_cast<WCHAR*>(GlobalAlloc(GPTR, sizeof help));
  std::memcpy(sheet_->state->helpFile, help, sizeof help);
  pk::ui::ClickItem(page, 5101);
  pk::ui::ClickItem(page, 5102);
  pk::ui::ClickItem(page, 5103);
  const auto calls = pk::ui::ShellCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].call, "WinHelpW");
  EXPECT_EQ(calls[0].file, help);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
  // 4321 is the number OpenRows puts into the page's control set, so help is asked for by page and
  // not by button.
  EXPECT_EQ(calls[0].data, 4321u);
  EXPECT_EQ(calls[1].call, "ShellExecuteW");
  EXPECT_EQ(calls[1].operation, u"open");
  EXPECT_EQ(calls[1].file, u"C:\\Docs\\manual.pdf");
  EXPECT_EQ(calls[2].file, u"in");
}

TEST_F(ButtonActionsTest, RestoringDefaultsResetsThePageAndNamesTheChangedSettings) {
  static const ControlRow rows[] = {Row(5201, kCheckItem, kKindCheckBox, nullptr),
                                    Row(5202, kStatusesItem, kKindComboBox, &kChoices),
                                    Row(5203, kRadioItem, kKindStateFollower, nullptr)};
  // None of these is the default, so all three must change. kPartner stays at A, which lets kCheck
  // return to Off without a question.
  SetNumber(kCheck, 1);
  SetNumber(kStatuses, 3);
  SetNumber(kRadio, 2);
  HWND page = OpenRows(rows, 3);
  HandlerContext context = Context(page);
  // Row 0 is only the row passed in; the reset covers the settings of the whole page.
  EXPECT_EQ(RestorePageDefaults(&context, &rows[0]), 1);
  EXPECT_EQ(Number(kCheck), 0);
  EXPECT_EQ(Number(kStatuses), 0);
  EXPECT_EQ(Number(kRadio), 0);
  ASSERT_NE(context.changedIds, nullptr);
  for (WORD id : {kCheck, kStatuses, kRadio}) EXPECT_TRUE(IsSettingInChangedList(context.changedIds, id)) << id;
  EXPECT_EQ(context.changed, 1);
  // The list of changed settings is a global block that the caller frees.
  GlobalFree(context.changedIds);
  EXPECT_TRUE(pk::seams::MessageBoxCalls().empty());
  // The common defaults button does the same and the page shows it.
  SetNumber(kCheck, 1);
  // SetNumber bypasses the controls, so the page is activated again to load the 1 before the
  // defaults button is clicked.
  Notify(page, PSN_SETACTIVE);
  pk::ui::ClickItem(page, 1090);
  EXPECT_EQ(Number(kCheck), 0);
  EXPECT_EQ(pk::ui::CheckState(GetDlgItem(page, 5201)), BST_UNCHECKED);
}

TEST_F(ButtonActionsTest, DefaultsThatConflictAreConfirmedAndCancelRestoresTheSettingsByteForByte) {
  static const ControlRow rows[] = {Row(5201, kCheckItem, kKindCheckBox, nullptr)};
  SetNumber(kCheck, 1);
  SetNumber(kPartner, 1);  // B: refuses kCheck's default
  HWND page = OpenRows(rows, 1);
  // Both blocks are copied whole after the page has opened, so the comparison covers settings the
  // test does not name and ignores what opening may have written.
  const std::vector<BYTE> devMode(static_cast<BYTE*>(sheet_->working.devMode),
                                  static_cast<BYTE*>(sheet_->working.devMode) + kWorkingDevModeSize);
  const std::vector<BYTE> settings(static_cast<BYTE*>(sheet_->working.settings),
                                   static_cast<BYTE*>(sheet_->working.settings) + kPrinterSettingsBlockSize);
  HandlerContext context = Context(page);
  pk::seams::QueueMessageBoxAnswer(IDCANCEL);
  RestorePageDefaults(&context, &rows[0]);
  auto calls = pk::seams::MessageBoxCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].text.find(u"Partner"), std::u16string::npos);
  EXPECT_EQ(std::memcmp(sheet_->working.devMode, devMode.data(), devMode.size()), 0);
  EXPECT_EQ(std::memcmp(sheet_->working.settings, settings.data(), settings.size()), 0);
  // A cancelled restore leaves no list behind, so there is nothing to free and the same context
  // can be used again.
  EXPECT_EQ(context.changedIds, nullptr);

  pk::seams::QueueMessageBoxAnswer(IDOK);
  RestorePageDefaults(&context, &rows[0]);
  EXPECT_EQ(Number(kCheck), 0);
  // kPartner has no row on this page. Accepting the message resets it from B to A as well, since B
  // refuses kCheck's Off, and the list then names both settings.
  EXPECT_EQ(Number(kPartner), 0);
  ASSERT_NE(context.changedIds, nullptr);
  EXPECT_TRUE(IsSettingInChangedList(context.changedIds, kCheck));
  EXPECT_TRUE(IsSettingInChangedList(context.changedIds, kPartner));
  GlobalFree(context.changedIds);
}

constexpr ButtonAction kNothing{kActionNothing, nullptr};

TEST_F(ButtonActionsTest, AButtonTakesTheStatusOfItsSettingAndAReadOnlySheetDisablesIt) {
  static const ControlRow rows[] = {Row(5301, kStatesItem, kKindPushButton, &kNothing)};
  SetNumber(kStates, 3);  // status 3: shown and enabled
  HWND page = OpenRows(rows, 1);
  EXPECT_TRUE(pk::ui::Enabled(GetDlgItem(page, 5301)));
  HandlerContext context = Context(page);
  // Only this local context becomes read-only; the page itself was opened with permission 1.
  context.permission = 0;
  EXPECT_EQ(UpdateButtonState(&context, PSN_SETACTIVE, nullptr, &rows[0]), 0);
  EXPECT_FALSE(pk::ui::Enabled(GetDlgItem(page, 5301)));
  // WM_COMMAND is not a state update, so the call answers 1 where activation answered 0.
  EXPECT_EQ(UpdateButtonState(&context, WM_COMMAND, nullptr, &rows[0]), 1);
  // A missing row or block answers as the action does.
  EXPECT_EQ(RunButtonAction(&context, WM_COMMAND, 0, nullptr, nullptr), 1);
  static const ControlRow bare = Row(5302, nullptr, kKindPushButton, nullptr, 0);
  EXPECT_EQ(RunButtonAction(&context, WM_COMMAND, 0, nullptr, &bare), 0);
}

}  // namespace
}  // namespace pk::test
