// Document page 0: paper size and output paper, scaling with an automatic
// percent while scaling is off, copies, orientation, pages per sheet, the
// output route and the buttons to the about dialog and the margins and
// offsets dialog; and the labels with access keys the document pages share.
#include <algorithm>
#include <cmath>

#include "platform/ui/win_controls.h"
#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "printer_interface/controls/control_kinds.h"
#include "printer_interface/controls/kind_support.h"
#include "printer_interface/favourites/favorites_state.h"
#include "printer_interface/pages/about_dialog.h"
#include "printer_interface/pages/document_pages.h"
#include "printer_interface/pages/preview_controls.h"
#include "printer_interface/text/measurement_text.h"
#include "settings/access/setting_access.h"
#include "settings/conflict_actions/conflict_messages.h"
#include "settings/devmode/setting_sync.h"
#include "settings/model/model_format.h"
#include "settings/model/model_interface.h"
#include "settings/model/model_queries.h"
#include "settings/model/model_records.h"
#include "settings/services/module_state.h"
#include "settings/services/user_paper.h"
#include "settings/access/setting_names.h"

namespace {

// Binds the controls of document page 0 to settings through one constant row table and supplies
// handlers for the rows that need more than the generic behaviour of their kind. A message reaches
// a row's handler, which does its own work before or after passing it on through RunGeneric. On
// activation the handlers read the settings again, so the automatic percent, the read-only boxes,
// the paper lists and the range and unit labels follow changes made elsewhere. They share the
// sheet's state: choice lists, constraint records, the measuring unit and the busy flag that holds
// back the paper fit check while a change runs. InstallDocumentPages hands the rows and procedures
// to the page tables.
constexpr WORD kScalingOn = 449;
constexpr WORD kDocumentPaper = 8;
constexpr WORD kOutputPaper = 262;
constexpr INT kScalingCheck = 1184;
constexpr INT kSheetOkButton = 1;
constexpr DWORD kModelKeepsCopiesBox = 0x4000;

// ---- Automatic scale --------------------------------------------------------------------------

constexpr WORD kFixedRatioPapers[] = {8, 11, 9, 12, 13};  // A3, A5, A4, B4, B5
// The row is the document paper and the column the output paper, both in the order of
// kFixedRatioPapers, so the three orders must change together. A4 onto A3 reads [2][0] and gives
// 141; A3 onto A4 reads [0][2] and gives 71.
constexpr LONG kFixedRatioPercent[5][5] = {
    {100, 50, 71, 87, 61},      // A3
    {200, 100, 141, 173, 122},  // A5
    {141, 70, 100, 122, 86},    // A4
    {115, 58, 82, 100, 70},     // B4
    {163, 81, 115, 141, 100},   // B5
};

// Gives the position of the paper code in the ratio table, or -1 for a paper outside it. Code 9
// gives 2. The caller must test for -1 before indexing.
int FixedRatioIndex(WORD code) {
  for (int i = 0; i < 5; ++i)
    if (kFixedRatioPapers[i] == code) return i;
  return -1;
}

// Frees the loaded record when the scope ends, so the early returns of PrintableSize need no
// clean-up of their own. It must stay the single owner, because a copy would free the same record
// a second time.
struct OwnedRecord {
  ModelRecord* record = nullptr;
  ~OwnedRecord() {
    if (record) FreeModelRecord(&record, -1);
  }
};

// Widens a setting to LONG by its stored type: a 16-bit value is sign-extended, so 0xFFFF becomes
// -1, and other types give their low 32 bits. On failure it returns false and leaves the output
// untouched.
bool ReadNumber(const void* devMode, const void* settings, WORD id, LONG* out) {
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t v = 0;
  if (GetSettingValue(id, devMode, settings, &type, &size, &v) != 0) return false;
  *out = type == kSettingTypeInt16 ? static_cast<int16_t>(v) : static_cast<LONG>(static_cast<uint32_t>(v));
  return true;
}

// The printable size of a paper: the third pair's first point for a fixed
// paper; a user paper's own size less its unprintable margins, capped by
// the third pair's second point.
bool PrintableSize(DeviceModel* model, const void* devMode, const void* settings, WORD code, LONG* width,
                   LONG* length) {
  if (!model) return false;
  OwnedRecord paper;
  if (LoadModelRecordByKey(false, model->primary, model->secondary, kRecordPaper, code, 0, &paper.record) != 0)
    return false;
  // Both points come from the paper record, so they are used only while the owner above still
  // holds it.
  const PointItem* low = GetPaperRecordPoint5(paper.record);
  const PointItem* high = GetPaperRecordPoint6(paper.record);
  if (!low || !high) return false;
  if (!IsUserPaperCode(code)) {
    *width = low->x;
    *length = low->y;
    return true;
  }
  // A user paper's width and length are kept in settings of their own, whose ids are looked up
  // from the paper code; the record supplies only the margins and the upper limit.
  SettingId widthId = 0, lengthId = 0, nameId = 0;
  const uint32_t value = code;
  if (!GetUserPaperSettingIds(&value, kSettingTypeUInt32, &widthId, &lengthId, &nameId, nullptr)) return false;
  LONG w = 0, l = 0;
  if (!ReadNumber(devMode, settings, widthId, &w) || !ReadNumber(devMode, settings, lengthId, &l)) return false;
  // The two points are the margins on opposite sides, so both are taken off. A width of 2100 with
  // margins of 50 and 50 leaves 2000, or the record's limit if that is lower. The result can be
  // zero or negative, which AutoScalePercent turns down.
  PointItem first{}, second{};
  if (GetPaperRecordPair2(paper.record, &first, &second) != 0) return false;
  *width = std::min<LONG>(w - (first.x + second.x), high->x);
  *length = std::min<LONG>(l - (first.y + second.y), high->y);
  return true;
}

// ---- Edit and label parameter blocks ----------------------------------------------------------

constexpr EditControlParams kScaleEdit{kEditNumber, 3, nullptr, nullptr, 0xFF};
constexpr EditControlParams kCopiesEdit{kEditNumber, 2, nullptr, nullptr, 0xFF};
constexpr EditControlParams kShiftEdit{kEditNumber | kEditLengthUnit, 5, nullptr, nullptr, 0xFF};
// The edit rows pass the address of these pointers rather than of the blocks, one level of
// indirection more than the list, text and spin rows. The handlers take an untyped pointer, so the
// compiler would not notice a row that passed the block itself.
constexpr const EditControlParams* kScaleEditBlock = &kScaleEdit;
constexpr const EditControlParams* kCopiesEditBlock = &kCopiesEdit;
constexpr const EditControlParams* kShiftEditBlock = &kShiftEdit;
constexpr ListControlParams kChoiceList{kListModeChoices, 0, 0, kListStateBitmaps, nullptr, nullptr};
constexpr ValueTextParams kStateOnly{kValueTextState, kNoControl};
constexpr SpinParams kPlainSpin{0};
constexpr INT kPositionButtons[] = {1035, 1036};
// The rows of 1035 and 1036 share this block, which lists both buttons of the group; the count has
// to match the array.
constexpr RadioControlParams kPositionRadios{2, kPositionButtons};

// Buttons to the about dialog (page id 7, its own procedure) and the margins
// and offsets dialog (14).
constexpr ButtonAction kAboutButton{kActionSubDialog, &kAboutDialogSpec};
constexpr SubDialogEntry kMarginsEntry[] = {{kMarginsTemplate, &MarginsDialogProcedure, kMarginsPageId, kNoControl}};
constexpr SubDialogSpec kMarginsSpec{kMarginsEntry, 1, kNoControl, 0, 0};
constexpr ButtonAction kMarginsButton{kActionSubDialog, &kMarginsSpec};

// Row bitmaps of the picture controls.
constexpr RowPictureParams kPicture1105{1013};
constexpr RowPictureParams kPicture1762{1016};
constexpr RowPictureParams kPicture1763{1012};

constexpr BYTE kKeepOnReadOnly = kRowKeepOnReadOnly;
constexpr WORD kEval = kItemEvaluateAll | kItemEvaluateCurrent;

constexpr RowItem kScalingOnItems[] = {{setting_id::kScalingOn, kEval}};
constexpr RowItem kScalePercentItems[] = {{setting_id::kScalePercent, kEval}};
constexpr RowItem kDmCopiesItems[] = {{setting_id::kDmCopies, kEval}};
constexpr RowItem kDmPaperSizeItems[] = {{setting_id::kDmPaperSize, kEval}};
constexpr RowItem kOutputPaperSizeItems[] = {{setting_id::kOutputPaperSize, kEval}};
constexpr RowItem kPosterOnlyItems[] = {{setting_id::kPosterOnly, kEval}};
constexpr RowItem kLongPaperLengthItems[] = {{setting_id::kLongPaperLength, kEval}};
constexpr RowItem kOutputModeAutoItems[] = {{setting_id::kOutputModeAuto, kEval}};
constexpr RowItem kPagesPerSheetItems[] = {{setting_id::kPagesPerSheet, kEval}};
constexpr RowItem kPagesPerSheetCodeItems[] = {{setting_id::kPagesPerSheetCode, kEval}};
constexpr RowItem kDmOrientationItems[] = {{setting_id::kDmOrientation, kEval}};
constexpr RowItem kPjlPaperSizeModeItems[] = {{setting_id::kPjlPaperSizeMode, kEval}};
constexpr RowItem kSaveToFileModeItems[] = {{setting_id::kSaveToFileMode, kEval}};
constexpr RowItem kPreviewModeItems[] = {{setting_id::kPreviewMode, kEval}};
constexpr RowItem kImageRotateItems[] = {{setting_id::kImageRotate, kEval}};
// The settings the pictures and the layout follow, bound without a control.
constexpr RowItem kBoundOnly[] = {{setting_id::kDmPaperSize, kEval},         {setting_id::kOutputPaperSize, kEval},
                                  {setting_id::kPaperSource, kEval},         {setting_id::kOutputOrientation, kEval},
                                  {setting_id::kDmOrientation, kEval},       {setting_id::kDmCollate, kEval},
                                  {setting_id::kPjlMediaType, kEval},        {setting_id::kDmDuplex, kEval},
                                  {setting_id::kApplicabilitySwitch, kEval}, {setting_id::kAddedSheets, kEval},
                                  {setting_id::kPagesPerSheet, kEval},       {setting_id::kPagesPerSheetCode, kEval},
                                  {setting_id::kLayoutMode, kEval},          {setting_id::kPosterTiles, kEval},
                                  {setting_id::kPosterOnly, kEval},          {setting_id::kStampNameField, kEval},
                                  {setting_id::kBookletVariant, kEval},      {setting_id::kBookletOnly, kEval},
                                  {setting_id::kPositionSource1, kEval},     {setting_id::kPositionSource2, kEval},
                                  {setting_id::kPassedOn342, kEval},         {setting_id::kPassedOn343, kEval},
                                  {setting_id::kPassedOn327, kEval},         {setting_id::kFeedHintMode, kEval},
                                  {setting_id::kImageRotate, kEval},         {setting_id::kSheetStyle, kEval}};
// Stops the build when a setting is added to or dropped from the list without this number being
// changed too. Some of these settings also belong to visible rows, which is allowed.
static_assert(sizeof kBoundOnly / sizeof kBoundOnly[0] == 26);

// The item count comes from sizeof, so items must name an array; a pointer would compile and give
// a wrong count.
#define PK_ROW(control, items, kind, handler, params, label, string, option)                                           \
  ControlRow {                                                                                                         \
    control, static_cast<INT>(sizeof(items) / sizeof((items)[0])), items, kind, handler, params, label, string, option \
  }
// For controls bound to no setting and carrying no label: the count is 0 and the item list null.
#define PK_BARE(control, kind, handler, params, option) \
  ControlRow { control, 0, nullptr, kind, handler, params, kNoControl, kNoControl, option }

// The columns of PK_ROW are control, items, kind, handler, parameters, label control, label string
// and option. Several rows may bind one setting: the copies box 1011 and its spin 1029 both hold
// kDmCopies, and the scale percent has an edit and two texts. Button 1000 is written out in full
// because it has a label but no items, which neither macro offers.
const ControlRow kPage0Rows[] = {
    PK_ROW(1184, kScalingOnItems, kKindCheckBox, nullptr, nullptr, 1184, 462, nullptr),
    PK_ROW(1010, kScalePercentItems, kKindEdit, &ScalePercentHandler, &kScaleEditBlock, kNoControl, kNoControl,
           nullptr),
    PK_ROW(1177, kScalePercentItems, kKindValueText, nullptr, &kStateOnly, 1177, 419, nullptr),
    PK_ROW(1185, kScalePercentItems, kKindValueText, nullptr, &kStateOnly, kNoControl, kNoControl, nullptr),
    PK_ROW(1011, kDmCopiesItems, kKindEdit, &CopiesEditHandler, &kCopiesEditBlock, 1327, 421, nullptr),
    PK_ROW(1029, kDmCopiesItems, kKindSpin, &ReadOnlyBuddySpinHandler, &kPlainSpin, kNoControl, kNoControl, nullptr),
    PK_ROW(1006, kDmPaperSizeItems, kKindComboBox, &PaperListHandler, &kChoiceList, 1174, 402, nullptr),
    PK_ROW(1008, kOutputPaperSizeItems, kKindComboBox, &PaperListHandler, &kChoiceList, 1175, 403, nullptr),
    PK_ROW(1035, kPosterOnlyItems, kKindRadio, nullptr, &kPositionRadios, kNoControl, kNoControl, nullptr),
    PK_ROW(1036, kPosterOnlyItems, kKindRadio, nullptr, &kPositionRadios, kNoControl, kNoControl, nullptr),
    PK_ROW(1761, kLongPaperLengthItems, kKindEdit, nullptr, &kShiftEditBlock, kNoControl, kNoControl, nullptr),
    PK_ROW(1328, kLongPaperLengthItems, kKindValueText, &RangeLabelHandler, &kStateOnly, kNoControl, 408, nullptr),
    PK_ROW(1330, kLongPaperLengthItems, kKindValueText, &UnitLabelHandler, &kStateOnly, kNoControl, kNoControl,
           nullptr),
    PK_ROW(1189, kOutputModeAutoItems, kKindCheckBox, nullptr, nullptr, 1189, 420, nullptr),
    PK_ROW(1351, kPagesPerSheetItems, kKindComboBox, nullptr, &kChoiceList, 1350, 405, nullptr),
    PK_ROW(1007, kPagesPerSheetCodeItems, kKindComboBox, nullptr, &kChoiceList, 1176, 409, nullptr),
    PK_ROW(1009, kDmOrientationItems, kKindComboBox, nullptr, &kChoiceList, 1178, 407, nullptr),
    PK_ROW(1015, kPjlPaperSizeModeItems, kKindComboBox, nullptr, &kChoiceList, 1181, 406, nullptr),
    PK_ROW(1190, kSaveToFileModeItems, kKindCheckBox, nullptr, nullptr, 1190, 440, nullptr),
    PK_ROW(1191, kPreviewModeItems, kKindCheckBox, nullptr, nullptr, 1191, 416, nullptr),
    ControlRow{1000, 0, nullptr, kKindPushButton, nullptr, &kAboutButton, 1000, 404, &kKeepOnReadOnly},
    PK_BARE(5167, kKindPushButton, nullptr, &kMarginsButton, &kKeepOnReadOnly),
    PK_BARE(1187, kKindCustom, &PreviewControlHandler, nullptr, &kKeepOnReadOnly),
    PK_BARE(1186, kKindCustom, &PreviewControlHandler, nullptr, &kKeepOnReadOnly),
    PK_ROW(kNoControl, kBoundOnly, kKindCustom, nullptr, nullptr, kNoControl, kNoControl, nullptr),
    PK_ROW(1014, kImageRotateItems, kKindComboBox, nullptr, &kChoiceList, 1180, 5051, nullptr),
    PK_BARE(1013, kKindComboBox, &HandleFavoriteSelector, nullptr, nullptr),
    PK_BARE(1355, kKindPushButton, &AddFavoriteButtonHandler, &kSaveFavoriteButton, nullptr),
    PK_BARE(1356, kKindPushButton, &OpenFavoritesEditor, &kEditFavoritesButton, &kKeepOnReadOnly),
    PK_BARE(1105, kKindCustom, &PreviewControlHandler, &kPicture1105, nullptr),
    PK_BARE(1762, kKindCustom, &PreviewControlHandler, &kPicture1762, nullptr),
    PK_BARE(1763, kKindCustom, &PreviewControlHandler, &kPicture1763, nullptr),
};
#undef PK_ROW
#undef PK_BARE

// Counts both the page being shown and a refresh as activation. PaperListHandler tests for
// PSN_SETACTIVE alone, so its costly rebuild does not run on a refresh.
bool IsActivation(UINT message) { return message == static_cast<UINT>(PSN_SETACTIVE) || message == kMsgRefresh; }

// Passes the message to the context's generic handler, or answers 0 when there is none. Where a
// caller places this call matters: work done before it prepares values for the generic handler,
// and work done after it has the last word on the control.
LRESULT RunGeneric(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                   const void* params) {
  RowHandler generic = GetContextGenericHandler(context);
  return generic ? generic(context, message, wParam, lParam, row, params) : 0;
}

// The scaled document paper against the output paper; the busy flag of the
// sheet guards the check only and is put back as it was found, so a change
// that is still running keeps its guard.
WORD CheckScaledFit(HandlerContext* context, const ControlRow* row) {
  SheetState* state = context->sheet->state;
  const ItemSlot* slot = GetCurrentItemSlot(context, row);
  // The answer 1 also stands for a check that could not be made, because the row has no current
  // slot or its value cannot be read. The only answer a caller acts on is 4.
  if (!slot) return 1;
  SettingValueType type = 0;
  UINT size = 0;
  uint64_t value = 0;
  if (GetSettingValue(slot->settingId, context->devMode, context->settings, &type, &size, &value) != 0) return 1;
  const SettingsContext settings{context->model, context->devMode, context->settings};
  // The reference points at the local value, so it is good only for the duration of the call
  // below.
  const SettingValueRef ref{slot->settingId, type, &value};
  const INT saved = state->changeBusy;
  state->changeBusy = 1;
  const WORD answer = ReportScaledPaperFit(1, context->window, &settings, &ref);
  state->changeBusy = saved;
  return answer;
}

// A context without a sheet or state counts as not busy.
bool ChangeBusy(const HandlerContext* context) {
  return context->sheet && context->sheet->state && context->sheet->state->changeBusy;
}

}  // namespace

