// Paper margins and their texts (see paper_margins.h).
#include "printer_interface/text/paper_margins.h"

#include <cstring>
#include <string>

#include "platform/win/base/win_memory.h"
#include "platform/win/module/win_resource.h"
#include "platform/win/text/win_text.h"
#include "printer_interface/text/measurement_text.h"
#include "printer_interface/text/resource_text.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_values.h"
#include "settings/conflict_actions/message_texts.h"
#include "settings/conflicts/paper_fit.h"
#include "settings/model/device_model.h"
#include "settings/model/model_check.h"
#include "settings/model/model_queries.h"
#include "settings/model/model_records.h"
#include "settings/services/user_paper.h"
#include "settings/store/paper_margin_store.h"
#include "settings/access/setting_names.h"

namespace {

// A value other than the two (a model whose orientation record is damaged
// leaves it zero) reads as portrait, as a DEVMODE without the field does.
int Orientation(const SettingsContext* context) {
  const auto value = static_cast<int>(GetSettingInt(context->devMode, context->settings, setting_id::kDmOrientation));
  return value == kOrientationLandscape ? kOrientationLandscape : kOrientationPortrait;
}

// Whether the model file is damaged in place, found on first need (-1 not
// yet).
bool ModelIsDamaged(DeviceModel* model, int* damaged) {
  // The scan runs at most once per search: the caller starts `damaged` at -1 and passes the same
  // variable each time, so later papers reuse the answer.
  if (*damaged < 0) *damaged = FindModelDamage(model->primary, model->secondary).empty() ? 0 : 1;
  return *damaged == 1;
}

bool Landscape(int orientation) { return orientation != kOrientationPortrait; }

// The registry base of the model's machine-wide margins: a global block, or
// null on failure.
WCHAR* MarginBase(const DeviceModel* model) {
  WCHAR* base = nullptr;
  // On success the caller owns the block and frees it. A block handed out along with a failure
  // status is freed here, so callers only have to test for null.
  if (GetModelRegistryBase(model->primary, kRegistryBaseMachineStamps, &base) == 0) return base;
  if (base) GlobalFree(base);
  return nullptr;
}

// Whether the stored margins (the caller's order, as the store gives them)
// fit the dimension the index names: 1, or -1.
int StoredPairFits(const int32_t caller[4], int orientation, int index, const PaperDimensions& dimensions) {
  // The four come in the order (m3, m0, m2, m1).
  const int32_t m0 = caller[1], m1 = caller[3], m2 = caller[2], m3 = caller[0];
  // m0 and m2 lie across the width in portrait, m1 and m3 in landscape. Index 0 (the width)
  // therefore adds m0 + m2 in portrait but m1 + m3 in landscape, and index 1 (the length) takes
  // the other pair.
  const bool widthPair = (index == 0) != Landscape(orientation);
  const int32_t pair = widthPair ? m0 + m2 : m1 + m3;
  const LONG across = index == 0 ? dimensions.width : dimensions.length;
  // The margins must leave something between them: a sum equal to the dimension does not fit. With
  // a width of 100, margins of 50 and 50 give -1, and 50 and 49 give 1.
  return pair < across ? 1 : -1;
}

}  // namespace

// `which` 0 to 3 sets that one margin and ignores the other three arguments; 4 sets all of them.
// Out of range, nothing is written.
int SetMargins(PaperMargins* margins, int which, int32_t m0, int32_t m1, int32_t m2, int32_t m3) {
  if (margins == nullptr || which < 0 || which > 4) return 0;
  const int32_t given[4] = {m0, m1, m2, m3};
  for (int i = 0; i < 4; ++i)
    if (which == 4 || which == i) margins->m[i] = given[i];
  return 1;
}

// The counterpart of SetMargins with the same `which`. Outputs that are not asked for are left as
// they were, and a null pointer is skipped, so a caller may pass only the ones it wants.
int GetMargins(const PaperMargins* margins, int which, int32_t* m0, int32_t* m1, int32_t* m2, int32_t* m3) {
  if (margins == nullptr || which < 0 || which > 4) return 0;
  int32_t* out[4] = {m0, m1, m2, m3};
  for (int i = 0; i < 4; ++i)
    if ((which == 4 || which == i) && out[i]) *out[i] = margins->m[i];
  return 1;
}

