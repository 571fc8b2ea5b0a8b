// Document page 2: print quality and resolution, four colour adjustments of
// which one row set edits whichever one setting AdjustmentSelect selects (while OptionGroupMode is on),
// the colour sample, and a further image value with an access-key label.
#include "platform/ui/win_dialog.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/pages/document_pages.h"
#include "printer_interface/pages/preview_controls.h"
#include "settings/conflict_actions/setting_texts.h"
#include "settings/defaults/setting_defaults.h"
#include "settings/services/module_state.h"
#include "settings/access/setting_names.h"

namespace {

// Describes page 2 as a table of control rows and supplies the handlers that differ from the
// generic behaviour. Five rows share one list of four adjustments, and their handler moves each
// row's current index to the selected adjustment before the generic handler works on it. The reset
// button restores the page's defaults and, for one output mode, also resets the quality setting
// and tells the user. The page procedure runs the framework's first and then keeps one button
// hidden.
constexpr WORD kAdjustSeparately = 482;
constexpr WORD kAdjustItem = 272;
constexpr WORD kOutputMode = 271;
constexpr WORD kQuality = 14;
// A value of setting 271, not the setting numbered 1032 that page 1 reads.
constexpr uint64_t kOutputModeResetsQuality = 1032;
constexpr UINT kFeatureLabelExtra = 5214;

constexpr WORD kEval = kItemEvaluateAll | kItemEvaluateCurrent;
constexpr RowItem kPrintQualityAndYResolutionItems[] = {{setting_id::kPrintQualityAndYResolution, kEval}};
// The adjustment of each colour range (272 = 0, 1, 2), then the common one.
constexpr RowItem kAdjustments[] = {{setting_id::kOptionGroup9, kEval},
                                    {setting_id::kOptionGroup10, kEval},
                                    {setting_id::kOptionGroup11, kEval},
                                    {setting_id::kOptionGroup8, kEval}};
constexpr RowItem kMonochromeModeItems[] = {{setting_id::kMonochromeMode, kEval}};
constexpr RowItem kPassedOn333Items[] = {{setting_id::kPassedOn333, kEval}};
constexpr RowItem kForegroundGreyModeItems[] = {{setting_id::kForegroundGreyMode, kEval}};
constexpr RowItem kSharpnessItems[] = {{setting_id::kSharpness, kEval}};

constexpr ListControlParams kChoiceList{kListModeChoices, 0, 0, kListStateBitmaps, nullptr, nullptr};
constexpr ValueTextParams kStateOnly{kValueTextState, kNoControl};
constexpr ScrollBarParams kAdjustBar{1, 20};
constexpr SpinParams kPlainSpin{0};
// The adjustments accept a sign; kValueEdit, used for the sharpness value, does not.
constexpr EditControlParams kAdjustEdit{kEditNumber | kEditSigned, 4, nullptr, nullptr, 0xFF};
constexpr EditControlParams kValueEdit{kEditNumber, 2, nullptr, nullptr, 0xFF};
// Edit rows pass the address of this pointer, one level more than the list rows, which pass their
// block directly. Passing &kAdjustEdit itself would still compile, since params is untyped, but
// would be misread.
constexpr const EditControlParams* kAdjustEditBlock = &kAdjustEdit;
constexpr const EditControlParams* kValueEditBlock = &kValueEdit;
constexpr ButtonAction kResetButton{kActionDefaults, nullptr};
constexpr BYTE kKeepOnReadOnly = kRowKeepOnReadOnly;

// Sets the option to null, so a row that needs an option, or has no items, is written out as a
// full ControlRow, as 1082's neighbours 1090 and 1282 are.
#define PK_ROW(control, items, kind, handler, params, label, string)                                            \
  ControlRow {                                                                                                  \
    control, static_cast<INT>(sizeof(items) / sizeof((items)[0])), items, kind, handler, params, label, string, \
        nullptr                                                                                                 \
  }

// The five rows over kAdjustments must all use AdjustmentItemHandler, because the current index is
// set row by row; one without it could show or edit a different adjustment from the others. The
// four sharpness rows have a single item and need no such step.
const ControlRow kPage2Rows[] = {
    PK_ROW(1081, kPrintQualityAndYResolutionItems, kKindComboBox, nullptr, &kChoiceList, 1078, 409),
    ControlRow{1090, 0, nullptr, kKindPushButton, &QualityResetButtonHandler, &kResetButton, kNoControl, kNoControl,
               nullptr},
    ControlRow{1282, 0, nullptr, kKindCustom, &PreviewControlHandler, nullptr, kNoControl, kNoControl,
               &kKeepOnReadOnly},
    PK_ROW(1150, kAdjustments, kKindValueText, &AdjustmentItemHandler, &kStateOnly, kNoControl, kNoControl),
    PK_ROW(1151, kAdjustments, kKindValueText, &AdjustmentItemHandler, &kStateOnly, kNoControl, kNoControl),
    PK_ROW(1104, kAdjustments, kKindScrollBar, &AdjustmentItemHandler, &kAdjustBar, 1107, 406),
    PK_ROW(1103, kAdjustments, kKindEdit, &AdjustmentItemHandler, &kAdjustEditBlock, 1107, 406),
    PK_ROW(5159, kAdjustments, kKindSpin, &AdjustmentItemHandler, &kPlainSpin, kNoControl, kNoControl),
    PK_ROW(1765, kMonochromeModeItems, kKindCheckBox, nullptr, nullptr, 1765, 408),
    PK_ROW(1080, kPassedOn333Items, kKindComboBox, nullptr, &kChoiceList, 1077, 414),
    PK_ROW(5161, kForegroundGreyModeItems, kKindComboBox, nullptr, &kChoiceList, 5162, 411),
    PK_ROW(5164, kSharpnessItems, kKindEdit, nullptr, &kValueEditBlock, kNoControl, kNoControl),
    PK_ROW(5163, kSharpnessItems, kKindValueText, &FeatureLabelHandler, &kStateOnly, kNoControl, 402),
    PK_ROW(5165, kSharpnessItems, kKindSpin, &ReadOnlyBuddySpinHandler, &kPlainSpin, kNoControl, kNoControl),
    PK_ROW(5166, kSharpnessItems, kKindValueText, nullptr, &kStateOnly, kNoControl, kNoControl),
};
#undef PK_ROW

bool IsActivation(UINT message) { return message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh; }

// Gives 0 when the context supplies no generic handler.
LRESULT RunGeneric(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                   const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}

}  // namespace