// ---- Labels --------------------------------------------------------------------------------------

int BuildLabelText(HMODULE module, const WCHAR* name, const WCHAR* extra, INT stringId, WCHAR* out) {
  // Builds the name, the extra text and the suffix, and puts the access key mark before the first
  // letter of the name that matches. With the mark "&", the row string "(&C)" and the suffix ":",
  // "Copies" becomes "&Copies:". With "(&X)" no letter matches, so the whole row string is added
  // and the label reads "Copies(&X):". A string that fails to load counts as empty and the label
  // is still built.
  if (!name || !out) return 0;
  WCHAR rowString[kLabelPartChars] = {};
  WCHAR suffix[kLabelPartChars] = {};
  WCHAR mark[kLabelPartChars] = {};
  if (stringId != kNoControl) LoadStringW(module, static_cast<UINT>(stringId), rowString, kLabelPartChars);
  LoadStringW(module, kLabelSuffixString, suffix, kLabelPartChars);
  LoadStringW(module, kAccessKeyMarkString, mark, kLabelPartChars);
  // The access letter follows the mark inside the row's string.
  WCHAR letter = 0;
  // An empty mark string means no access letter is looked for, and a mark at the very end of the
  // row string names no letter.
  if (mark[0])
    for (const WCHAR* p = rowString; *p; ++p)
      if (*p == mark[0] && p[1]) {
        letter = p[1];
        break;
      }
  // Folds only A to Z, so any other letter matches only when it is written exactly alike in both
  // strings.
  auto lower = [](WCHAR c) -> WCHAR { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; };
  int n = 0;
  // Keeps one place for the closing zero and silently drops what does not fit, so the output must
  // have room for kLabelChars characters.
  auto put = [&](WCHAR c) {
    if (n < kLabelChars - 1) out[n++] = c;
  };
  bool marked = false;
  for (const WCHAR* p = name; *p; ++p) {
    // Only the first match gets the mark, so the label never carries two access keys from this
    // loop.
    if (!marked && letter && lower(*p) == lower(letter)) {
      put(mark[0]);
      marked = true;
    }
    put(*p);
  }
  for (const WCHAR* p = extra; p && *p; ++p) put(*p);
  if (!marked)
    for (const WCHAR* p = rowString; *p; ++p) put(*p);
  for (const WCHAR* p = suffix; *p; ++p) put(*p);
  out[n] = 0;
  return 1;
}