// 1 when the pair fits, -1 when it does not, 0 when it could not be checked. The meaning of
// `index` depends on the source: with stored margins it names a dimension (0 width, 1 length) that
// the caller supplies; with given margins it names one of the four, checked together with its
// opposite, and the dimensions are looked up from the paper code.
int CheckMarginsFit(HANDLE printer, const SettingsContext* context, WORD paperCode, int index,
                    const PaperMargins* margins, const PaperDimensions* dimensions, BOOL useStored) {
  if (context == nullptr || context->devMode == nullptr) return 0;
  const int orientation = Orientation(context);
  if (useStored) {
    if (printer == nullptr || dimensions == nullptr || index < 0 || index > 1 || context->model == nullptr) return 0;
    WCHAR* base = MarginBase(context->model);
    if (base == nullptr) return 0;
    int32_t caller[4] = {};
    const int status = GetStoredPaperMargins(printer, paperCode, caller, base, orientation);
    GlobalFree(base);
    if (status != kMarginOk) return 0;
    return StoredPairFits(caller, orientation, index, *dimensions);
  }
  if (margins == nullptr || index < 0 || index > 3) return 0;
  LONG width = 0, length = 0;
  if (!GetPaperDimensions(context, paperCode, &width, &length)) return 0;
  // Opposite margins are two apart: 0 pairs with 2, and 1 with 3. Either index of a pair gives the
  // same answer.
  const bool evenPair = index % 2 == 0;
  const int32_t pair = evenPair ? margins->m[0] + margins->m[2] : margins->m[1] + margins->m[3];
  // m0 + m2 lie across the width in portrait.
  const LONG across = evenPair != Landscape(orientation) ? width : length;
  return pair < across ? 1 : -1;
}

// Fills `codes` from the front with the papers whose stored margins leave no room, the rest
// staying 0. That is the form ResetPaperMargins and MarginResetMessage take, both of which skip
// zero entries.
int FindPapersWithBadMargins(HANDLE printer, void* devMode, void* settings, DeviceModel* model,
                             WORD codes[kMarginSlots]) {
  if (codes == nullptr || model == nullptr) return 0;
  std::memset(codes, 0, sizeof(WORD) * kMarginSlots);
  const SettingsContext context{model, devMode, settings};
  // The base is found once for every paper, and each paper's stored margins
  // are read once for both of its dimensions.
  WCHAR* base = nullptr;
  int result = 1;
  int found = 0;
  int damaged = -1;
  // Record positions start at 1. The walk ends at the first position that does not load, or as
  // soon as the array is full, so further bad papers may go unreported.
  for (DWORD position = 1; found < kMarginSlots; ++position) {
    ModelRecord* record = nullptr;
    if (LoadModelRecordByIndex(false, model->primary, model->secondary, kRecordPaper, position, &record) != 0) break;
    const PointItem* first = GetPaperRecordPoint1(record);
    const PointItem* second = GetPaperRecordPoint2(record);
    // Only a paper whose two points differ is checked; a record lacking either point counts as
    // fixed and is skipped.
    const bool variable = first && second && (first->x != second->x || first->y != second->y);
    // The cast is valid only for a record of the paper type, so the type is tested first. The code
    // is copied out because the record is released on the next line.
    const WORD code = record->type == kRecordPaper ? static_cast<PaperRecord*>(record)->paperCode : 0;
    ReleaseModelRecord(record);
    if (!variable) continue;
    LONG width = 0, length = 0;
    if (!GetPaperDimensions(&context, code, &width, &length)) {
      // A model damaged in place may have lost what sizes the paper: its
      // stored margins have nothing to be checked against and stay as
      // they are (the damage is named where the model is opened).
      if (ModelIsDamaged(model, &damaged)) continue;
      result = 0;
      break;
    }
    const PaperDimensions dimensions{static_cast<uint16_t>(width), static_cast<uint16_t>(length)};
    // The base is looked up at the first paper that needs it, so a model without variable papers
    // passes even with no printer or DEVMODE.
    if (printer == nullptr || devMode == nullptr || (base == nullptr && (base = MarginBase(model)) == nullptr)) {
      result = 0;
      continue;
    }
    const int orientation = Orientation(&context);
    int32_t caller[4] = {};
    if (GetStoredPaperMargins(printer, code, caller, base, orientation) != kMarginOk) {
      result = 0;
      continue;
    }
    for (int axis = 0; axis < 2; ++axis) {
      // One dimension that does not fit is enough; leaving the loop keeps a paper that fails both
      // from taking two slots.
      if (StoredPairFits(caller, orientation, axis, dimensions) == -1) {
        codes[found++] = code;
        result = -1;
        break;
      }
    }
  }
  if (base) GlobalFree(base);
  return result;
}

