// Pages over a writer-made model with real constraints: what the statuses
// the engine gives make of controls and labels after activation, which items
// a re-evaluation touches, and changes that go through the conflict actions
// with the layer's scripted message boxes.
#include <string>

#include "page_harness.h"
#include "platform/ui/user.h"
#include "platform/win/base/win_seams.h"
#include "settings/access/setting_names.h"

namespace pk::test {
namespace {

// Gives its control the state of the current item, as a control kind does.
LRESULT StateRow(HandlerContext* context, UINT message, WPARAM, LPARAM, const ControlRow* row, const void*) {
  // Runs at activation and at a refresh, because both follow an evaluation that may have changed
  // the status. Other messages leave the control as it is.
  if (message == PSN_SETACTIVE || message == kMsgRefresh)
    SetControlState(GetDlgItem(context->window, row->controlId), GetCurrentItemStatus(context, row));
  return 0;
}

constexpr RowItem kDuplex[] = {{setting_id::kDmDuplex, kItemEvaluateAll | kItemEvaluateCurrent}};
constexpr RowItem kPagesPerSheet[] = {{setting_id::kPagesPerSheet, kItemEvaluateAll | kItemEvaluateCurrent}};
// Without the flag for current items a re-evaluation passes this item by; the test on stale marks
// relies on that.
constexpr RowItem kOrientation[] = {{setting_id::kDmOrientation, kItemEvaluateAll}};
// The order matters to the tests, which reach duplex as row 0. The labels 2101 to 2103 follow the
// state of their rows.
const ControlRow kRows[] = {
    {1101, 1, kDuplex, 1, StateRow, nullptr, 2101, kNoControl, nullptr},
    {1102, 1, kPagesPerSheet, 1, StateRow, nullptr, 2102, kNoControl, nullptr},
    {1103, 1, kOrientation, 1, StateRow, nullptr, 2103, kNoControl, nullptr},
};
constexpr INT kNoFurther[] = {kNoControl};
constexpr INT kNoHelp[] = {0, 0};
// Not constant, because the framework keeps its needsInit mark in the set. That mark outlives a
// test and is cleared in SetUp.
PageControlSet gSet{kRows, 3, 1100, kNoHelp, kNoFurther, 0};
const PageInfo kInfo{521, nullptr, 1, kNoControl, nullptr, 0, 1};
const PageEntry kPages[] = {{1, &gSet, &kInfo}};

// The value must carry the same type as the options of its setting: pages per sheet uses unsigned
// 16-bit values, the other two signed ones. Is(kPagesPerSheet, 2) thus matches the option written
// as U16(2).
ddd::Condition Is(uint16_t id, int16_t value) {
  return ddd::Condition{
      0, 1, id,
      id == setting_id::kPagesPerSheet ? ddd::Value::U16(static_cast<uint16_t>(value)) : ddd::Value::I16(value)};
}

// Duplex short edge is hidden in landscape and shown disabled in portrait;
// long edge with two pages per sheet asks and then prints one.
ddd::ModelWriter ConstrainedWriter() {
  using ddd::Text;
  using ddd::Value;
  ddd::ModelWriter w;
  w.modelName = "Constrained pages";
  // Duplex 3 together with orientation 2. The last list holds the way out, which puts duplex back
  // to 1.
  const uint16_t hidden =
      w.AddConstraint(7, Is(setting_id::kDmDuplex, 3), kConflictStatusHidden, Text::Plain("Short edge landscape"),
                      {ddd::Chained{Is(setting_id::kDmOrientation, 2), 3}}, {Is(setting_id::kDmDuplex, 1)});
  // The same duplex value with orientation 1, so the orientation alone decides between hidden and
  // disabled.
  const uint16_t disabled =
      w.AddConstraint(7, Is(setting_id::kDmDuplex, 3), kConflictStatusDisabled, Text::Plain("Short edge portrait"),
                      {ddd::Chained{Is(setting_id::kDmOrientation, 1), 3}}, {Is(setting_id::kDmDuplex, 1)});
  // Here the way out changes the other setting: duplex keeps the wanted 2 and pages per sheet
  // drops to 1.
  const uint16_t asks =
      w.AddConstraint(7, Is(setting_id::kDmDuplex, 2), kConflictStatusAsk, Text::Plain("Long edge"),
                      {ddd::Chained{Is(setting_id::kPagesPerSheet, 2), 3}}, {Is(setting_id::kPagesPerSheet, 1)});
  const uint16_t portrait = w.AddOption(14, Text::Plain("Portrait"), 0, 0, Value::I16(1));
  const uint16_t landscape = w.AddOption(14, Text::Plain("Landscape"), 0, 0, Value::I16(2));
  w.AddFeature(4, setting_id::kDmOrientation, Text::Plain("Orientation"), 1, 1, {portrait, landscape});
  const uint16_t one = w.AddOption(14, Text::Plain("1"), 0, 0, Value::U16(1));
  const uint16_t two = w.AddOption(14, Text::Plain("2"), 0, 0, Value::U16(2));
  w.AddFeature(4, setting_id::kPagesPerSheet, Text::Plain("Pages per sheet"), 1, 1, {one, two});
  const uint16_t off = w.AddOption(14, Text::Plain("Off"), 0, 0, Value::I16(1));
  const uint16_t longEdge = w.AddOption(14, Text::Plain("Long edge"), 0, 0, Value::I16(2), 0, {asks});
  // An option names the constraints that bear on it, and short edge has two. The feature below
  // lists all three, and its option order gives the choice indexes the tests use: off 0, long edge
  // 1, short edge 2.
  const uint16_t shortEdge = w.AddOption(14, Text::Plain("Short edge"), 0, 0, Value::I16(3), 0, {hidden, disabled});
  w.AddFeature(4, setting_id::kDmDuplex, Text::Plain("Two-sided"), 1, 1, {off, longEdge, shortEdge}, 0,
               {asks, hidden, disabled});
  return w;
}

class PageConstraintsTest : public PageHarness {
 protected:
  // The model is put in place before a test opens its sheet, since the choice lists and
  // constraints of the page come from it.
  void SetUp() override {
    PageHarness::SetUp();
    UseModel(ConstrainedWriter());
    gSet.needsInit = 0;
  }
  // Writes straight into the working copies without asking the conflict engine, so a test can set
  // up combinations that the engine would refuse or change.
  void Write(WORD id, int16_t value) {
    ASSERT_EQ(SetSettingValue(id, sheet_->working.devMode, sheet_->working.settings, kSettingTypeInt16, 2, &value), 0);
  }
  void WriteU16(WORD id, uint16_t value) {
    ASSERT_EQ(SetSettingValue(id, sheet_->working.devMode, sheet_->working.settings, kSettingTypeUInt16, 2, &value), 0);
  }
  HWND Open() {
    MakeSheet(kPages, 1);
    return OpenPage(1, kDialogTopPage);
  }
};

TEST_F(PageConstraintsTest, StatusesOfTheEngineHideOrDisableControlsAndLabelsAtActivation) {
  HWND page = Open();
  HWND control = GetDlgItem(page, 1101);
  HWND label = GetDlgItem(page, 2101);
  struct Case {
    int16_t orientation, duplex;
    INT status;
    bool visible, enabled;
  };
  // The free case comes last on purpose of the check: it shows that a control hidden and disabled
  // by the earlier rounds comes back.
  for (const Case& c :
       {Case{2, 3, kConflictStatusHidden, false, false}, Case{1, 3, kConflictStatusDisabled, true, false},
        Case{2, 1, kConflictStatusFree, true, true}}) {
    Write(setting_id::kDmOrientation, c.orientation);
    Write(setting_id::kDmDuplex, c.duplex);
    // The writes above change values only; activation evaluates them and lets the rows and labels
    // take the new status.
    Notify(page, PSN_SETACTIVE);
    EXPECT_EQ(GetConstraintStatus(sheet_, setting_id::kDmDuplex), c.status) << c.orientation << " " << c.duplex;
    EXPECT_EQ(IsWindowVisible(control) != FALSE, c.visible) << c.orientation << " " << c.duplex;
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.enabled) << c.orientation << " " << c.duplex;
    EXPECT_EQ(IsWindowVisible(label) != FALSE, c.visible) << c.orientation << " " << c.duplex;
    EXPECT_EQ(IsWindowEnabled(label) != FALSE, c.enabled) << c.orientation << " " << c.duplex;
  }
  // The label names the feature whatever its state.
  EXPECT_EQ(pk::ui::Text(label), u"Two-sided:");
}

TEST_F(PageConstraintsTest, AReevaluationTakesEveryItemFlaggedForItNotOnlyTheChangedOnes) {
  HWND page = Open();
  Write(setting_id::kDmOrientation, 2);
  Write(setting_id::kDmDuplex, 1);
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 1);
  // A mark that differs from the statuses expected below. Where it is still found after an
  // evaluation, that entry was not touched.
  constexpr WORD kStale = 0x77;
  auto markStale = [this](WORD id) {
    SetConstraintStatus(sheet_, id, kStale);
    for (INT i = 0; i < FindConstraintRecord(sheet_, id)->count; ++i) SetChoiceStatus(sheet_, id, i, kStale);
  };
  for (WORD id : {setting_id::kDmOrientation, setting_id::kPagesPerSheet, setting_id::kDmDuplex}) markStale(id);
  // Short edge is now current; the change list names pages per sheet only.
  Write(setting_id::kDmDuplex, 3);
  // The slots still hold the values of the activation. They must be read again before the
  // evaluation, or duplex would be judged with its old value 1 instead of 3.
  RefreshItemValues(&context);
  SelectCurrentItems(&context);
  const WORD changed[] = {setting_id::kPagesPerSheet, 0};
  ASSERT_EQ(EvaluatePageConstraints(&context, kItemEvaluateCurrent, changed), 1);
  // Duplex is evaluated although it is not listed: its current choice only.
  EXPECT_EQ(GetConstraintStatus(sheet_, setting_id::kDmDuplex), kConflictStatusHidden);
  // Index 2 is short edge, the current choice; off and long edge keep their marks.
  EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmDuplex, 2), kConflictStatusHidden);
  EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmDuplex, 0), kStale);
  EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmDuplex, 1), kStale);
  EXPECT_EQ(GetConstraintStatus(sheet_, setting_id::kPagesPerSheet), kConflictStatusFree);
  // Orientation asks for evaluation at activation only.
  EXPECT_EQ(GetConstraintStatus(sheet_, setting_id::kDmOrientation), kStale);

  // An item whose value is none of its choices has only its overall result.
  markStale(setting_id::kDmDuplex);
  // With no choice index there is no choice entry to update, but the value 3 in the slot still
  // conflicts with landscape, so the overall status is hidden.
  GetCurrentItemSlot(&context, &kRows[0])->choiceIndex = -1;
  ASSERT_EQ(EvaluatePageConstraints(&context, kItemEvaluateCurrent, nullptr), 1);
  EXPECT_EQ(GetConstraintStatus(sheet_, setting_id::kDmDuplex), kConflictStatusHidden);
  for (INT i = 0; i < 3; ++i) EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmDuplex, i), kStale) << i;

  // Activation takes every choice of every item flagged for it.
  for (WORD id : {setting_id::kDmOrientation, setting_id::kPagesPerSheet, setting_id::kDmDuplex}) markStale(id);
  ASSERT_EQ(EvaluatePageConstraints(&context, kItemEvaluateAll, nullptr), 1);
  for (WORD id : {setting_id::kDmOrientation, setting_id::kPagesPerSheet, setting_id::kDmDuplex})
    for (INT i = 0; i < FindConstraintRecord(sheet_, id)->count; ++i) EXPECT_NE(GetChoiceStatus(sheet_, id, i), kStale);
  EXPECT_EQ(GetChoiceStatus(sheet_, setting_id::kDmDuplex, 2), kConflictStatusHidden);
}