int BuildFeatureLabel(HandlerContext* context, WORD settingId, const WCHAR* extra, INT stringId, WCHAR* out) {
  if (!context || !out) return 0;
  const WCHAR* name = nullptr;
  ModelRecord* record = nullptr;
  ModelInterfaceStatus status{};
  // The lookup can fail, or find no name, and still have handed out a record, so the record is
  // given back on this path as well.
  if (!GetModelFeature(context->model, settingId, nullptr, nullptr, &name, &record, &status) || !name) {
    if (record) ReleaseModelRecord(record);
    return 0;
  }
  // The record is held until the name has been copied into the label.
  const int built = BuildLabelText(GetResourceModule(), name, extra, stringId, out);
  ReleaseModelRecord(record);
  return built;
}

// ---- Automatic scale ------------------------------------------------------------------------------

int AutoScalePercent(DeviceModel* model, const void* devMode, const void* settings, WORD documentPaper,
                     WORD outputPaper, LONG* percent) {
  if (!percent) return 0;
  // The answer is sought in three steps: papers that keep the scale give 100, a pair from the
  // ratio table gives its fixed percent, and any other pair is worked out from the printable
  // sizes. The first two need no model.
  for (WORD keeps : kPaperKeepsScale)
    if (outputPaper == keeps) {
      *percent = 100;
      return 1;
    }
  const int d = FixedRatioIndex(documentPaper), o = FixedRatioIndex(outputPaper);
  if (d >= 0 && o >= 0) {
    *percent = kFixedRatioPercent[d][o];
    return 1;
  }
  LONG dw = 0, dl = 0, ow = 0, ol = 0;
  // If either size is missing there is no answer, and the percent of the caller stays as it was.
  if (!PrintableSize(model, devMode, settings, documentPaper, &dw, &dl) ||
      !PrintableSize(model, devMode, settings, outputPaper, &ow, &ol))
    return 0;
  // A user paper smaller than its unprintable margins has no size to scale by.
  if (dw <= 0 || dl <= 0 || ow <= 0 || ol <= 0) return 0;
  // Both sizes are positive here, so the percent is too.
  LONG p = static_cast<LONG>(std::lround(static_cast<double>(ow) * 100.0 / dw));
  // The smaller ratio wins, so that both dimensions fit. A document of 2000 by 2900 on an output
  // of 1000 by 1600 gives 50 by width and 55 by length, hence 50. When either length is exactly
  // 10000, the length is left out and the width alone decides.
  if (ol != 10000 && dl != 10000) p = std::min(p, static_cast<LONG>(std::lround(static_cast<double>(ol) * 100.0 / dl)));
  *percent = p;
  return 1;
}