// Writes the default margins for the context's present orientation. It stops at the first paper
// that cannot be stored; those before it have already been reset. With no codes set it succeeds
// without storing anything.
BOOL ResetPaperMargins(HANDLE printer, const SettingsContext* context, const WORD codes[kMarginSlots]) {
  if (context == nullptr || context->model == nullptr || codes == nullptr) return FALSE;
  WCHAR* base = nullptr;
  if (GetModelRegistryBase(context->model->primary, kRegistryBaseMachineStamps, &base) != 0) {
    if (base) GlobalFree(base);
    return FALSE;
  }
  const int orientation = Orientation(context);
  BOOL ok = TRUE;
  for (int i = 0; i < kMarginSlots && ok; ++i) {
    if (codes[i] == 0) continue;
    int32_t caller[4];
    SetDefaultPaperMargins(caller, orientation);
    ok = SetStoredPaperMargins(printer, codes[i], caller, base, orientation) == kMarginOk;
  }
  GlobalFree(base);
  return ok;
}

// Builds "name (width x length unit) user paper", with the text between the numbers, the unit and
// the last part taken from the module's strings. `out` must hold kPaperTextChars characters and is
// left empty on failure.
int UserPaperText(HMODULE module, const SettingsContext* context, WORD paperCode, WCHAR* out) {
  if (out == nullptr || context == nullptr) return 0;
  out[0] = 0;
  const WORD slot = GetUserPaperIndex(paperCode);
  // A code that is no user paper is turned away here, before the slot is used as an offset into
  // the name, width and length ids.
  if (slot >= kUserPaperSlotCount) return 0;
  SettingValueType type = 0;
  UINT size = 0;
  const WCHAR* name = nullptr;
  if (GetSettingValue(static_cast<SettingId>(1331 + slot), context->devMode, context->settings, &type, &size, &name) !=
          kSettingOk ||
      name == nullptr)
    return 0;
  WCHAR nameText[kUserPaperNameBytes / 2] = {};
  // lstrcpynW cuts a name that is too long and still terminates it, so an overlong name is
  // shortened here and does not fail.
  lstrcpynW(nameText, name, kUserPaperNameBytes / 2);
  DWORD width = 0, length = 0;
  // The width and length ids each run parallel to the slots, so one offset finds both. `type` is
  // refilled by each read and tells how to interpret `raw`.
  for (const auto& [id, value] : {std::pair{SettingId(setting_id::kUserPaperWidth0 + slot), &width},
                                  std::pair{SettingId(setting_id::kUserPaperLength0 + slot), &length}}) {
    uint64_t raw = 0;
    if (GetSettingValue(id, context->devMode, context->settings, &type, &size, &raw) != kSettingOk) return 0;
    *value = ReadValueAsUInt32(type, &raw);
  }
  WCHAR between[32] = {}, unit[32] = {}, userPaper[64] = {}, size_text[kPaperTextChars] = {};
  if (LoadStringW(module, kStringSizeBetween, between, 32) <= 0 || LoadStringW(module, kStringUnitMm, unit, 32) <= 0 ||
      LoadStringW(module, kStringUserPaper, userPaper, 64) <= 0)
    return 0;
  // Sizes are in tenths of a millimetre and shown in whole ones, the remainder dropped: 2100
  // prints as 210 and 2159 as 215.
  if (wnsprintfW(size_text, kPaperTextChars, u"%s (%u%s%u%s)", nameText, width / 10, between, length / 10, unit) < 0)
    return 0;
  // wnsprintfW gives a negative result when the text does not fit; the cut text is then cleared so
  // that the caller never shows half of it.
  return wnsprintfW(out, kPaperTextChars, u"%s %s", size_text, userPaper) >= 0 ? 1 : (out[0] = 0, 0);
}