TEST_F(PageConstraintsTest, AChangeThatAsksFollowsTheAnswerOfTheMessageBox) {
  HWND page = Open();
  // Two pages per sheet with duplex off is free of conflict; asking for long edge then meets the
  // constraint that asks.
  WriteU16(setting_id::kPagesPerSheet, 2);
  Write(setting_id::kDmDuplex, 1);
  Notify(page, PSN_SETACTIVE);
  HandlerContext context = ContextOf(page, 1);
  ItemSlot* slot = GetCurrentItemSlot(&context, &kRows[0]);
  ASSERT_NE(slot, nullptr);
  const int16_t longEdge = 2;
  WORD* list = nullptr;

  const size_t before = pk::seams::MessageBoxCalls().size();
  // The answer is queued first because the message box appears inside the call. Cancel gives -1,
  // no list, and both settings as they were.
  pk::seams::QueueMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(TryChangeSetting(&context, &kRows[0], slot, &longEdge, &list), -1);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(pk::seams::MessageBoxCalls().size(), before + 1);
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kDmDuplex), 1);
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kPagesPerSheet), 2);

  pk::seams::QueueMessageBoxAnswer(IDOK);
  // OK carries out the way out of the constraint: duplex becomes 2 and pages per sheet 1. Both ids
  // are in the list, which the caller has to free.
  EXPECT_EQ(TryChangeSetting(&context, &kRows[0], slot, &longEdge, &list), 1);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsSettingInChangedList(list, setting_id::kDmDuplex));
  EXPECT_TRUE(IsSettingInChangedList(list, setting_id::kPagesPerSheet));
  GlobalFree(list);
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kDmDuplex), 2);
  EXPECT_EQ(Read16(context.devMode, context.settings, setting_id::kPagesPerSheet), 1);
  // The busy mark must be clear after a refused and an accepted change, or later changes would be
  // taken for nested ones.
  EXPECT_EQ(sheet_->state->changeBusy, 0);
}

}  // namespace
}  // namespace pk::test