// ---- Handlers ------------------------------------------------------------------------------------

LRESULT ScalePercentHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                            const void* params) {
  // The branches below use the sheet and its state without testing them again.
  if (!context || !row || !context->sheet || !context->sheet->state) return 0;
  HWND box = GetDlgItem(context->window, row->controlId);
  if (IsActivation(message)) {
    uint64_t scaling = 0;
    ItemSlot* slot = GetCurrentItemSlot(context, row);
    if (!ReadPageSetting(context, kScalingOn, &scaling) || !slot) return 0;
    // Without permission the status stays 0 and the box is left alone, yet the automatic percent
    // is still worked out. With permission a negative status is raised to 0, and the box becomes
    // read-only when the status is 0 and scaling is off.
    INT status = 0;
    if (GetContextPermission(context)) {
      status = std::max<INT>(controls::ApplyRowControlState(context, row), 0);
      if (box) SendMessageW(box, EM_SETREADONLY, status == 0 && !scaling, 0);
    }
    SetConstraintStatus(context->sheet, slot->settingId, static_cast<WORD>(status));
    // While scaling is off the percent follows the two papers at every activation: A4 onto A3 sets
    // 141. A status other than 0 leaves the percent alone.
    if (!scaling && status == 0) {
      uint64_t documentPaper = 0, outputPaper = 0;
      LONG percent = 0;
      if (ReadPageSetting(context, kDocumentPaper, &documentPaper) &&
          ReadPageSetting(context, kOutputPaper, &outputPaper) &&
          AutoScalePercent(context->model, context->devMode, context->settings, static_cast<WORD>(documentPaper),
                           static_cast<WORD>(outputPaper), &percent)) {
        const uint64_t value = controls::NumberForType(slot->valueType, percent);
        WORD* ids = nullptr;
        // The call may hand back a list of setting ids, which is freed whatever the result. A
        // result of -1 ends the handling with the slot's value unchanged and the generic handler
        // not run.
        const INT result = TryChangeSetting(context, row, slot, &value, &ids);
        if (ids) GlobalFree(ids);
        if (result == -1) return 0;
        slot->value = value;
      }
    } else if (scaling && message == kMsgRefresh &&
               IsSettingInChangedList(reinterpret_cast<const WORD*>(lParam), kScalingOn)) {
      // Reached only when the refresh names the scaling switch among the changed settings, that
      // is, when scaling has just come on. Without that test every refresh would throw away the
      // percent the user typed and pull the focus into the box.
      if (box) SetFocus(box);
      const uint64_t hundred = controls::NumberForType(slot->valueType, 100);
      SettingValueType type = 0;
      UINT size = 0;
      // Read only to learn the stored type and size, with which 100 is then written. The slot
      // takes the new value only if the write succeeds, so it does not run ahead of the settings.
      uint64_t current = 0;
      if (GetSettingValue(slot->settingId, context->devMode, context->settings, &type, &size, &current) == 0 &&
          SetSettingValue(slot->settingId, context->devMode, context->settings, type, size, &hundred) == 0)
        slot->value = hundred;
    }
    // Runs last so that the generic handler finds the slot with its new percent.
    return RunGeneric(context, message, wParam, lParam, row, params);
  }
  // The fit check after the box loses the focus waits for the focus to
  // arrive (a posted row message), so it knows where the focus went.
  if (message == WM_COMMAND && HIWORD(wParam) == EN_KILLFOCUS) {
    // The generic handler goes first, so the posted check reads the setting as that handler left
    // it.
    const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
    PostMessageW(context->window, kMsgRowPrivate1, static_cast<WPARAM>(row->controlId), 0);
    return result;
  }
  if (message == kMsgRowPrivate1) {
    // No check is made while the focus is back in the box or has gone to the scaling check box,
    // where the user may be about to switch scaling off. The parent is compared too, because a
    // control of another window could have the same id.
    HWND focus = GetFocus();
    if (focus == box || (focus && GetDlgCtrlID(focus) == kScalingCheck && GetParent(focus) == context->window))
      return 0;
    // The answer is dropped here; only the branch for leaving the page acts on it.
    if (!ChangeBusy(context)) CheckScaledFit(context, row);
    return 0;
  }
  if (message == static_cast<UINT>(PSN_KILLACTIVE)) {
    // Noted before the generic handler runs, since that could move the focus. If the box had
    // already lost the focus, its own posted message has taken care of the check.
    const bool focused = box && GetFocus() == box;
    const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
    if (focused && !ChangeBusy(context) && CheckScaledFit(context, row) == 4) {
      // On answer 4 the focus moves to the owner's control 1 and the handler answers 1 in place of
      // the generic result. In the property sheet protocol a true answer to this notification
      // keeps the page active.
      HWND ok = GetDlgItem(GetContextOwner(context), kSheetOkButton);
      if (ok) SetFocus(ok);
      return 1;
    }
    return result;
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

LRESULT CopiesEditHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                          const void* params) {
  // The generic handler goes first because it may set the state of the box; the read-only flag
  // sent below must come after it to hold.
  const LRESULT result = RunGeneric(context, message, wParam, lParam, row, params);
  if (!context || !row || !IsActivation(message) || !context->sheet) return result;
  // Models with this option keep the box as the generic handler left it.
  if (TestModelOption(context->sheet->state, kModelKeepsCopiesBox)) return result;
  uint64_t privateSource = 0, defaultSource = 0, mediaType = 0, addedSheets = 0;
  if (!ReadPageSetting(context, setting_id::kPaperSource, &privateSource) ||
      !ReadPageSetting(context, setting_id::kDmDefaultSource, &defaultSource) ||
      !ReadPageSetting(context, setting_id::kPjlMediaType, &mediaType) ||
      !ReadPageSetting(context, setting_id::kAddedSheets, &addedSheets))
    return result;
  // The public source is a signed 16-bit value, and 15 sends the choice to the private setting.
  // With a public 15, a private 4, media type 3 and one added sheet, the box becomes read-only.
  // Any other combination sends a false flag, which makes the box editable again.
  const int16_t publicSource = static_cast<int16_t>(defaultSource);
  const LONG source = publicSource == 15 ? static_cast<LONG>(privateSource & 0xFFFF) : publicSource;
  const bool readOnly = source == 4 && (mediaType & 0xFFFF) == 3 && (addedSheets & 0xFFFFFFFF) == 1;
  if (HWND box = GetDlgItem(context->window, row->controlId)) SendMessageW(box, EM_SETREADONLY, readOnly, 0);
  return result;
}

LRESULT ReadOnlyBuddySpinHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const ControlRow* row, const void* params) {
  // The style is looked up at each scroll, so the arrows follow the read-only state
  // CopiesEditHandler gives the box; without this they would still change a number the user cannot
  // type. Scrolling is swallowed with 0 when the box is read-only and with 1 when no box is found.
  if (message == WM_VSCROLL) {
    const ControlRow* buddy = FindSiblingRow(context, row, kKindEdit);
    HWND box = buddy && context ? GetDlgItem(context->window, buddy->controlId) : nullptr;
    if (!box) return 1;
    if (GetWindowLongW(box, GWL_STYLE) & ES_READONLY) return 0;
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

LRESULT PaperListHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* params) {
  if (message == static_cast<UINT>(PSN_SETACTIVE)) {
    const ItemSlot* slot = GetCurrentItemSlot(context, row);
    if (!slot || !context->sheet) return 0;
    // The id is copied because the lists and slots are renewed below.
    const WORD id = slot->settingId;
    // Every use of the shared list is given back and taken again, so that
    // the list is built anew from the settings as they are now; the
    // constraint record follows a list whose length changed.
    const INT uses = FindChoiceListUses(context->sheet, id);
    if (uses <= 0) return 0;
    // All uses must go before the first is taken again, since one left over would keep the old
    // list alive. Two uses mean two releases and then two acquisitions, which leaves the count as
    // it was.
    for (INT i = 0; i < uses; ++i) ReleaseChoiceList(context->sheet, id);
    SettingChoiceList* list = nullptr;
    for (INT i = 0; i < uses; ++i)
      if (!(list = AcquireChoiceList(context->sheet, id))) return 0;
    ChoiceConstraintRecord* record = FindConstraintRecord(context->sheet, id);
    if (record && record->count != list->count) {
      // The count is copied first, because the record may no longer exist once its uses have been
      // dropped.
      const INT recordUses = record->uses;
      for (INT i = 0; i < recordUses; ++i) DropConstraintRecord(context->sheet, id);
      for (INT i = 0; i < recordUses; ++i)
        if (!CreateConstraintRecord(context->sheet, id, list->count)) return 0;
    }
    // Both paper rows run this, so the page's values, selections and constraints are brought up to
    // date after each rebuild, before the generic handler sees the activation.
    RefreshItemValues(context);
    SelectCurrentItems(context);
    EvaluatePageConstraints(context, kItemEvaluateAll, nullptr);
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

LRESULT RangeLabelHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                          const void* params) {
  if (IsActivation(message) && context && context->sheet) {
    LONG low = 0, high = 0;
    const ItemSlot* slot = GetCurrentItemSlot(context, row);
    // Without a current slot or a range the label keeps the text it has.
    if (slot && GetRowValueRange(context, row, &low, &high)) {
      const int unit = context->sheet->state->unit;
      DWORD shown = 0;
      // Going through an unsigned 32-bit value keeps a negative limit from being sign-extended
      // into the upper half of the 64-bit value.
      uint64_t v = static_cast<uint32_t>(low);
      ConvertSettingUnits(kUnitShow, slot->settingId, slot->valueType, &v, &shown);
      low = static_cast<LONG>(shown);
      v = static_cast<uint32_t>(high);
      ConvertSettingUnits(kUnitShow, slot->settingId, slot->valueType, &v, &shown);
      high = static_cast<LONG>(shown);
      int decimals = 0;
      // Unit 1 shows inches: the converted limits go from tenths of a millimetre to hundredths of
      // an inch, so 2540 becomes 1000, and the decimals are looked up to place the point. In any
      // other unit the decimals stay 0.
      if (unit == 1) {
        low = TenthMmToHundredthInch(low);
        high = TenthMmToHundredthInch(high);
        DecimalsForUnit(slot->settingId, unit, &decimals);
      }
      WCHAR range[kLabelChars] = {};
      WCHAR label[kLabelChars] = {};
      HMODULE module = GetResourceModule();
      // The range goes in as the extra text, so it stands between the feature's name and the
      // suffix. The label is replaced only when both parts were built.
      if (RangeText(module, low, high, decimals, unit, range) &&
          BuildFeatureLabel(context, slot->settingId, range, row->stringId, label))
        SetWindowTextW(GetDlgItem(context->window, row->controlId), label);
    }
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

LRESULT UnitLabelHandler(HandlerContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                         const void* params) {
  if (IsActivation(message) && context && context->sheet && row) {
    WCHAR unit[32] = {};
    // Unit 1 takes string 461 and any other unit 460. If the string cannot be loaded, the label
    // keeps its text.
    if (LoadStringW(GetResourceModule(), context->sheet->state->unit == 1 ? 461 : 460, unit, 32) > 0)
      SetWindowTextW(GetDlgItem(context->window, row->controlId), unit);
  }
  return RunGeneric(context, message, wParam, lParam, row, params);
}

// ---- The page ------------------------------------------------------------------------------------

INT_PTR DocumentPage0Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RunPageProcedure(window, message, wParam, lParam, 0, kDialogTopPage);
}

const ControlRow* DocumentPage0Rows(UINT* count) {
  // The count is optional. The table has static lifetime, so the returned pointer stays valid and
  // must not be freed.
  if (count) *count = sizeof kPage0Rows / sizeof kPage0Rows[0];
  return kPage0Rows;
}

// The count is filled anew before each use. The margins dialog gets rows but no procedure here,
// because its procedure travels in kMarginsEntry with the button that opens it.
void InstallDocumentPages() {
  UINT count = 0;
  const ControlRow* rows = DocumentPage0Rows(&count);
  SetPageSetRows(0, rows, count);
  SetPageProcedure(0, &DocumentPage0Procedure);
  rows = DocumentPage2Rows(&count);
  SetPageSetRows(2, rows, count);
  SetPageProcedure(2, &DocumentPage2Procedure);
  rows = MarginsDialogRows(&count);
  SetPageSetRows(kMarginsPageId, rows, count);
}