int DefaultMarginText(HMODULE module, WCHAR* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  WCHAR unit[32] = {};
  if (LoadStringW(module, kStringUnitMm, unit, 32) <= 0) return 0;
  WCHAR* number = nullptr;
  // One decimal turns tenths of a millimetre into millimetres: a value of 50 would read 5.0. The
  // number comes back as a global block, freed below once it has been copied into `out`.
  if (!FormatFixedPoint(&number, 1, FALSE, kFixedPointText, kDefaultPaperMargin)) return 0;
  const int written = wnsprintfW(out, kPaperTextChars, u"%s %s", number, unit);
  GlobalFree(number);
  if (written < 0) out[0] = 0;
  return written >= 0;
}

// Makes one line per paper in `codes`, then delivers the lines in one of three ways: added to the
// text already in `message`, alone for kGivenText, or as the insert of the resource string
// `messageId`. `append` takes precedence over `messageId`. The resulting block belongs to the
// caller.
int MarginResetMessage(HMODULE module, const SettingsContext* context, int messageId, const WORD codes[kMarginSlots],
                       WCHAR** message, BOOL append) {
  if (codes == nullptr || message == nullptr) return 0;
  bool any = false;
  for (int i = 0; i < kMarginSlots; ++i) any = any || codes[i] != 0;
  // With no paper to report this is a success that leaves `message` as it was, so a caller should
  // not expect a new block whenever it gets 1.
  if (!any) return 1;
  WCHAR margin[kPaperTextChars];
  if (!DefaultMarginText(module, margin)) return 0;
  std::u16string lines;
  for (int i = 0; i < kMarginSlots; ++i) {
    if (codes[i] == 0) continue;
    WCHAR paper[kPaperTextChars];
    WCHAR line[kMarginLineChars];  // a longer line is cut
    // One paper without a text fails the whole message; `message` has not been touched by then.
    if (!UserPaperText(module, context, codes[i], paper) ||
        !WriteResourceMessage(module, line, kMarginLineChars, kStringPaperLine, paper, margin))
      return 0;
    lines += line;
  }
  // Every buffer is sized from the joined lines: ten lines of up to 512
  // characters need more than any fixed message buffer holds.
  if (append) {
    // `message` must hold null or a terminated text in a global block, since that block is freed
    // once its text has been copied.
    const size_t existing = *message ? size_t(lstrlenW(*message)) : 0;
    auto* grown = static_cast<WCHAR*>(GlobalAlloc(GPTR, (existing + lines.size() + 1) * sizeof(WCHAR)));
    if (grown == nullptr) return 0;
    if (existing) std::memcpy(grown, *message, existing * sizeof(WCHAR));
    // The extra character carries the terminator over; the copy of the old text above leaves its
    // own out.
    std::memcpy(grown + existing, lines.c_str(), (lines.size() + 1) * sizeof(WCHAR));
    if (*message) GlobalFree(*message);
    *message = grown;
    return 1;
  }
  // Unlike the append branch, this one overwrites the pointer without freeing what it held, so a
  // caller must not pass in a block it still needs freed.
  if (messageId == kGivenText) {
    auto* block = static_cast<WCHAR*>(GlobalAlloc(GPTR, (lines.size() + 1) * sizeof(WCHAR)));
    if (block == nullptr) return 0;
    std::memcpy(block, lines.c_str(), (lines.size() + 1) * sizeof(WCHAR));
    *message = block;
    return 1;
  }
  // Leaves room for the joined lines, the resource string they are inserted into, and the
  // terminator.
  const int length = static_cast<int>(lines.size()) + kResourceStringChars + 1;
  return FormatResourceMessage(module, message, length, static_cast<UINT>(messageId), lines.c_str());
}