// Picks the adjustment before the generic handler runs, so that the value shown belongs to the new
// item. If either setting cannot be read, it returns 1 and skips the generic handler, leaving the
// row as it was.
LRESULT AdjustmentItemHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                              const ControlRow* row, const void* params) {
  if (IsActivation(message)) {
    uint64_t separately = 0, item = 0;
    if (!ReadPageSetting(context, kAdjustSeparately, &separately) || !ReadPageSetting(context, kAdjustItem, &item))
      return 1;
    // The mask keeps the position between 0 and 65535, so only the upper bound needs a test.
    const INT position = static_cast<INT>(item & 0xFFFF);
    // With setting 482 on and 272 = 1 the index becomes 1, kOptionGroup10. With 482 off it is 4 -
    // 1 = 3, the common kOptionGroup8, which must therefore stay last. A position of 4 or more
    // leaves the index alone, even when 482 is off.
    if (row && position < row->itemCount) SetRowCurrentIndex(context, row, separately ? position : row->itemCount - 1);
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

// Writes the label on activation and refresh, then lets the generic handler see the message in
// every case.
LRESULT FeatureLabelHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* params) {
  if (IsActivation(message) && context && row) {
    WCHAR extra[kLabelChars] = {};
    WCHAR label[kLabelChars] = {};
    LoadStringW(GetResourceModule(), kFeatureLabelExtra, extra, kLabelChars);
    // The label is built for the setting of the row's current item. Without a slot, or if building
    // fails, the control keeps its present text.
    const ItemSlot* slot = GetCurrentItemSlot(context, row);
    if (slot && BuildFeatureLabel(context, slot->settingId, extra, row->stringId, label))
      SetWindowTextW(GetDlgItem(context->window, row->controlId), label);
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

// Acts on a click only: any other message returns 0 without reaching the generic handler, unlike
// in the other handlers here.
LRESULT QualityResetButtonHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* params) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || !context) return 0;
  // The output mode as it was before the page's defaults come back.
  uint64_t mode = 0;
  // If the mode cannot be read, nothing is reset at all.
  if (!ReadPageSetting(context, kOutputMode, &mode)) return 1;
  // Carries out kActionDefaults from the row's parameters. Setting 271 may change here, so reading
  // the mode afterwards could miss the value 1032 that decides the next step.
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  if ((mode & 0xFFFF) != kOutputModeResetsQuality) return result;
  // A failure here returns 1, but the defaults restored just before stay in place.
  if (!ResetSettingToDefault(context->model, context->devMode, kQuality, context->settings)) return 1;
  // Built for the message text, which is formatted after the reset and so shows the value quality
  // now has.
  const SettingsContext settings{context->model, context->devMode, context->settings};
  HMODULE module = GetResourceModule();
  WCHAR* text = nullptr;
  // Without a text the user gets no message, but the reset stands.
  if (FormatSettingNameAndValue(&text, module, &settings, kQuality) && text) {
    WCHAR caption[128] = {};
    LoadStringW(module, kWarningCaptionString, caption, 128);
    MessageBoxW(context->window, text, caption, MB_ICONINFORMATION);
    // The text belongs to this function once formatted, and the message box is modal, so it is no
    // longer in use here.
    GlobalFree(text);
  }
  return result;
}

// "Colour..." would open the colour sub-dialogs (sets 10, 12, 25 and 26),
// which this library does not have: a button that opens nothing is not shown.
constexpr INT kColourButton = 1575;

// Hides the button after the framework has handled the message, so that the framework's own work
// cannot leave it visible. The framework's result is returned unchanged.
INT_PTR DocumentPage2Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const INT_PTR result = RunPageProcedure(window, message, wParam, lParam, 2, kDialogTopPage);
  // WM_NOTIFY brings the property sheet's notifications, page activation among them, so the button
  // is hidden again each time and not just at creation.
  if (message == WM_INITDIALOG || message == WM_NOTIFY)
    if (HWND colour = GetDlgItem(window, kColourButton)) {
      // Disabled too, because a hidden button that is enabled can still answer its access key.
      EnableWindow(colour, FALSE);
      ShowWindow(colour, SW_HIDE);
    }
  return result;
}

// The count follows the array's size, so a new row is reported without further change. The array
// is static and stays owned by this module; count may be null.
const ControlRow* DocumentPage2Rows(UINT* count) {
  if (count) *count = sizeof kPage2Rows / sizeof kPage2Rows[0];
  return kPage2Rows;
}
